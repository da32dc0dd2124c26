/*
 * Tests for load_mailing_list_settings, which merges a system-wide file, a user file and three
 * environment variables into one host, key and CA bundle, and names what is still missing. Each
 * parameterised case writes the files under a per-process temporary root, sets or clears the
 * variables, and compares the loaded result through show(). SetUp points XDG_CONFIG_HOME at that
 * root and sends GLib's default log handler into captured_logs. TearDown restores the handler,
 * unsets the variables and deletes the root. Every case also checks whether anything was logged
 * and that no captured line contains the key.
 */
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

constexpr const char* kIdentifier = "com.tomeweave.desktop";

// A key-shaped value long and distinctive enough that finding it in a log line can only mean a
// value leaked; each captured line is searched for it.
const std::string kKey = "xkeysib-" + std::string(64, 'f') + "-" + "AbCdEfGh12345678";

// One row of the table: what to write to each file, what to put in each variable, and what show()
// must return.
struct SettingsCase {
    std::string name;
    std::optional<std::string> file; // the user's file's text; nothing: no file
    std::optional<std::string> env_host, env_key, env_ca;
    std::string expected; // host|key|ca (or -)|missing names
    bool logged = false;  // a damaged file or member is reported, without its values
    std::optional<std::string> system_file = std::nullopt; // the system-wide file's text
};

// Lets gtest print a case by its name in failure messages, instead of dumping the struct's bytes.
void PrintTo(const SettingsCase& c, std::ostream* os) {
    *os << c.name;
}

// Global because the GLib handler is a plain function with no test object to write into; SetUp
// clears it before each test.
std::vector<std::string> captured_logs;

// Keeps only the message text, whatever its domain and level, so a test can check both how many
// lines were logged and what they contain.
void capture_log(const gchar*, GLogLevelFlags, const gchar* message, gpointer) {
    captured_logs.emplace_back(message);
}

// XDG_CONFIG_HOME in a folder of the test's own, log lines captured, the variables cleared.
class MailingListSettingsTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id in the folder name keeps concurrently running test binaries apart;
        // remove_all clears anything left by an earlier run that had the same id.
        root_ = fs::temp_directory_path() / ("mailing-list-test-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        // "tomeweave" under XDG_CONFIG_HOME is where the user file is expected, and "etc" under
        // the root receives the system-wide file, so the real /etc is never written.
        fs::create_directories(root_ / "tomeweave");
        fs::create_directories(root_ / "etc");
        // Overwrites any XDG_CONFIG_HOME from the caller's environment, so the user file is
        // resolved inside the root.
        setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
        captured_logs.clear();
        // The previous handler is saved so that TearDown can put it back and later tests log
        // normally.
        previous_handler_ = g_log_set_default_handler(capture_log, nullptr);
    }
    void TearDown() override {
        g_log_set_default_handler(previous_handler_, nullptr);
        // Unset after every test so that a variable set by one case cannot leak into the next
        // test.
        for (const char* name :
             {"TOMEWEAVE_MAILING_LIST_API_HOST", "TOMEWEAVE_MAILING_LIST_API_KEY",
              "TOMEWEAVE_MAILING_LIST_CA_BUNDLE"})
            unsetenv(name);
        fs::remove_all(root_);
    }

    fs::path root_;
    GLogFunc previous_handler_ = nullptr;
};

class MailingListSettingsLoad : public MailingListSettingsTest,
                                public testing::WithParamInterface<SettingsCase> {};

// An absent value unsets the variable rather than leaving an earlier one in place; an empty string
// is still set, which is how EmptyEnvironmentDoesNotOverride feeds empty values.
void set_or_unset(const char* name, const std::optional<std::string>& value) {
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

// Renders a result as host|key|ca|missing, with "-" for no CA bundle and the missing names joined
// by commas; with nothing found it gives "||-|api_host,api_key".
std::string show(const LoadedMailingListSettings& loaded) {
    std::string missing;
    for (const auto& name : loaded.missing)
        missing += (missing.empty() ? "" : ",") + name;
    const auto& s = loaded.settings;
    return s.api_host + "|" + s.api_key + "|" + s.ca_bundle.value_or("-") + "|" + missing;
}

const std::string kGoodFile =
    R"({"api_host":"api.example.test","api_key":")" + kKey + R"(","ca_bundle":"/etc/ca.pem"})";

// The name generator uses each case's name, so every name must be unique and made only of
// characters gtest accepts in test names.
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
                     "env-key", std::nullopt, "env-host|env-key|-|", true},
        SettingsCase{"FromTheSystemFile", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                     "api.example.test|" + kKey + "|/etc/ca.pem|", false, kGoodFile},
        SettingsCase{"UserFileOverridesEachMemberOfTheSystemFile",
                     R"({"api_host":"user-host","ca_bundle":""})", std::nullopt, std::nullopt,
                     std::nullopt, "user-host|" + kKey + "|/etc/ca.pem|", false, kGoodFile},
        SettingsCase{"EnvironmentOverridesBothFiles", R"({"api_host":"user-host"})", "env-host",
                     std::nullopt, "/ca2", "env-host|" + kKey + "|/ca2|", false, kGoodFile},
        SettingsCase{"DamagedUserFileLeavesTheSystemFile", "{", std::nullopt, std::nullopt,
                     std::nullopt, "api.example.test|" + kKey + "|/etc/ca.pem|", true, kGoodFile},
        SettingsCase{"DamagedSystemFileLeavesTheUserFile", R"({"api_host":"h","api_key":"k"})",
                     std::nullopt, std::nullopt, std::nullopt, "h|k|-|", true,
                     R"({"api_key":")" + kKey}),
    [](const testing::TestParamInfo<SettingsCase>& info) { return info.param.name; });

// Writes the files, then sets the variables, then loads once, so a single load sees all three
// sources of a case together.
TEST_P(MailingListSettingsLoad, ReadsFileAndEnvironmentAndLogsNoValue) {
    const SettingsCase& c = GetParam();
    MailingListSettingsFiles files = mailing_list_settings_files(BaseDirectories(kIdentifier));
    // Redirects the system-wide file into the root; the user path is taken as
    // mailing_list_settings_files computes it under XDG_CONFIG_HOME.
    files.system = root_ / "etc" / kMailingListSettingsFile;
    // Each ofstream is a temporary, so the text is flushed and the file closed at the end of the
    // statement, before the load reads it.
    if (c.file)
        std::ofstream(*files.user) << *c.file;
    if (c.system_file)
        std::ofstream(files.system) << *c.system_file;
    set_or_unset("TOMEWEAVE_MAILING_LIST_API_HOST", c.env_host);
    set_or_unset("TOMEWEAVE_MAILING_LIST_API_KEY", c.env_key);
    set_or_unset("TOMEWEAVE_MAILING_LIST_CA_BUNDLE", c.env_ca);

    EXPECT_EQ(show(load_mailing_list_settings(files)), c.expected);
    // Only whether something was logged is compared, not how many lines.
    EXPECT_EQ(!captured_logs.empty(), c.logged);
    for (const auto& line : captured_logs)
        EXPECT_EQ(line.find(kKey), std::string::npos) << line;
}

// The user file lies in a "tomeweave" folder under XDG_CONFIG_HOME, and the system file lies in
// /etc/tomeweave, whatever the identifier passed in.
TEST_F(MailingListSettingsTest, FilesLieInAFolderOfTheHostsOwnAndUnderEtc) {
    const auto files = mailing_list_settings_files(BaseDirectories(kIdentifier));
    EXPECT_EQ(files.user, root_ / "tomeweave/mailing-list.json");
    EXPECT_EQ(files.system, fs::path("/etc/tomeweave/mailing-list.json"));
}

// A complete file placed in the folder named after the identifier is not loaded; exactly one log
// line names both that path and the expected one, without the key.
TEST_F(MailingListSettingsTest, TheApplicationsConfigurationFolderIsNotReadButNamed) {
    const fs::path retired = root_ / kIdentifier / kMailingListSettingsFile;
    fs::create_directories(retired.parent_path());
    std::ofstream(retired) << kGoodFile;

    // This overload takes BaseDirectories directly, so it reaches the same file lookup that the
    // parameterised test makes explicit.
    EXPECT_EQ(show(load_mailing_list_settings(BaseDirectories(kIdentifier))),
              "||-|api_host,api_key");
    ASSERT_EQ(captured_logs.size(), 1u);
    EXPECT_NE(captured_logs[0].find(retired.string()), std::string::npos) << captured_logs[0];
    EXPECT_NE(captured_logs[0].find((root_ / "tomeweave/mailing-list.json").string()),
              std::string::npos)
        << captured_logs[0];
    EXPECT_EQ(captured_logs[0].find(kKey), std::string::npos);
}

} // namespace
} // namespace tw
