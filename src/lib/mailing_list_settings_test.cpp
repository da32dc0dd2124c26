#include "mailing_list_settings.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tw {
namespace {

namespace fs = std::filesystem;

const std::string kKey = "xkeysib-" + std::string(64, 'f') + "-" + "AbCdEfGh12345678";

struct SettingsCase {
    std::string name;
    std::optional<std::string> file; // the file's text; nothing: no file
    std::optional<std::string> env_host, env_key, env_ca;
    std::string expected; // host|key|ca (or -)|missing names
    bool logged = false;  // a damaged file or member is reported, without its values
};

void PrintTo(const SettingsCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<std::string> captured_logs;

void capture_log(const gchar*, GLogLevelFlags, const gchar* message, gpointer) {
    captured_logs.emplace_back(message);
}

class MailingListSettingsLoad : public testing::TestWithParam<SettingsCase> {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("mailing-list-test-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "com.tomeweave.desktop");
        setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
        captured_logs.clear();
        previous_handler_ = g_log_set_default_handler(capture_log, nullptr);
    }
    void TearDown() override {
        g_log_set_default_handler(previous_handler_, nullptr);
        for (const char* name :
             {"TOMEWEAVE_MAILING_LIST_API_HOST", "TOMEWEAVE_MAILING_LIST_API_KEY",
              "TOMEWEAVE_MAILING_LIST_CA_BUNDLE"})
            unsetenv(name);
        fs::remove_all(root_);
    }

    fs::path root_;
    GLogFunc previous_handler_ = nullptr;
};

void set_or_unset(const char* name, const std::optional<std::string>& value) {
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

std::string show(const LoadedMailingListSettings& loaded) {
    std::string missing;
    for (const auto& name : loaded.missing)
        missing += (missing.empty() ? "" : ",") + name;
    const auto& s = loaded.settings;
    return s.api_host + "|" + s.api_key + "|" + s.ca_bundle.value_or("-") + "|" + missing;
}

const std::string kGoodFile =
    R"({"api_host":"api.example.test","api_key":")" + kKey + R"(","ca_bundle":"/etc/ca.pem"})";

INSTANTIATE_TEST_SUITE_P(
    Settings, MailingListSettingsLoad,
    testing::Values(
        SettingsCase{"NoFileNoEnvironment", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                     "||-|api_host,api_key"},
        SettingsCase{"FromTheFile", kGoodFile, std::nullopt, std::nullopt, std::nullopt,
                     "api.example.test|" + kKey + "|/etc/ca.pem|"},
        SettingsCase{"CaBundleOptional", R"({"api_host":"h","api_key":"k"})", std::nullopt,
                     std::nullopt, std::nullopt, "h|k|-|"},
        SettingsCase{"EnvironmentOverridesEachMember", kGoodFile, "env-host", "env-key", "/ca2",
                     "env-host|env-key|/ca2|"},
        SettingsCase{"EnvironmentAlone", std::nullopt, "env-host", "env-key", std::nullopt,
                     "env-host|env-key|-|"},
        SettingsCase{"EnvironmentFillsWhatTheFileLacks", R"({"api_host":"h"})", std::nullopt,
                     "env-key", std::nullopt, "h|env-key|-|"},
        SettingsCase{"EmptyEnvironmentDoesNotOverride", kGoodFile, "", "", "",
                     "api.example.test|" + kKey + "|/etc/ca.pem|"},
        SettingsCase{"EmptyValuesCountAsAbsent", R"({"api_host":"","api_key":"k"})", std::nullopt,
                     std::nullopt, std::nullopt, "|k|-|api_host"},
        SettingsCase{"MemberOfAnotherTypeIsAbsent", R"({"api_host":["h"],"api_key":"k"})",
                     std::nullopt, std::nullopt, std::nullopt, "|k|-|api_host", true},
        SettingsCase{"DamagedFileIsAbsent", R"({"api_host":"h","api_key":")" + kKey, std::nullopt,
                     std::nullopt, std::nullopt, "||-|api_host,api_key", true},
        SettingsCase{"FileNotAnObjectIsAbsent", R"(["h",")" + kKey + R"("])", std::nullopt,
                     std::nullopt, std::nullopt, "||-|api_host,api_key", true},
        SettingsCase{"DamagedFileStillLetsTheEnvironmentIn", "api_key=" + kKey, "env-host",
                     "env-key", std::nullopt, "env-host|env-key|-|", true}),
    [](const testing::TestParamInfo<SettingsCase>& info) { return info.param.name; });

TEST_P(MailingListSettingsLoad, ReadsFileAndEnvironmentAndLogsNoValue) {
    const SettingsCase& c = GetParam();
    if (c.file)
        std::ofstream(root_ / "com.tomeweave.desktop" / kMailingListSettingsFile) << *c.file;
    set_or_unset("TOMEWEAVE_MAILING_LIST_API_HOST", c.env_host);
    set_or_unset("TOMEWEAVE_MAILING_LIST_API_KEY", c.env_key);
    set_or_unset("TOMEWEAVE_MAILING_LIST_CA_BUNDLE", c.env_ca);

    EXPECT_EQ(show(load_mailing_list_settings(BaseDirectories("com.tomeweave.desktop"))),
              c.expected);
    EXPECT_EQ(!captured_logs.empty(), c.logged);
    for (const auto& line : captured_logs)
        EXPECT_EQ(line.find(kKey), std::string::npos) << line;
}

} // namespace
} // namespace tw
