/*
 * Finds and reads the mailing-list settings. For each member an environment variable wins, then
 * the user's JSON file, then the system's. read_settings_file turns a file into a JSON object or
 * nothing, logging only the file's name. file_member takes one non-empty string member, and
 * setting applies the order across the sources. api_host and api_key are reported as missing when
 * no source has them, while ca_bundle stays optional.
 */
#include "mailing_list_settings.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>

#include <glib.h>
#include <nlohmann/json.hpp>

namespace tw {

namespace {

constexpr int kConfigFolder = 3;
constexpr int kAppConfigFolder = 13;
constexpr const char* kSystemSettingsFolder = "/etc/tomeweave";

// The file's members, or nothing when there is no usable file. The log lines name the file and
// what is wrong with it, never a value from it: the file holds the API key.
std::optional<nlohmann::json> read_settings_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // A missing file is silent; one that exists but cannot be opened is logged.
    if (!in) {
        std::error_code error;
        if (std::filesystem::exists(file, error))
            g_warning("mailing list settings: %s cannot be read; ignoring it", file.c_str());
        return std::nullopt;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        g_warning("mailing list settings: %s cannot be read; ignoring it", file.c_str());
        return std::nullopt;
    }
    // Parsing without exceptions yields a discarded value on bad JSON. Arrays and scalars are
    // refused as well.
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        g_warning("mailing list settings: %s is not a JSON object; ignoring it", file.c_str());
        return std::nullopt;
    }
    return json;
}

std::optional<std::string> file_member(const std::optional<nlohmann::json>& file,
                                       const char* name) {
    if (!file)
        return std::nullopt;
    const auto member = file->find(name);
    // A null member, like an empty string below, counts as absent without a log line, so the next
    // source is asked.
    if (member == file->end() || member->is_null())
        return std::nullopt;
    if (!member->is_string()) {
        g_warning("mailing list settings: member %s is not a string; ignoring it", name);
        return std::nullopt;
    }
    auto value = member->get<std::string>();
    if (value.empty())
        return std::nullopt;
    return value;
}

// What the two files hold, the more important first.
struct SettingsFiles {
    std::optional<nlohmann::json> user, system;
};

std::optional<std::string> setting(const SettingsFiles& files, const char* member,
                                   const char* variable) {
    // An empty variable counts as unset. With TOMEWEAVE_MAILING_LIST_API_HOST="" and a user file
    // holding api_host, the file's value is used.
    if (const char* value = std::getenv(variable); value && *value)
        return std::string(value);
    if (auto value = file_member(files.user, member))
        return value;
    return file_member(files.system, member);
}

} // namespace

MailingListSettingsFiles mailing_list_settings_files(const BaseDirectories& dirs) {
    MailingListSettingsFiles files;
    files.system = std::filesystem::path(kSystemSettingsFolder) / kMailingListSettingsFile;
    if (const auto config = dirs.resolve(kConfigFolder))
        files.user = *config / kMailingListSettingsFolder / kMailingListSettingsFile;
    return files;
}

LoadedMailingListSettings load_mailing_list_settings(const MailingListSettingsFiles& paths) {
    SettingsFiles files;
    // Each file is read once per load, and every member is then looked up in the parsed results.
    files.system = read_settings_file(paths.system);
    if (paths.user)
        files.user = read_settings_file(*paths.user);
    LoadedMailingListSettings loaded;
    if (auto host = setting(files, "api_host", "TOMEWEAVE_MAILING_LIST_API_HOST"))
        loaded.settings.api_host = std::move(*host);
    else
        loaded.missing.emplace_back("api_host");
    if (auto key = setting(files, "api_key", "TOMEWEAVE_MAILING_LIST_API_KEY"))
        loaded.settings.api_key = std::move(*key);
    else
        loaded.missing.emplace_back("api_key");
    // ca_bundle never counts as missing.
    loaded.settings.ca_bundle = setting(files, "ca_bundle", "TOMEWEAVE_MAILING_LIST_CA_BUNDLE");
    return loaded;
}

LoadedMailingListSettings load_mailing_list_settings(const BaseDirectories& dirs) {
    const auto files = mailing_list_settings_files(dirs);
    // Earlier releases read the file from the application's configuration folder, which the page
    // may write: it is never read from there, but whoever put it there is told where it belongs.
    if (const auto app_config = dirs.resolve(kAppConfigFolder); app_config && files.user) {
        std::error_code error;
        const auto retired = *app_config / kMailingListSettingsFile;
        // The error_code overload of exists does not throw, so a folder that cannot be inspected
        // just skips the warning.
        if (std::filesystem::exists(retired, error))
            g_warning("mailing list settings: %s is not read; move it to %s", retired.c_str(),
                      files.user->c_str());
    }
    return load_mailing_list_settings(files);
}

} // namespace tw
