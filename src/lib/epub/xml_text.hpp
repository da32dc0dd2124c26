#pragma once

#include <string>
#include <string_view>

namespace tw {

// Element text: "&", "<" and ">" only; quote marks stay.
std::string escape_xml_text(std::string_view text);

// Attribute values in double quotes: the three of element text and the double quote mark; the
// single quote mark stays.
std::string escape_xml_attribute(std::string_view text);

// Removes the characters that XML 1.0 does not allow in a document: U+0000 to U+001F but tab, line
// feed and carriage return, and U+FFFE and U+FFFF. Every other byte stays as it is.
void drop_non_xml_characters(std::string& text);

// Puts `width` spaces before every non-empty line and leaves empty lines empty. Lines end at a line
// feed; a carriage return directly before one is dropped.
std::string indent_lines(std::string_view text, std::size_t width);

// "id_" followed by the name with every character that may not stand in an XML NCName replaced by
// one "_".
std::string manifest_id(std::string_view file_name);

// Removes Unicode white space (the White_Space property) from both ends of UTF-8 text.
std::string_view trim_unicode_whitespace(std::string_view text);

} // namespace tw
