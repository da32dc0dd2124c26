/*
 * Checks the page helpers against fixed expected strings: heading-style selection, the assembled
 * style sheet, page documents with and without a heading, the byte filter over JSON arrays, cover
 * selection with and without bytes already decoded, and the text of I/O errors. The table-driven
 * tests label each failure with its input, through dump or SCOPED_TRACE.
 */
#include <gtest/gtest.h>

#include "src/lib/epub/book_pages.hpp"
#include "src/lib/epub/epub_error.hpp"

namespace tw {
namespace {

using nlohmann::json;

// The first HEADING_STYLES entry, expected whenever no exact name matches.
constexpr std::string_view centered_large =
    "font-size: 2em; text-align: center; margin: 0 0 1.5em 0; font-weight: 700;";

TEST(EpubBookPages, SelectsHeadingStylesByExactName) {
    // A missing key, null, a number, a name differing only in case, a prefix of a real name, and
    // settings that are not an object all give the default; only the three other exact names
    // change it.
    const std::pair<json, std::string_view> cases[] = {
        {json::object(), centered_large},
        {json{{"chapterHeadingStyle", nullptr}}, centered_large},
        {json{{"chapterHeadingStyle", 3}}, centered_large},
        {json{{"chapterHeadingStyle", "centered-large"}}, centered_large},
        {json{{"chapterHeadingStyle", "Minimal"}}, centered_large},
        {json{{"chapterHeadingStyle", "left"}}, centered_large},
        {json{{"chapterHeadingStyle", "left-large"}},
         "font-size: 2em; text-align: left; margin: 0 0 1.5em 0; font-weight: 700;"},
        {json{{"chapterHeadingStyle", "centered-small"}},
         "font-size: 1.35em; text-align: center; margin: 0 0 1.1em 0; font-weight: 700;"},
        {json{{"chapterHeadingStyle", "minimal"}},
         "font-size: 1em; text-align: left; margin: 0 0 1em 0; font-weight: 700;"},
        {json::array({"minimal"}), centered_large},
        {json("minimal"), centered_large},
    };
    for (const auto& [settings, declarations] : cases)
        EXPECT_EQ(heading_declarations(settings), declarations) << settings.dump();
}

TEST(EpubBookPages, BuildsTheOneLineStyleSheet) {
    // Going through heading_declarations also pins how the chosen declarations sit between the
    // braces of .chapter-title.
    EXPECT_EQ(stylesheet_for(heading_declarations(json{{"chapterHeadingStyle", "minimal"}})),
              "body { font-family: serif; margin: 1em; } .chapter-title { "
              "font-size: 1em; text-align: left; margin: 0 0 1em 0; font-weight: 700;"
              " } .title-page h1 { text-align: center; } .title-page p { text-align: center; } "
              "hr { border: 0; border-top: 1px solid #777; margin: 1.25em 0; }");
}

TEST(EpubBookPages, RendersThePageDocument) {
    const std::string prefix = "<?xml version='1.0' encoding='UTF-8'?><html "
                               "xmlns='http://www.w3.org/1999/xhtml'><head><title>";
    const std::string link =
        "</title><link rel='stylesheet' type='text/css' href='stylesheet.css'/></head><body>";
    EXPECT_EQ(render_chapter_page("Chapter One", "<p>It began.</p>", false),
              prefix + "Chapter One" + link +
                  "<h1 class='chapter-title'>Chapter One</h1><p>It began.</p></body></html>");
    // With the heading suppressed, the title still appears in <title> but no h1 is emitted.
    EXPECT_EQ(render_chapter_page("Title", "<div class=\"title-page\"></div>", true),
              prefix + "Title" + link + "<div class=\"title-page\"></div></body></html>");
    // Only the title is escaped: & < and > become entities while quotes stay literal, and the
    // content passes through unchanged, bare & included.
    EXPECT_EQ(render_chapter_page("Fish & <Chips> \"'", "<p>a &amp; <b>b</b> & c</p>", false),
              prefix + "Fish &amp; &lt;Chips&gt; \"'" + link +
                  "<h1 class='chapter-title'>Fish &amp; &lt;Chips&gt; \"'</h1>"
                  "<p>a &amp; <b>b</b> & c</p></body></html>");
    // Empty title and content still give a complete document with an empty heading.
    EXPECT_EQ(render_chapter_page("", "", false),
              prefix + link + "<h1 class='chapter-title'></h1></body></html>");
}

TEST(EpubBookPages, KeepsOnlyPlainIntegersFromZeroTo255AsBytes) {
    // Parsed from text, as the page sends it, so that each number keeps the form it was written in.
    const json elements = json::parse(
        R"([255, 256, -1, 1.5, "7", 0, 1e2, 2.0, -0, true, null, [1], {"a": 1}, 128, 18446744073709551615])");
    // Only 255, 0 and 128 survive; out-of-range, negative, fractional, exponent-written, 2.0, -0,
    // string, boolean, null, nested and huge unsigned values are all dropped.
    EXPECT_EQ(bytes_from_json_numbers(elements), (std::vector<std::uint8_t>{255, 0, 128}));
    EXPECT_EQ(bytes_from_json_numbers(json::array()), std::vector<std::uint8_t>{});
    // Values built in code instead of parsed: a uint8_t and a small int both count, and the
    // negative one is dropped.
    EXPECT_EQ(bytes_from_json_numbers(json::array({std::uint8_t{9}, 10, -3})),
              (std::vector<std::uint8_t>{9, 10}));
}

struct CoverCase {
    const char* what;
    json settings;
    // The expected entry name and media type, or nothing when no cover should be found.
    std::optional<std::pair<std::string, std::string>> entry_and_type;
};

TEST(EpubBookPages, FindsTheCoverInTheSettings) {
    const json bytes = json::array({137, 80, 78, 71});
    const auto with_cover = [](json cover) { return json{{"epub", {{"coverImage", cover}}}}; };
    // The cases follow cover_from_settings in order: every missing or wrongly typed level yields
    // nothing, then mimeType picks the name, with only exact image/png giving .png and a missing
    // or non-text type becoming image/jpeg.
    const CoverCase cases[] = {
        {"settings not an object", json::array(), std::nullopt},
        {"no epub", json::object(), std::nullopt},
        {"epub not an object", json{{"epub", 5}}, std::nullopt},
        {"cover null", with_cover(nullptr), std::nullopt},
        {"cover not an object", with_cover("cover.png"), std::nullopt},
        {"no bytes", with_cover({{"mimeType", "image/png"}}), std::nullopt},
        {"bytes not an array", with_cover({{"mimeType", "image/png"}, {"bytes", "AAEC"}}),
         std::nullopt},
        {"no usable byte", with_cover({{"bytes", json::array({-1, 300, "1"})}}), std::nullopt},
        {"empty bytes", with_cover({{"mimeType", "image/png"}, {"bytes", json::array()}}),
         std::nullopt},
        {"png", with_cover({{"mimeType", "image/png"}, {"bytes", bytes}}),
         std::pair{"images/cover.png", "image/png"}},
        {"png in capitals", with_cover({{"mimeType", "image/PNG"}, {"bytes", bytes}}),
         std::pair{"images/cover.jpg", "image/PNG"}},
        {"jpeg", with_cover({{"mimeType", "image/jpeg"}, {"bytes", bytes}}),
         std::pair{"images/cover.jpg", "image/jpeg"}},
        {"no type", with_cover({{"bytes", bytes}}), std::pair{"images/cover.jpg", "image/jpeg"}},
        {"type not a text", with_cover({{"mimeType", 7}, {"bytes", bytes}}),
         std::pair{"images/cover.jpg", "image/jpeg"}},
        {"empty type", with_cover({{"mimeType", ""}, {"bytes", bytes}}),
         std::pair{"images/cover.jpg", ""}},
    };
    for (const CoverCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<CoverChoice> cover = cover_from_settings(c.settings);
        // ASSERT ends the case here when presence differs, before c.entry_and_type is
        // dereferenced.
        ASSERT_EQ(cover.has_value(), c.entry_and_type.has_value());
        if (cover) {
            EXPECT_EQ(cover->entry_name, c.entry_and_type->first);
            EXPECT_EQ(cover->media_type, c.entry_and_type->second);
            EXPECT_FALSE(cover->bytes.empty());
        }
    }
}

TEST(EpubBookPages, TakesBytesConvertedByTheDecoderInPlaceOfTheArray) {
    const std::vector<std::uint8_t> decoded = {137, 80, 0};
    const json converted = {
        {"epub", {{"coverImage", {{"mimeType", "image/png"}, {"bytes", json::array()}}}}}};
    // The array in settings is empty, yet a cover is produced: the decoded bytes, zero byte
    // included, stand in for it.
    const std::optional<CoverChoice> cover = cover_from_settings(converted, decoded);
    ASSERT_TRUE(cover);
    EXPECT_EQ(cover->entry_name, "images/cover.png");
    EXPECT_EQ(cover->bytes, decoded);
    // The rest of the rule still reads the settings: no cover object, no array, or no byte left.
    EXPECT_FALSE(cover_from_settings(json{{"epub", {{"coverImage", nullptr}}}}, decoded));
    EXPECT_FALSE(cover_from_settings(json{{"epub", {{"coverImage", {{"bytes", "AA"}}}}}}, decoded));
    // A supplied but empty decoded vector still means no cover.
    EXPECT_FALSE(cover_from_settings(converted, std::vector<std::uint8_t>{}));
}

TEST(EpubErrorText, JoinsTheSystemsMessageAndCode) {
    // The message text comes from the system, so these expectations depend on its wording for
    // these codes.
    EXPECT_EQ(io_error_to_string(2), "No such file or directory (os error 2)");
    EXPECT_EQ(io_error_to_string(28), "No space left on device (os error 28)");
    EXPECT_EQ(epub_error_to_string({"error writing to file", io_error_to_string(28)}),
              "error writing to file: No space left on device (os error 28)");
}

} // namespace
} // namespace tw
