#pragma once

#include <optional>
#include <string_view>

namespace tw {

// The encoding's name (lower case, e.g. "windows-1252") for a character-set label as the web
// resolves it: surrounding ASCII white space ignored, letters compared without case. Nothing for
// a label the table does not hold.
std::optional<std::string_view> encoding_for_label(std::string_view label);

} // namespace tw
