#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "permissions.hpp"
#include "result.hpp"

namespace tw {

// A character a URL handler could read as the end of the link or the start of another argument
// (C0 and C1 controls, DEL, the line and paragraph separators U+2028/U+2029), or one that shows the
// link otherwise than it reads (the direction overrides and isolates U+202A-U+202E,
// U+2066-U+2069). The text is UTF-8.
bool has_hidden_link_character(std::string_view link);

// The opener's check of one link against its "url" entries, deny before allow: nothing, or
// "Not allowed to open url <url>" (with " with <app>" when the call named an application). A link
// with a hidden character is refused whatever the entries say.
Result<std::monostate> check_url(std::string_view url, const std::optional<std::string>& with,
                                 const ScopeLists& lists);

} // namespace tw
