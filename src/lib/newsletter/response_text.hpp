#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tw {

// The "charset" parameter of a Content-Type value, unquoted. Nothing when the value holds bytes
// other than tabs and printable ASCII, does not parse as a media type, or names no charset.
std::optional<std::string> content_type_charset(std::string_view content_type);

// The body as UTF-8 text: a byte-order mark decides the encoding (and is dropped), else the
// Content-Type's charset, else UTF-8; malformed input becomes U+FFFD, so this never fails.
std::string decode_response_text(std::optional<std::string_view> content_type,
                                 std::string_view body);

} // namespace tw
