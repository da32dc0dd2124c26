#pragma once

#include <functional>
#include <optional>
#include <string>

#include "src/lib/args/records.hpp"

namespace tw {

// Where subscriptions go; read on every call. ca_bundle names an extra CA file to trust.
struct MailingListSettings {
    std::string api_host;
    std::string api_key;
    std::optional<std::string> ca_bundle;
};

// Sends the one POST to https://<api_host>/v3/contacts without blocking the caller; done runs on a
// runtime thread once the request has ended, with nothing on success or the error text.
void subscribe_newsletter(const SubscribeArgs& args, const MailingListSettings& settings,
                          std::function<void(std::optional<std::string>)> done);

} // namespace tw
