/*
 * Table-driven checks of the XML text helpers. Each case pairs an input with its expected output,
 * and the input is streamed into the failure message so a failing row names itself.
 */
#include <gtest/gtest.h>

#include "src/lib/epub/xml_text.hpp"

namespace tw {
namespace {

// One input with its expected escaping as element text and as an attribute value; only the double
// quote row differs between the two.
struct EscapeCase {
    std::string input;
    std::string text;
    std::string attribute;
};

TEST(EpubXmlText, EscapesTextAndAttributesDifferently) {
    const EscapeCase cases[] = {
        {"plain", "plain", "plain"},
        {"a & b", "a &amp; b", "a &amp; b"},
        {"<tag>", "&lt;tag&gt;", "&lt;tag&gt;"},
        {"say \"hi\"", "say \"hi\"", "say &quot;hi&quot;"},
        {"it's", "it's", "it's"},
        {"&amp;", "&amp;amp;", "&amp;amp;"},
        {"caf\u00e9 \u2014 \u00a9", "caf\u00e9 \u2014 \u00a9", "caf\u00e9 \u2014 \u00a9"},
        {"", "", ""},
    };
    for (const EscapeCase& c : cases) {
        EXPECT_EQ(escape_xml_text(c.input), c.text) << c.input;
        EXPECT_EQ(escape_xml_attribute(c.input), c.attribute) << c.input;
    }
}

// Width 4 throughout. The CRLF row loses its carriage return, the lone carriage return row keeps
// it, and existing leading spaces are kept and added to.
TEST(EpubXmlText, IndentsNonEmptyLinesOnly) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"one", "    one"},
        {"one\ntwo", "    one\n    two"},
        {"one\n\ntwo", "    one\n\n    two"},
        {"one\r\ntwo", "    one\n    two"},
        {"lone\rreturn", "    lone\rreturn"},
        {"\n", "\n"},
        {"  already", "      already"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(indent_lines(input, 4), expected) << input;
}

// The multiplication sign and the em dash take two and three bytes, yet each gives one '_'. The
// '/', ':' and space also become '_'.
TEST(EpubXmlText, MakesManifestIdsFromFileNames) {
    const std::pair<std::string, std::string> cases[] = {
        {"stylesheet.css", "id_stylesheet.css"},
        {"front_1.xhtml", "id_front_1.xhtml"},
        {"images/cover.png", "id_images_cover.png"},
        {"a:b c", "id_a_b_c"},
        {"caf\u00e9-\u00b7.x", "id_caf\u00e9-\u00b7.x"},
        {"\u00d7\u2014", "id___"}, // multiplication sign and em dash: one "_" per character
        {"", "id_"},
    };
    for (const auto& [name, id] : cases)
        EXPECT_EQ(manifest_id(name), id) << name;
}

// Covers ASCII, no-break and ideographic spaces and line separators at both ends, and an all-space
// input that trims to empty. Zero width space must survive.
TEST(EpubXmlText, TrimsUnicodeWhiteSpaceAtBothEnds) {
    const std::pair<std::string, std::string> cases[] = {
        {"  Title  ", "Title"},
        {"\t\n\r\v\fTitle\n", "Title"},
        {"\u00a0\u3000Title\u2003\u2028\u0085", "Title"},
        {"in  between", "in  between"},
        {"   ", ""},
        {"\u200bZero width\u200b", "\u200bZero width\u200b"}, // not White_Space
        {"caf\u00e9", "caf\u00e9"},
        {"", ""},
    };
    for (const auto& [input, trimmed] : cases)
        EXPECT_EQ(trim_unicode_whitespace(input), trimmed) << input;
}

TEST(EpubXmlText, DropsTheCharactersXmlForbidsAndNothingElse) {
    // All 32 C0 control bytes; only tab, line feed and carriage return may remain.
    std::string every_control;
    for (char c = 0; c < 0x20; ++c)
        every_control += c;
    const std::pair<std::string, std::string> cases[] = {
        {every_control, "\t\n\r"},
        {"Book\x03 Title", "Book Title"},
        {std::string("a\0b", 3), "ab"},
        {"\x0b\x0cpage\x1f", "page"},
        {"x\uFFFEy\uFFFFz", "xyz"},
        {"\x7f \u0085 \uFFFD \uFEFF \uFFFC \U0001FFFE \U0010FFFF \u00e9",
         "\x7f \u0085 \uFFFD \uFEFF \uFFFC \U0001FFFE \U0010FFFF \u00e9"},
        {"<p>&amp;\x08</p>", "<p>&amp;</p>"},
        {"cut \xEF\xBF", "cut \xEF\xBF"}, // bytes that are not UTF-8 stay
        {"", ""},
    };
    // Works on a copy because the function edits its argument in place. The rows show that DEL,
    // noncharacters other than U+FFFE/U+FFFF such as U+1FFFE, and a truncated EF BF pass
    // unchanged.
    for (const auto& [input, kept] : cases) {
        std::string text = input;
        drop_non_xml_characters(text);
        EXPECT_EQ(text, kept) << input;
    }
}

} // namespace
} // namespace tw
