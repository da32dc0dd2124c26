/*
 * Table-driven tests of the response decoding path: charset extraction from Content-Type values,
 * label resolution as browsers do it, encoding choice and decoding of bodies, and status_text
 * phrasing. Each table row states its input and the exact expected output, so a failure points to
 * one case.
 */
#include "src/lib/newsletter/response_text.hpp"

#include <gtest/gtest.h>

#include "src/lib/newsletter/encoding_labels.hpp"
#include "src/lib/newsletter/status_text.hpp"

namespace tw {
namespace {

// The rows show that the first charset wins, that quotes and backslashes are undone, that empty
// parameters are skipped, and that any non-ASCII or control byte or broken grammar gives nothing.
TEST(ContentTypeCharset, TakesTheParameterOnlyFromAPlainParsableValue) {
    const struct {
        const char* content_type;
        std::optional<std::string> charset;
    } cases[] = {
        {"text/plain; charset=windows-1252", "windows-1252"},
        {"text/plain;charset=\"ISO-8859-1\"", "ISO-8859-1"},
        {"application/json; q=1; CHARSET=utf-16; charset=koi8-r", "utf-16"},
        {"text/plain;\tcharset=\"a\\\"b\"", "a\"b"},
        {"text/plain;; charset=utf-8;", "utf-8"},
        {"application/json", std::nullopt},
        {"text/plain; charset=caf\xC3\xA9", std::nullopt},
        {"text/plain; charset=utf-8\x01", std::nullopt},
        {"text; charset=utf-16", std::nullopt},
        {"text/plain; charset", std::nullopt},
        {"text/plain; charset=", std::nullopt},
        {"text/plain; charset=\"utf-16", std::nullopt},
        {"text/plain charset=utf-16", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(content_type_charset(c.content_type), c.charset) << c.content_type;
    }
}

// "replacement" is an encoding that iso-2022-kr resolves to, but it is not itself accepted as a
// label; utf-7 and the empty label are unknown.
TEST(EncodingForLabel, ResolvesLabelsAsBrowsersDo) {
    const struct {
        const char* label;
        std::optional<std::string_view> encoding;
    } cases[] = {
        {"utf-8", "utf-8"},
        {" UTF8\t", "utf-8"},
        {"latin1", "windows-1252"},
        {"US-ASCII", "windows-1252"},
        {"utf-16", "utf-16le"},
        {"unicodefffe", "utf-16be"},
        {"sjis", "shift_jis"},
        {"iso-2022-kr", "replacement"},
        {"x-user-defined", "x-user-defined"},
        {"replacement", std::nullopt},
        {"utf-7", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encoding_for_label(c.label), c.encoding) << c.label;
    }
}

// The rows cover unassigned windows-1252 bytes read as C1 controls, a lone odd byte ending UTF-16
// input (one U+FFFD, then decoding stops), a lone surrogate skipped as one two-byte unit, and a
// mark that beats any charset.
TEST(DecodeResponseText, ChoosesTheEncodingFromTheMarkThenTheCharset) {
    const struct {
        const char* name;
        std::optional<std::string> content_type;
        std::string body;
        std::string text;
    } cases[] = {
        {"noContentType", std::nullopt, "caf\xC3\xA9", "caf\xC3\xA9"},
        {"windows1252", "text/plain; charset=windows-1252", "caf\xE9 \x80",
         "caf\xC3\xA9 \xE2\x82\xAC"},
        {"latin1MeansWindows1252", "text/plain; charset=iso-8859-1", "\x80", "\xE2\x82\xAC"},
        {"windows1252UnassignedIsC1", "text/plain; charset=cp1252", "\x81\x8D", "\xC2\x81\xC2\x8D"},
        {"koi8r", "text/plain; charset=koi8-r", "\xC1", "\xD0\xB0"},
        {"shiftJis", "text/plain; charset=sjis", "\x82\xA0", "\xE3\x81\x82"},
        {"utf16leLabel", "text/plain; charset=utf-16", std::string("h\0i\0", 4), "hi"},
        {"utf16OddByte", "text/plain; charset=utf-16le", std::string("h\0i", 3), "h\xEF\xBF\xBD"},
        {"utf16LoneSurrogate", "text/plain; charset=utf-16le", std::string("\x00\xD8h\0", 4),
         "\xEF\xBF\xBDh"},
        {"bomBeatsCharset", "text/plain; charset=windows-1252", "\xEF\xBB\xBF\xC3\xA9", "\xC3\xA9"},
        {"utf16beBom", std::nullopt, std::string("\xFE\xFF\0h", 4), "h"},
        {"utf16leBom", "text/plain; charset=utf-8", std::string("\xFF\xFEh\0", 4), "h"},
        {"onlyTheFirstBomGoes", std::nullopt, "\xEF\xBB\xBF\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},
        {"unknownCharset", "text/plain; charset=x-unknown", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"nonAsciiHeaderIgnored", "text/plain; charset=windows-1252; x=\xE9", "\xC3\xA9",
         "\xC3\xA9"},
        {"malformedUtf8", std::nullopt,
         "a\xFF"
         "b\xE2\x82"
         "c\xF0\x9F\x98",
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD"
         "c\xEF\xBF\xBD"},
        {"surrogateInUtf8", std::nullopt, "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"replacementEncoding", "text/html; charset=iso-2022-kr", "anything", "\xEF\xBF\xBD"},
        {"replacementEncodingEmpty", "text/html; charset=iso-2022-kr", "", ""},
        {"userDefined", "text/plain; charset=x-user-defined", "a\x80", "a\xEF\x9E\x80"},
        {"empty", "text/plain; charset=windows-1252", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Builds a view into the row's own string, so the row must stay alive during the call.
        const std::optional<std::string_view> content_type =
            c.content_type ? std::optional<std::string_view>(*c.content_type) : std::nullopt;
        EXPECT_EQ(decode_response_text(content_type, c.body), c.text);
    }
}

// Known codes get the standard reason phrase; any other code, in range or not, gets its number
// followed by "<unknown status code>".
TEST(StatusText, GivesTheStandardPhraseOrSaysItIsUnknown) {
    EXPECT_EQ(status_text(400), "400 Bad Request");
    EXPECT_EQ(status_text(429), "429 Too Many Requests");
    EXPECT_EQ(status_text(500), "500 Internal Server Error");
    EXPECT_EQ(status_text(499), "499 <unknown status code>");
    EXPECT_EQ(status_text(999), "999 <unknown status code>");
}

} // namespace
} // namespace tw
