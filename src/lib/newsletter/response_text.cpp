/*
 * Turns an HTTP response body into UTF-8 text. content_type_charset rejects any Content-Type
 * holding bytes outside tab and printable ASCII, then MediaTypeReader parses the value and keeps
 * the first charset parameter. decode_response_text maps that label through encoding_for_label,
 * lets a leading byte-order mark override it, and then hands the body to one of four paths: its
 * own UTF-8 decoder, the whole-body replacement, the x-user-defined mapping or glibc iconv.
 * Malformed input becomes U+FFFD, so none of the paths fails.
 */
#include "src/lib/newsletter/response_text.hpp"

#include <algorithm>
#include <cerrno>
#include <iconv.h>

#include "src/lib/newsletter/encoding_labels.hpp"

namespace tw {
namespace {

// U+FFFD REPLACEMENT CHARACTER as its three UTF-8 bytes.
constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// The token characters of HTTP: letters, digits and the listed punctuation; anything else ends a
// token.
bool is_tchar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_ows(char c) {
    return c == ' ' || c == '\t';
}

// Case folding covers only ASCII A-Z; every other byte has to match exactly.
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// Reads media-type grammar: type "/" subtype *( OWS ";" OWS [ name "=" ( token / quoted ) ] ).
class MediaTypeReader {
public:
    // Keeps a view, so the text must outlive the reader.
    explicit MediaTypeReader(std::string_view text) : text_(text) {}

    // The first charset parameter; nothing when there is none; false when the text does not parse.
    bool read(std::optional<std::string>& charset) {
        skip_ows();
        // The type and the subtype must each be a non-empty token joined by '/'; "text;
        // charset=utf-16" fails here at the '/'.
        if (token().empty() || !take('/') || token().empty()) {
            return false;
        }
        for (;;) {
            skip_ows();
            if (at_end()) {
                return true;
            }
            if (!take(';')) {
                return false;
            }
            skip_ows();
            // Empty parameters such as ";;" or a trailing ";" are skipped, not treated as errors.
            if (at_end() || peek() == ';') {
                continue;
            }
            const std::string_view name = token();
            if (name.empty() || !take('=')) {
                return false;
            }
            std::string value;
            if (!parameter_value(value)) {
                return false;
            }
            // Only the first charset is kept, but later parameters are still parsed, so a
            // malformed one after it still fails the whole read. With "CHARSET=utf-16;
            // charset=koi8-r" the result is utf-16.
            if (!charset && iequals(name, "charset")) {
                charset = std::move(value);
            }
        }
    }

private:
    bool at_end() const { return pos_ >= text_.size(); }
    // Precondition: not at_end().
    char peek() const { return text_[pos_]; }
    bool take(char c) {
        if (at_end() || peek() != c) {
            return false;
        }
        ++pos_;
        return true;
    }
    void skip_ows() {
        while (!at_end() && is_ows(peek())) {
            ++pos_;
        }
    }
    // May return an empty view; each caller checks for that itself.
    std::string_view token() {
        const std::size_t start = pos_;
        while (!at_end() && is_tchar(peek())) {
            ++pos_;
        }
        return text_.substr(start, pos_ - start);
    }
    // An unquoted value must be a non-empty token. A quoted value may be empty, and a backslash
    // takes the next byte literally. An unterminated quote, or a backslash as the last byte,
    // fails.
    bool parameter_value(std::string& value) {
        if (!take('"')) {
            value = std::string(token());
            return !value.empty();
        }
        while (!at_end()) {
            char c = text_[pos_++];
            if (c == '"') {
                return true;
            }
            if (c == '\\') {
                if (at_end()) {
                    return false;
                }
                c = text_[pos_++];
            }
            value += c;
        }
        return false;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// Writes at most three bytes, which covers every code point the callers pass: bytes below 0x100
// and 0xF780 to 0xF7FF. For example 0xF780 becomes EF 9E 80.
void append_code_point(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Each maximal ill-formed subpart becomes one U+FFFD, as browsers decode.
std::string decode_utf8(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    std::size_t i = 0;
    while (i < in.size()) {
        const auto lead = static_cast<unsigned char>(in[i]);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        int needed = 0;
        unsigned char lower = 0x80;
        unsigned char upper = 0xBF;
        // Leads 0x80 to 0xC1 (stray continuation bytes and overlong two-byte forms) and 0xF5 to
        // 0xFF fall to the last branch and give one U+FFFD per byte.
        if (lead >= 0xC2 && lead <= 0xDF) {
            needed = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            needed = 2;
            // Only the second byte has a narrowed range. After E0 it must be A0 to BF (no overlong
            // forms), after ED 80 to 9F (no surrogates), after F0 90 to BF, and after F4 80 to 8F
            // (nothing above U+10FFFF).
            lower = lead == 0xE0 ? 0xA0 : 0x80;
            upper = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            needed = 3;
            lower = lead == 0xF0 ? 0x90 : 0x80;
            upper = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            out += replacement_character;
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        int seen = 0;
        while (seen < needed && end < in.size()) {
            const auto next = static_cast<unsigned char>(in[end]);
            if (next < lower || next > upper) {
                break;
            }
            // Every later continuation byte takes the full 80 to BF range.
            lower = 0x80;
            upper = 0xBF;
            ++end;
            ++seen;
        }
        // On failure i moves past the lead and the continuation bytes already accepted, so they
        // make one U+FFFD, and the byte that broke the sequence is read again as a new lead. E2 82
        // 63 gives U+FFFD then "c"; ED A0 80 gives three U+FFFD, since A0 is out of range after
        // ED.
        if (seen == needed) {
            out.append(in.substr(i, end - i));
        } else {
            out += replacement_character;
        }
        i = end;
    }
    return out;
}

// Bytes 0x80-0xFF are kept reversibly in a private-use block.
std::string decode_user_defined(std::string_view in) {
    std::string out;
    for (const char c : in) {
        const auto byte = static_cast<unsigned char>(c);
        // Maps 0x80 to U+F780 through 0xFF to U+F7FF; ASCII passes unchanged.
        append_code_point(out, byte < 0x80 ? byte : 0xF780 + byte - 0x80);
    }
    return out;
}

// glibc's name for the converter that decodes like the named encoding.
std::string iconv_name(std::string_view encoding) {
    if (encoding == "iso-8859-8-i") {
        return "ISO-8859-8"; // same bytes, only the display direction differs
    }
    if (encoding == "gbk") {
        return "GB18030"; // browsers decode GBK labels with the GB18030 decoder
    }
    if (encoding == "big5") {
        return "BIG5-HKSCS";
    }
    if (encoding == "shift_jis") {
        return "CP932";
    }
    if (encoding == "euc-kr") {
        return "CP949";
    }
    if (encoding == "x-mac-cyrillic") {
        return "MAC-CYRILLIC";
    }
    std::string name(encoding);
    for (char& c : name) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 32);
        }
    }
    return name;
}

// The Windows code pages leave some of 0x80-0x9F unassigned; browsers read those as the C1
// control of the same number where glibc refuses them.
bool reads_unassigned_as_c1(std::string_view encoding, unsigned char byte) {
    // substr shortens to what exists, so labels shorter than eight bytes simply compare unequal.
    return encoding.substr(0, 8) == "windows-" && byte >= 0x80 && byte <= 0x9F;
}

std::string decode_with_iconv(std::string_view encoding, std::string_view in) {
    // When glibc has no converter by that name, the body is decoded as UTF-8 instead.
    iconv_t cd = iconv_open("UTF-8", iconv_name(encoding).c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return decode_utf8(in);
    }
    // For UTF-16 an invalid unit is skipped as two bytes, so decoding stays aligned to code units.
    const std::size_t unit = encoding.substr(0, 6) == "utf-16" ? 2 : 1;
    std::string out;
    char buffer[4096];
    char* input = const_cast<char*>(in.data());
    std::size_t input_left = in.size();
    while (input_left > 0) {
        char* output = buffer;
        std::size_t output_left = sizeof buffer;
        const std::size_t converted = iconv(cd, &input, &input_left, &output, &output_left);
        // Output is appended on every pass, errors included, because iconv writes what it
        // converted before it stops.
        out.append(buffer, output - buffer);
        // Success, or E2BIG when the 4096-byte buffer filled, simply loops with a fresh buffer;
        // the loop ends once iconv has consumed all the input.
        if (converted != static_cast<std::size_t>(-1) || errno == E2BIG) {
            continue;
        }
        if (errno == EILSEQ) {
            const auto byte = static_cast<unsigned char>(*input);
            // An unassigned byte such as 0x81 becomes U+0081, written as C2 81.
            if (unit == 1 && reads_unassigned_as_c1(encoding, byte)) {
                append_code_point(out, byte);
            } else {
                out += replacement_character;
            }
            // The min guards an odd final byte in UTF-16, so input_left cannot wrap below zero.
            const std::size_t skip = std::min(unit, input_left);
            input += skip;
            input_left -= skip;
        } else {
            out += replacement_character; // EINVAL: the input ends inside a character
            // The input ends partway through a character, so the partial character gives one
            // U+FFFD and decoding stops.
            break;
        }
    }
    char* output = buffer;
    std::size_t output_left = sizeof buffer;
    iconv(cd, nullptr, nullptr, &output, &output_left); // return a stateful encoding to its start
    out.append(buffer, output - buffer);
    iconv_close(cd);
    return out;
}

} // namespace

// Any byte other than tab that is below 0x20 or above 0x7E rejects the whole value, so
// "charset=caf\xC3\xA9" yields nothing even though it would otherwise parse.
std::optional<std::string> content_type_charset(std::string_view content_type) {
    for (const char c : content_type) {
        if (c != '\t' && (c < 0x20 || c > 0x7E)) {
            return std::nullopt;
        }
    }
    std::optional<std::string> charset;
    if (!MediaTypeReader(content_type).read(charset)) {
        return std::nullopt;
    }
    return charset;
}

std::string decode_response_text(std::optional<std::string_view> content_type,
                                 std::string_view body) {
    // UTF-8 is the default when there is no Content-Type, no charset, or a label the table does
    // not know.
    std::string_view encoding = "utf-8";
    if (content_type) {
        if (const auto charset = content_type_charset(*content_type)) {
            encoding = encoding_for_label(*charset).value_or("utf-8");
        }
    }
    // The mark is checked after the charset so that it overrides it; only one mark is removed, so
    // a second one remains as text.
    if (body.substr(0, 3) == "\xEF\xBB\xBF") {
        encoding = "utf-8";
        body.remove_prefix(3);
    } else if (body.substr(0, 2) == "\xFF\xFE") {
        encoding = "utf-16le";
        body.remove_prefix(2);
    } else if (body.substr(0, 2) == "\xFE\xFF") {
        encoding = "utf-16be";
        body.remove_prefix(2);
    }

    // Labels resolving to "utf-8" take the local decoder and never reach iconv.
    if (encoding == "utf-8") {
        return decode_utf8(body);
    }
    if (encoding == "replacement") {
        // Labels of encodings that are unsafe to decode: the whole body stands as one U+FFFD.
        return body.empty() ? std::string() : std::string(replacement_character);
    }
    if (encoding == "x-user-defined") {
        return decode_user_defined(body);
    }
    return decode_with_iconv(encoding, body);
}

} // namespace tw
