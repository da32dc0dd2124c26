#include "mailing_list_settings.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>

#include <glib.h>
#include <nlohmann/json.hpp>

namespace tw {

namespace {

constexpr int kAppConfigFolder = 13;

// The file's members, or nothing when there is no usable file. The log lines name the file and
// what is wrong with it, never a value from it: the file holds the API key.
std::optional<nlohmann::json> read_settings_file(const BaseDirectories& dirs) {
    const auto folder = dirs.resolve(kAppConfigFolder);
    if (!folder)
        return std::nullopt;
    const std::filesystem::path file = *folder / kMailingListSettingsFile;
    std::ifstream in(file, std::ios::binary);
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

std::optional<std::string> setting(const std::optional<nlohmann::json>& file, const char* member,
                                   const char* variable) {
    if (const char* value = std::getenv(variable); value && *value)
        return std::string(value);
    return file_member(file, member);
}

} // namespace

LoadedMailingListSettings load_mailing_list_settings(const BaseDirectories& dirs) {
    const auto file = read_settings_file(dirs);
    LoadedMailingListSettings loaded;
    if (auto host = setting(file, "api_host", "TOMEWEAVE_MAILING_LIST_API_HOST"))
        loaded.settings.api_host = std::move(*host);
    else
        loaded.missing.emplace_back("api_host");
    if (auto key = setting(file, "api_key", "TOMEWEAVE_MAILING_LIST_API_KEY"))
        loaded.settings.api_key = std::move(*key);
    else
        loaded.missing.emplace_back("api_key");
    loaded.settings.ca_bundle = setting(file, "ca_bundle", "TOMEWEAVE_MAILING_LIST_CA_BUNDLE");
    return loaded;
}

} // namespace tw
