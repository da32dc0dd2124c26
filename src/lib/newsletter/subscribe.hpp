#pragma once

#include <functional>
#include <optional>
#include <string>

#include "src/lib/args/records.hpp"

namespace tw {

// Where subscriptions go; read on every call. ca_bundle names a PEM file of certificate
// authorities trusted in addition to the system's (certificates are always verified).
struct MailingListSettings {
    std::string api_host;
    std::string api_key;
    std::optional<std::string> ca_bundle;
};

// Sends the one POST to https://<api_host>/v3/contacts without blocking the caller; done runs
// exactly once when the request has ended, with nothing on success or the error text. It runs on
// the process's transfer thread, or before this returns when the settings cannot make a request
// (no host or key, a host that is not a host name, a key a header cannot carry).
void subscribe_newsletter(const SubscribeArgs& args, const MailingListSettings& settings,
                          std::function<void(std::optional<std::string>)> done);

} // namespace tw
