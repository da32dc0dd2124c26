/*
 * Text helpers for the EPUB XML: escaping for element text and attribute values, dropping the
 * characters XML 1.0 forbids, indenting lines, deriving manifest ids from file names and trimming
 * Unicode white space. A private UTF-8 decoder serves manifest_id and trim_unicode_whitespace. On
 * a malformed byte it reports length 1, so both callers can step past that byte. Both escape
 * functions share one escaper that differs only in how it treats the double quote.
 */
#include "src/lib/epub/xml_text.hpp"

#include <cstdint>

namespace tw {
namespace {

struct CodePoint {
    char32_t value;
    std::size_t length; // bytes taken; 0 value with length 1 marks a byte that is not UTF-8
    bool valid;
};

// Needs `at` below text.size(). For "é" (C3 A9) the value is (0x03 << 6) | 0x29 = 0xE9. `least`
// rejects overlong forms such as C0 80, and the last check rejects surrogates and values above
// U+10FFFF. Truncated sequences and stray continuation bytes are invalid.
CodePoint decode_at(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return {lead, 1, true};
    std::size_t length = 0;
    char32_t value = 0;
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, least = 0x10000;
    } else {
        return {0, 1, false};
    }
    if (at + length > text.size())
        return {0, 1, false};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return {0, 1, false};
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return {0, 1, false};
    return {value, length, true};
}

bool is_unicode_whitespace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// NameChar of XML 1.0 (fifth edition) without the colon; the "id_" prefix already supplies a
// valid first character.
bool is_ncname_char(char32_t c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    if (c == '_' || c == '-' || c == '.' || c == 0xB7)
        return true;
    return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
           (c >= 0x203F && c <= 0x2040) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0xEFFFF);
}

// The length of the character at `at` when XML 1.0 does not allow it, else 0.
std::size_t non_xml_character_length(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // Other C0 controls are dropped one byte at a time. Bytes from 0x80 up matter only in the
    // U+FFFE/U+FFFF pattern, which needs all three bytes present, so a cut-off EF BF stays.
    if (byte(at) < 0x20)
        return byte(at) == '\t' || byte(at) == '\n' || byte(at) == '\r' ? 0 : 1;
    // U+FFFE and U+FFFF: EF BF BE and EF BF BF.
    if (byte(at) == 0xEF && at + 2 < text.size() && byte(at + 1) == 0xBF &&
        (byte(at + 2) & 0xFE) == 0xBE)
        return 3;
    return 0;
}

// Works on bytes, so UTF-8 passes unchanged. Existing entities are escaped again: "&amp;" becomes
// "&amp;amp;".
std::string escape(std::string_view text, bool quote) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            if (quote) {
                out += "&quot;";
                break;
            }
            [[fallthrough]];
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

std::string escape_xml_text(std::string_view text) {
    return escape(text, false);
}

std::string escape_xml_attribute(std::string_view text) {
    return escape(text, true);
}

// Compacts in place: `kept` never passes `at`, so each write lands on a byte already read. For
// "a\x03b", 'b' moves from index 2 to 1 and resize cuts the text to "ab".
void drop_non_xml_characters(std::string& text) {
    std::size_t kept = 0;
    for (std::size_t at = 0; at < text.size();) {
        if (const std::size_t length = non_xml_character_length(text, at)) {
            at += length;
            continue;
        }
        if (kept != at)
            text[kept] = text[at];
        ++kept;
        ++at;
    }
    text.resize(kept);
}

// For "one\r\ntwo" and width 4, the first line "one\r" loses its carriage return, giving "
// one\n    two". Only a carriage return directly before a line feed is dropped; one at the very
// end stays. The last line gets no newline after it.
std::string indent_lines(std::string_view text, std::size_t width) {
    std::string out;
    out.reserve(text.size() + width * 8);
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        std::string_view line =
            text.substr(start, end == std::string_view::npos ? end : end - start);
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty())
            out.append(width, ' ').append(line);
        if (end == std::string_view::npos)
            break;
        out += '\n';
        start = end + 1;
    }
    return out;
}

// Each allowed character is copied as its own bytes. Any other character becomes one '_' however
// many bytes it has, and each non-UTF-8 byte becomes its own '_': "a:b c" gives "id_a_b_c".
std::string manifest_id(std::string_view file_name) {
    std::string id = "id_";
    for (std::size_t at = 0; at < file_name.size();) {
        const CodePoint cp = decode_at(file_name, at);
        if (cp.valid && is_ncname_char(cp.value))
            id.append(file_name.substr(at, cp.length));
        else
            id += '_';
        at += cp.length;
    }
    return id;
}

std::string_view trim_unicode_whitespace(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const CodePoint cp = decode_at(text, begin);
        if (!cp.valid || !is_unicode_whitespace(cp.value))
            break;
        begin += cp.length;
    }
    std::size_t end = text.size();
    // For "Title" followed by U+2003 (E2 80 83), `at` steps back from 7 to 5, the decoded length 3
    // reaches `end` exactly, and `end` becomes 5. A malformed last character stops the trimming.
    while (end > begin) {
        // Step back to the start of the last code point: at most three continuation bytes.
        std::size_t at = end - 1;
        while (at > begin && end - at < 4 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            --at;
        const CodePoint cp = decode_at(text, at);
        if (!cp.valid || at + cp.length != end || !is_unicode_whitespace(cp.value))
            break;
        end = at;
    }
    // The result is a view into the caller's text, so it is only valid while that text lives.
    return text.substr(begin, end - begin);
}

} // namespace tw
