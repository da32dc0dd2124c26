#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "permissions.hpp"
#include "result.hpp"

namespace tw {

// The opener's check of one link against its "url" entries, deny before allow: nothing, or
// "Not allowed to open url <url>" (with " with <app>" when the call named an application). A link
// holding a control character (U+0000-U+001F, U+007F) is refused whatever the entries say.
Result<std::monostate> check_url(std::string_view url, const std::optional<std::string>& with,
                                 const ScopeLists& lists);

} // namespace tw
