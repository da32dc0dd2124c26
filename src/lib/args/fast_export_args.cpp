#include "fast_export_args.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <simdjson.h>

namespace tw {
namespace {

using Json = nlohmann::json;

// The page's arguments are a few levels deep; anything deeper is left to the exact decoder, which
// also keeps this reader's recursion short.
constexpr int kMaxDepth = 128;

constexpr std::array<bool, 256> make_string_stops() {
    std::array<bool, 256> stops{};
    for (int c = 0; c < 0x20; ++c)
        stops[c] = true;
    stops['"'] = true;
    stops['\\'] = true;
    return stops;
}

// Where a string's plain run ends: its closing quote, an escape, or a control character that JSON
// does not allow unescaped.
constexpr std::array<bool, 256> kStringStops = make_string_stops();

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

void append_utf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A number as nlohmann::json's parser types it: an integer that fits 64 bits is unsigned without a
// minus sign and signed with one ("-0" included); anything else is a double.
struct Number {
    enum class Kind { unsigned_integer, signed_integer, floating } kind = Kind::floating;
    std::uint64_t magnitude = 0; // of an integer
    double value = 0;            // of a double
    bool integral = false;       // written without fraction and exponent
};

// Where a settings value stands on the way to settings.epub.coverImage.bytes.
enum class Place { other, settings, epub, cover, cover_bytes };

Place place_of_member(Place parent, const std::string& key) {
    if (parent == Place::settings && key == "epub")
        return Place::epub;
    if (parent == Place::epub && key == "coverImage")
        return Place::cover;
    if (parent == Place::cover && key == "bytes")
        return Place::cover_bytes;
    return Place::other;
}

struct PlainBytes {
    enum class Outcome { closed, stopped, out_of_room } outcome;
    const char* stop; // after the closing bracket, or at the element not read
    std::uint8_t* next;
};

// Reads elements written as one to three digits and a comma, or the closing bracket, into
// [next, full): the form the page writes a picture in. It stops before any other element (white
// space, a sign, a fourth digit, a leading zero, a fraction, ...), which the careful way then
// reads. Branch-free within an element, since a picture's bytes have one, two or three digits at
// random; kept apart from the reader so that its pointers stay in registers (a byte store may
// alias anything).
[[gnu::noinline]] PlainBytes read_plain_bytes(const char* p, const char* end, std::uint8_t* next,
                                              std::uint8_t* full) {
    // Three digits and a separator at most; the last few characters go the careful way.
    while (end - p >= 4) {
        if (next == full)
            return {PlainBytes::Outcome::out_of_room, p, next};
        const unsigned d0 = static_cast<unsigned char>(p[0]) - unsigned{'0'};
        const unsigned d1 = static_cast<unsigned char>(p[1]) - unsigned{'0'};
        const unsigned d2 = static_cast<unsigned char>(p[2]) - unsigned{'0'};
        const bool two = d1 <= 9;
        const bool three = two & (d2 <= 9);
        if (d0 > 9 || (d0 == 0 && two))
            break;
        // Masks rather than conditions: the compiler would make branches of those.
        const unsigned with_two = 0u - static_cast<unsigned>(two);
        const unsigned with_three = 0u - static_cast<unsigned>(three);
        unsigned value = d0;
        value = ((value * 10 + d1) & with_two) | (value & ~with_two);
        value = ((value * 10 + d2) & with_three) | (value & ~with_three);
        const char separator = p[1 + two + three];
        if (separator != ',' && separator != ']')
            break;
        *next = static_cast<std::uint8_t>(value);
        next += value <= 255;
        p += 2 + two + three;
        if (separator == ']')
            return {PlainBytes::Outcome::closed, p, next};
    }
    return {PlainBytes::Outcome::stopped, p, next};
}

// A strict single-pass JSON reader for the one shape of the export call. Every member function
// returns false at the first thing it does not take, and the whole read then gives up.
class CallReader {
public:
    explicit CallReader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    bool read(ExportArgs& args) {
        bool found = false;
        const bool read = object(1, [&](std::string& key) {
            if (key != "args")
                return skip_value(2);
            if (found)
                return false;
            found = true;
            return export_args(args);
        });
        skip_space();
        if (!read || !found || p_ != end_)
            return false;
        args.cover_bytes = std::move(cover_bytes_);
        return true;
    }

private:
    void skip_space() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t'))
            ++p_;
    }

    bool consume(char c) {
        skip_space();
        if (p_ == end_ || *p_ != c)
            return false;
        ++p_;
        return true;
    }

    bool next_is(char c) {
        skip_space();
        return p_ != end_ && *p_ == c;
    }

    // Members are read by on_member(key), which reads the value itself.
    template <class OnMember> bool object(int depth, OnMember&& on_member) {
        if (depth > kMaxDepth || !consume('{'))
            return false;
        if (consume('}'))
            return true;
        std::string key;
        for (;;) {
            if (!next_is('"') || !string(key) || !consume(':') || !on_member(key))
                return false;
            skip_space();
            if (p_ == end_)
                return false;
            const char c = *p_++;
            if (c == '}')
                return true;
            if (c != ',')
                return false;
        }
    }

    template <class OnElement> bool array(int depth, OnElement&& on_element) {
        if (depth > kMaxDepth || !consume('['))
            return false;
        if (consume(']'))
            return true;
        for (;;) {
            if (!on_element())
                return false;
            skip_space();
            if (p_ == end_)
                return false;
            const char c = *p_++;
            if (c == ']')
                return true;
            if (c != ',')
                return false;
        }
    }

    // At the opening quote. The whole text was checked to be UTF-8 before, so plain runs are
    // copied as they stand.
    bool string(std::string& out) {
        ++p_;
        out.clear();
        const char* run = p_;
        for (;;) {
            while (p_ != end_ && !kStringStops[static_cast<unsigned char>(*p_)])
                ++p_;
            if (p_ == end_)
                return false;
            if (*p_ == '"') {
                out.append(run, p_);
                ++p_;
                return true;
            }
            if (*p_ != '\\')
                return false;
            out.append(run, p_);
            ++p_;
            if (!escape(out))
                return false;
            run = p_;
        }
    }

    bool escape(std::string& out) {
        if (p_ == end_)
            return false;
        switch (*p_++) {
        case '"':
            out += '"';
            return true;
        case '\\':
            out += '\\';
            return true;
        case '/':
            out += '/';
            return true;
        case 'b':
            out += '\b';
            return true;
        case 'f':
            out += '\f';
            return true;
        case 'n':
            out += '\n';
            return true;
        case 'r':
            out += '\r';
            return true;
        case 't':
            out += '\t';
            return true;
        case 'u':
            break;
        default:
            return false;
        }
        std::uint32_t code = 0;
        if (!hex4(code) || (code >= 0xDC00 && code <= 0xDFFF))
            return false;
        if (code >= 0xD800 && code <= 0xDBFF) {
            std::uint32_t low = 0;
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u')
                return false;
            p_ += 2;
            if (!hex4(low) || low < 0xDC00 || low > 0xDFFF)
                return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(out, code);
        return true;
    }

    bool hex4(std::uint32_t& value) {
        if (end_ - p_ < 4)
            return false;
        value = 0;
        for (int i = 0; i < 4; ++i, ++p_) {
            const char c = *p_;
            int digit = 0;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return false;
            value = value * 16 + static_cast<std::uint32_t>(digit);
        }
        return true;
    }

    bool text(std::string& out) { return next_is('"') && string(out); }

    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - p_) < word.size() ||
            std::memcmp(p_, word.data(), word.size()) != 0)
            return false;
        p_ += word.size();
        return true;
    }

    bool flag(bool& out) {
        skip_space();
        out = p_ != end_ && *p_ == 't';
        return literal(out ? "true" : "false");
    }

    bool digits() {
        const char* start = p_;
        while (p_ != end_ && is_digit(*p_))
            ++p_;
        return p_ != start;
    }

    // JSON's number grammar exactly (no plus sign, no leading zeros, digits on both sides of a
    // point and after an exponent's sign), typed as nlohmann types it. nlohmann refuses the whole
    // text for a number that reads as an infinite double, an integer beyond 64 bits included, so
    // such a number is refused here wherever it stands; so is one that underflows, which nlohmann
    // would keep as a zero.
    bool number(Number& number) {
        const char* begin = p_;
        const bool negative = p_ != end_ && *p_ == '-';
        if (negative)
            ++p_;
        const char* first_digit = p_;
        if (p_ == end_ || !is_digit(*p_))
            return false;
        if (*p_++ != '0')
            digits();
        number.integral = true;
        if (p_ != end_ && *p_ == '.') {
            number.integral = false;
            ++p_;
            if (!digits())
                return false;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            number.integral = false;
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-'))
                ++p_;
            if (!digits())
                return false;
        }
        if (number.integral) {
            constexpr std::uint64_t smallest_magnitude = std::uint64_t{1} << 63;
            const auto [end, error] = std::from_chars(first_digit, p_, number.magnitude);
            if (error == std::errc() && end == p_ &&
                (!negative || number.magnitude <= smallest_magnitude)) {
                number.kind =
                    negative ? Number::Kind::signed_integer : Number::Kind::unsigned_integer;
                return true;
            }
        }
        number.kind = Number::Kind::floating;
        const auto [end, error] = std::from_chars(begin, p_, number.value);
        return error == std::errc() && end == p_ && std::isfinite(number.value);
    }

    static void number_value(const Number& number, Json& out) {
        switch (number.kind) {
        case Number::Kind::unsigned_integer:
            out = Json::number_unsigned_t{number.magnitude};
            return;
        case Number::Kind::signed_integer:
            out = number.magnitude == std::uint64_t{1} << 63
                      ? std::numeric_limits<std::int64_t>::min()
                      : -static_cast<std::int64_t>(number.magnitude);
            return;
        case Number::Kind::floating:
            out = number.value;
            return;
        }
    }

    bool skip_value(int depth) {
        skip_space();
        if (p_ == end_)
            return false;
        switch (*p_) {
        case '{':
            return object(depth, [&](std::string&) { return skip_value(depth + 1); });
        case '[':
            return array(depth, [&] { return skip_value(depth + 1); });
        case '"':
            return string(scratch_);
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        default: {
            Number ignored;
            return number(ignored);
        }
        }
    }

    // Any JSON value, built as nlohmann::json::parse builds it, except that the cover's byte array
    // is converted on the way and left empty.
    bool value(Json& out, int depth, Place place) {
        skip_space();
        if (p_ == end_)
            return false;
        switch (*p_) {
        case '{': {
            out = Json::object();
            auto& members = out.get_ref<Json::object_t&>();
            return object(depth, [&](std::string& key) {
                const Place inner = place_of_member(place, key);
                Json member;
                if (inner == Place::cover_bytes && next_is('[')) {
                    cover_bytes_.emplace();
                    if (!byte_array(*cover_bytes_, depth + 1))
                        return false;
                    member = Json::array();
                } else if (!value(member, depth + 1, inner)) {
                    return false;
                }
                // A repeated key: nlohmann keeps the last one, but the exact decoder decides that.
                return members.emplace(std::move(key), std::move(member)).second;
            });
        }
        case '[': {
            out = Json::array();
            auto& elements = out.get_ref<Json::array_t&>();
            return array(depth, [&] {
                Json element;
                if (!value(element, depth + 1, Place::other))
                    return false;
                elements.push_back(std::move(element));
                return true;
            });
        }
        case '"': {
            std::string text;
            if (!string(text))
                return false;
            out = std::move(text);
            return true;
        }
        case 't':
            out = true;
            return literal("true");
        case 'f':
            out = false;
            return literal("false");
        case 'n':
            out = nullptr;
            return literal("null");
        default: {
            // An integer beyond 64 bits would stand here as a double; the page never sends one.
            Number number;
            if (!this->number(number) || (number.integral && number.kind == Number::Kind::floating))
                return false;
            number_value(number, out);
            return true;
        }
        }
    }

    // The rule of bytes_from_json_numbers over the array as written: an element written as plain
    // digits with a value up to 255 is a byte; every other element (with a minus sign, "-0"
    // included, a fraction, an exponent, a larger value, or not a number) is read and skipped.
    bool byte_array(std::vector<std::uint8_t>& out, int depth) {
        if (depth > kMaxDepth || !consume('['))
            return false;
        // Every element but the last takes at least two characters; the untouched rest of the
        // reservation costs no memory.
        out.reserve(static_cast<std::size_t>(end_ - p_) / 2 + 1);
        // Bytes go into room made ahead (out's size), `used` of it taken; the rest is cut at the
        // end.
        std::size_t used = 0;
        const bool read = byte_elements(out, used, depth);
        out.resize(used);
        return read;
    }

    bool byte_elements(std::vector<std::uint8_t>& out, std::size_t& used, int depth) {
        if (consume(']'))
            return true;
        for (;;) {
            if (plain_byte_run(out, used))
                return true;
            if (!byte_element(out, used, depth))
                return false;
            skip_space();
            if (p_ == end_)
                return false;
            const char c = *p_++;
            if (c == ']')
                return true;
            if (c != ',')
                return false;
        }
    }

    static void make_room(std::vector<std::uint8_t>& out, std::size_t used) {
        if (used == out.size())
            out.resize(used + (std::size_t{1} << 16));
    }

    // Elements as the page writes them ("137,80,0"), as far as they go: true when the run reached
    // the closing bracket, false at the first element written otherwise (left for byte_element).
    bool plain_byte_run(std::vector<std::uint8_t>& out, std::size_t& used) {
        for (;;) {
            make_room(out, used);
            const PlainBytes run =
                read_plain_bytes(p_, end_, out.data() + used, out.data() + out.size());
            p_ = run.stop;
            used = static_cast<std::size_t>(run.next - out.data());
            if (run.outcome != PlainBytes::Outcome::out_of_room)
                return run.outcome == PlainBytes::Outcome::closed;
        }
    }

    bool byte_element(std::vector<std::uint8_t>& out, std::size_t& used, int depth) {
        skip_space();
        if (p_ == end_)
            return false;
        if (!is_digit(*p_) && *p_ != '-')
            return skip_value(depth + 1);
        Number number;
        if (!this->number(number))
            return false;
        if (number.kind == Number::Kind::unsigned_integer && number.magnitude <= 255) {
            make_room(out, used);
            out[used++] = static_cast<std::uint8_t>(number.magnitude);
        }
        return true;
    }

    bool export_args(ExportArgs& out) {
        std::array<bool, 5> seen{};
        const bool read = object(2, [&](std::string& key) {
            if (key == "title")
                return once(seen[0]) && text(out.title);
            if (key == "author")
                return once(seen[1]) && text(out.author);
            if (key == "structure")
                return once(seen[2]) && structure(out.structure);
            if (key == "path")
                return once(seen[3]) && text(out.path);
            if (key == "settings")
                return once(seen[4]) && value(out.settings, 3, Place::settings);
            return skip_value(3);
        });
        return read && all(seen);
    }

    bool structure(BookStructure& out) {
        std::array<bool, 3> seen{};
        const bool read = object(3, [&](std::string& key) {
            if (key == "front")
                return once(seen[0]) && items(out.front);
            if (key == "body")
                return once(seen[1]) && items(out.body);
            if (key == "back")
                return once(seen[2]) && items(out.back);
            return skip_value(4);
        });
        return read && all(seen);
    }

    bool items(std::vector<BookItem>& out) {
        return array(4, [&] {
            BookItem item;
            if (!book_item(item))
                return false;
            out.push_back(std::move(item));
            return true;
        });
    }

    bool book_item(BookItem& out) {
        std::array<bool, 3> seen{};
        const bool read = object(5, [&](std::string& key) {
            if (key == "title")
                return once(seen[0]) && text(out.title);
            if (key == "content")
                return once(seen[1]) && text(out.content);
            if (key == "suppressHeading")
                return once(seen[2]) && flag(out.suppress_heading);
            return skip_value(6);
        });
        return read && seen[0] && seen[1];
    }

    static bool once(bool& seen) { return !std::exchange(seen, true); }

    template <std::size_t N> static bool all(const std::array<bool, N>& seen) {
        for (bool s : seen)
            if (!s)
                return false;
        return true;
    }

    const char* p_;
    const char* end_;
    std::string scratch_; // strings that are read only to be skipped
    std::optional<std::vector<std::uint8_t>> cover_bytes_;
};

} // namespace

std::optional<ExportArgs> fast_export_args(std::string_view call_text) {
    // Text that is not UTF-8 is no JSON text; checked once here, it leaves every string's plain
    // runs to be copied as they stand.
    if (!simdjson::validate_utf8(call_text.data(), call_text.size()))
        return std::nullopt;
    ExportArgs args;
    if (!CallReader(call_text).read(args))
        return std::nullopt;
    return args;
}

} // namespace tw
