#include "describe.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include <glib.h>

namespace tw {

namespace {

// Characters that combine with the one before them although their general category is not a mark
// (Unicode 15.0 Other_Grapheme_Extend); escaped so that they do not merge into the quote before.
constexpr std::array<std::pair<char32_t, char32_t>, 25> kOtherGraphemeExtend{{
    {0x09BE, 0x09BE},   {0x09D7, 0x09D7},   {0x0B3E, 0x0B3E},   {0x0B57, 0x0B57},
    {0x0BBE, 0x0BBE},   {0x0BD7, 0x0BD7},   {0x0CC2, 0x0CC2},   {0x0CD5, 0x0CD6},
    {0x0D3E, 0x0D3E},   {0x0D57, 0x0D57},   {0x0DCF, 0x0DCF},   {0x0DDF, 0x0DDF},
    {0x1B35, 0x1B35},   {0x200C, 0x200C},   {0x302E, 0x302F},   {0xFF9E, 0xFF9F},
    {0x1133E, 0x1133E}, {0x11357, 0x11357}, {0x114B0, 0x114B0}, {0x114BD, 0x114BD},
    {0x115AF, 0x115AF}, {0x11930, 0x11930}, {0x1D165, 0x1D165}, {0x1D16E, 0x1D172},
    {0xE0020, 0xE007F},
}};

bool is_combining(char32_t c) {
    const GUnicodeType type = g_unichar_type(c);
    if (type == G_UNICODE_NON_SPACING_MARK || type == G_UNICODE_ENCLOSING_MARK)
        return true;
    for (const auto& [first, last] : kOtherGraphemeExtend)
        if (c >= first && c <= last)
            return true;
    return false;
}

// The ASCII space is the one space separator kept; U+00A0 and the rest are escaped, along with
// controls, format characters such as U+200B, line and paragraph separators, private use and
// unassigned code points.
bool is_printable(char32_t c) {
    if (c == U' ')
        return true;
    switch (g_unichar_type(c)) {
    case G_UNICODE_CONTROL:
    case G_UNICODE_FORMAT:
    case G_UNICODE_SURROGATE:
    case G_UNICODE_PRIVATE_USE:
    case G_UNICODE_UNASSIGNED:
    case G_UNICODE_LINE_SEPARATOR:
    case G_UNICODE_PARAGRAPH_SEPARATOR:
    case G_UNICODE_SPACE_SEPARATOR:
        return false;
    default:
        return true;
    }
}

// The next code point of text from position i, or U+FFFD for a byte that does not start a
// well-formed sequence (parsed JSON holds none, but a message must never carry broken UTF-8).
char32_t next_code_point(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    // Valid leads are ASCII, C2 to DF, E0 to EF and F0 to F4; C0, C1, F5 and above, and stray
    // continuation bytes leave length at 0.
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    char32_t c = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, c = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, c = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, c = lead & 0x07, min = 0x10000;
    }
    // A bad lead or a sequence cut off by the end of the text consumes one byte, so scanning
    // resumes at the very next byte.
    if (length == 0 || i + length > text.size()) {
        ++i;
        return 0xFFFD;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        // Each continuation byte adds six bits: lead C2 then 80 gives (2 << 6) | 0 = 0x80, just at
        // the two-byte minimum.
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    // The minimum rejects overlong forms, e.g. E0 80 80 decodes to 0, below 0x800; surrogates and
    // values past 0x10FFFF are refused as well.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += length;
    return c;
}

void append_utf8(std::string& out, char32_t c) {
    char buffer[6];
    // The code point comes from next_code_point as a valid scalar, so it needs at most four of the
    // six buffer bytes.
    const gint n = g_unichar_to_utf8(c, buffer);
    out.append(buffer, static_cast<std::size_t>(n));
}

} // namespace

std::string format_shortest_double(double value) {
    if (std::isnan(value))
        return "NaN";
    std::string out = std::signbit(value) ? "-" : "";
    if (std::isinf(value))
        return out + "inf";
    // Zero keeps its sign here, so -0.0 reads "-0.0".
    if (value == 0.0)
        return out + "0.0";

    // The shortest round-trip digits, read off the scientific form "d.ddde-XX".
    char buffer[64];
    // With a format and no precision, to_chars gives the shortest digits that round-trip; 1e21
    // comes out as "1e+21", so digits is "1" and exponent 21.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                      std::chars_format::scientific);
    const std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t e = scientific.find('e');
    std::string digits;
    for (char ch : scientific.substr(0, e))
        if (ch != '.')
            digits += ch;
    // atoi takes the sign and leading zeros, so "e-06" yields -6.
    const int exponent = std::atoi(std::string(scientific.substr(e + 1)).c_str());
    const int n = static_cast<int>(digits.size());
    const int point = exponent + 1; // digits[0, point) stand before the decimal point

    // Plain notation covers point from -4 to 16: 1e15 gives point 16 and prints 1, fifteen zeros
    // and ".0", while 1e16 gives point 17 and prints "1e16"; 0.00001 gives point -4, and 0.000001
    // falls to "1e-6".
    if (point > -5 && point <= 16) {
        // Three layouts: all digits after the point behind leading zeros, all before it padded
        // with zeros and ".0", or the point inside the digits, as -12.375 with digits 12375 and
        // point 2 gives "12.375".
        if (point <= 0)
            out += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
        else if (n <= point)
            out += digits + std::string(static_cast<std::size_t>(point - n), '0') + ".0";
        else
            out += digits.substr(0, static_cast<std::size_t>(point)) + "." +
                   digits.substr(static_cast<std::size_t>(point));
        return out;
    }
    // Exponent form has no plus sign or padding, and no fraction when there is a single digit.
    out += digits[0];
    if (n > 1)
        out += "." + digits.substr(1);
    return out + "e" + std::to_string(exponent);
}

std::string quote_for_message(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = next_code_point(text, i);
        switch (c) {
        case U'\t':
            out += "\\t";
            break;
        case U'\n':
            out += "\\n";
            break;
        case U'\r':
            out += "\\r";
            break;
        case U'\0':
            out += "\\0";
            break;
        case U'"':
            out += "\\\"";
            break;
        case U'\\':
            out += "\\\\";
            break;
        default:
            if (is_combining(c) || !is_printable(c)) {
                char hex[16];
                std::snprintf(hex, sizeof hex, "\\u{%x}", static_cast<unsigned>(c));
                out += hex;
            } else {
                append_utf8(out, c);
            }
        }
    }
    return out + "\"";
}

std::string describe_json_value(const nlohmann::json& value) {
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
    case Type::null:
    // A discarded value is described like null.
    case Type::discarded:
        return "null";
    case Type::boolean:
        return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Type::number_unsigned:
        return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Type::number_integer: {
        const auto n = value.get<std::int64_t>();
        if (n == 0) // only "-0" parses to a signed zero
            return "floating point `" + format_shortest_double(-0.0) + "`";
        // Other signed values stay integers, down to -9223372036854775808.
        return "integer `" + std::to_string(n) + "`";
    }
    case Type::number_float:
        return "floating point `" + format_shortest_double(value.get<double>()) + "`";
    case Type::string:
        return "string " + quote_for_message(value.get_ref<const std::string&>());
    case Type::array:
        return "sequence";
    case Type::object:
        return "map";
    case Type::binary:
        return "byte array";
    }
    // Reached only for a type value outside the listed enumerators.
    return "null";
}

// Null against "a string" gives "invalid type: null, expected a string"; expected is inserted
// verbatim.
std::string invalid_type_message(const nlohmann::json& value, std::string_view expected) {
    return "invalid type: " + describe_json_value(value) + ", expected " + std::string(expected);
}

std::string invalid_length_message(std::size_t count, std::string_view expected) {
    return "invalid length " + std::to_string(count) + ", expected " + std::string(expected);
}

std::string missing_field_message(std::string_view field) {
    return "missing field `" + std::string(field) + "`";
}

} // namespace tw
