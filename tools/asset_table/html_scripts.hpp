#pragma once

#include <string_view>
#include <vector>

namespace tw::asset_table {

// The text of every script element with content, exactly as written between its tags, in document
// order. Scripts inside comments and raw-text elements (title, style, textarea, ...) are not
// elements, so they are not listed.
std::vector<std::string_view> inline_scripts(std::string_view html);

} // namespace tw::asset_table
