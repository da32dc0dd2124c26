#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "framework/path_scope.hpp"
#include "src/lib/newsletter/subscribe.hpp"

namespace tw {

// The settings hold the API key, so they live where no file-system scope entry reaches: a folder
// of the host's own, not the application's configuration folder the page may read and write.
inline constexpr const char* kMailingListSettingsFolder = "tomeweave";
inline constexpr const char* kMailingListSettingsFile = "mailing-list.json";

// The settings files, read in this order, each later one over the earlier: the system's (for
// distributors) and the user's.
struct MailingListSettingsFiles {
    std::filesystem::path system;              // /etc/tomeweave/mailing-list.json
    std::optional<std::filesystem::path> user; // $XDG_CONFIG_HOME/tomeweave/mailing-list.json
};

MailingListSettingsFiles mailing_list_settings_files(const BaseDirectories& dirs);

// The mailing-list settings as found, with the names of the required ones that were not found
// ("api_host", "api_key"): subscribing needs both.
struct LoadedMailingListSettings {
    MailingListSettings settings;
    std::vector<std::string> missing;

    bool complete() const { return missing.empty(); }
};

// Reads each member ("api_host", "api_key", "ca_bundle") from TOMEWEAVE_MAILING_LIST_API_HOST,
// TOMEWEAVE_MAILING_LIST_API_KEY or TOMEWEAVE_MAILING_LIST_CA_BUNDLE, else from the user's file,
// else from the system's; empty values count as absent. Read afresh on every call. A damaged file
// is ignored with a log line that holds none of its content.
LoadedMailingListSettings load_mailing_list_settings(const MailingListSettingsFiles& files);
LoadedMailingListSettings load_mailing_list_settings(const BaseDirectories& dirs);

} // namespace tw
