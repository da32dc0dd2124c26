#pragma once

#include <string>
#include <vector>

#include "framework/path_scope.hpp"
#include "src/lib/newsletter/subscribe.hpp"

namespace tw {

// The settings file in the program's configuration folder ($APPCONFIG).
inline constexpr const char* kMailingListSettingsFile = "mailing-list.json";

// The mailing-list settings as found, with the names of the required ones that were not found
// ("api_host", "api_key"): subscribing needs both.
struct LoadedMailingListSettings {
    MailingListSettings settings;
    std::vector<std::string> missing;

    bool complete() const { return missing.empty(); }
};

// Reads $APPCONFIG/mailing-list.json ({"api_host": ..., "api_key": ..., "ca_bundle": ...}) and
// lets TOMEWEAVE_MAILING_LIST_API_HOST, TOMEWEAVE_MAILING_LIST_API_KEY and
// TOMEWEAVE_MAILING_LIST_CA_BUNDLE override each member; empty values count as absent. Read afresh
// on every call. A damaged file is ignored with a log line that holds none of its content.
LoadedMailingListSettings load_mailing_list_settings(const BaseDirectories& dirs);

} // namespace tw
