/*
 * Builds an ExportArgs shaped like a real export. base64 turns picture bytes into text for a data
 * URL, chapter_fragment writes one chapter's HTML, and realistic_book puts front, body and back
 * pages around those chapters. The contents page numbers its links past the three front pages, so
 * adding or removing a front page shifts every link it makes.
 */
#pragma once

// A book as the front end sends it: a title page, a copyright page, a contents page, thirty
// chapters holding the markup the content conversion makes (headings, lists, a table, a data-URL
// picture, every kind of scene break) and a cover.

#include <string>
#include <vector>

#include "src/lib/args/records.hpp"
#include "src/lib/epub/test_support/test_books.hpp"

namespace tw::testing {

// Encodes three bytes at a time into four characters and pads a short last group with '='. For
// example, the bytes 0x4D 0x61 give n = 0x4D6100, whose 6-bit groups 19, 22 and 4 map to "TWE",
// and the missing third byte adds one "=". Empty input gives an empty string.
inline std::string base64(const std::vector<std::uint8_t>& bytes) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Bytes past the end count as zero so that the shifts below always see a full 24-bit
        // group. The same bounds checks then decide whether each of the last two characters is
        // real or '='.
        const std::uint32_t n = bytes[i] << 16 | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                                (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        out += alphabet[n >> 18 & 63];
        out += alphabet[n >> 12 & 63];
        // One leftover byte yields two padding characters, and two leftover bytes yield one.
        out += i + 1 < bytes.size() ? alphabet[n >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[n & 63] : '=';
    }
    return out;
}

// Every chapter gets headings, nested and numbered lists, an entity-escaped quote, a star break
// and a line break. Chapters divisible by 5 also get a styled table (5, 10, …, 30, six chapters).
// Chapters divisible by 7 also get the picture (7, 14, 21, 28). No chapter from 1 to 30 gets both,
// because the first that would is 35.
inline std::string chapter_fragment(int number, const std::string& picture) {
    const std::string n = std::to_string(number);
    std::string html;
    html += "<p>The tide came in at dawn, as it had on every morning of chapter " + n +
            ", and <strong>nobody</strong> on the quay said a word about it.</p>";
    html += "<h2>The harbour</h2>";
    html += "<p style=\"text-align: justify;\">She counted the boats: <em>seven</em>, then "
            "<em><strong>eight</strong></em>. The ledger said <code>nine</code>.</p>";
    html += "<ul><li><p>Rope &amp; tar</p></li><li><p>Lamp oil</p><ul><li><p>Two barrels"
            "</p></li></ul></li></ul>";
    html += "<hr/>";
    html += "<h3 style=\"text-align: center;\">Later</h3>";
    html += "<ol><li><p>Light the lamp.</p></li><li><p>Wind the clock.</p></li></ol>";
    html += "<blockquote><p>&quot;Keep the light,&quot; he wrote, &#39;whatever comes.&#39;</p>"
            "</blockquote>";
    html += "<div style=\"text-align: center; margin: 1.25em 0; font-weight: bold;\">* * *</div>";
    html += "<p>Line one<br/>Line two</p>";
    if (number % 5 == 0) {
        html += "<table style=\"border-collapse:collapse;width:100%;margin:1.5em 0;\"><tr>"
                "<th style=\"border:1px solid #ccc;padding:6px 10px;background:#f0f0f0;"
                "font-weight:bold;\">Day</th><th style=\"border:1px solid #ccc;padding:6px 10px;"
                "background:#f0f0f0;font-weight:bold;\">Ships</th></tr><tr><td style=\"border:1px "
                "solid #ccc;padding:6px 10px;\">Monday</td><td style=\"border:1px solid #ccc;"
                "padding:6px 10px;\">3</td></tr></table>";
    }
    if (number % 7 == 0) {
        // picture is pasted straight into src, so it must already be base64 text. The alt text
        // keeps its quotes escaped as &quot;.
        html +=
            "<div style=\"text-align:center;margin:1.5em 0;\"><img src=\"data:image/png;base64," +
            picture +
            "\" alt=\"A &quot;small&quot; map\" style=\"max-width:100%;height:auto;\" "
            "/></div>";
    }
    // The em-dash div, the empty spacer div and the empty paragraph give three more scene-break
    // forms after the star break.
    html += "<div style=\"text-align: center; margin: 1.25em 0; font-weight: bold;\">\u2014</div>";
    html += "<div style=\"height: 1.5em;\"></div>";
    html += "<p></p>";
    // Twenty paragraphs, numbered 0 to 19, give each chapter bulk.
    for (int i = 0; i < 20; ++i)
        html += "<p>The keeper climbed the hundred and twelve steps again, paragraph " +
                std::to_string(i) + ", counting each one under his breath.</p>";
    return html;
}

// Passes path as the output, the cover image and "centered-small" to export_settings, then turns
// on the title page and picks the "thin-rule" scene-break style.
inline ExportArgs realistic_book(const std::string& path) {
    const std::string title = "The Keeper's Light & Other Tides";
    // The title escaped by hand for markup, with the apostrophe as &#39; and the ampersand as
    // &amp;. The unescaped title is what goes into ExportArgs and the page title.
    const std::string escaped_title = "The Keeper&#39;s Light &amp; Other Tides";
    const std::string author = "Mara Quill";
    ExportArgs args{title,
                    author,
                    {},
                    path,
                    export_settings(cover_image("cover.jpg", "image/jpeg", small_jpeg(50000)),
                                    "centered-small")};
    args.settings["frontMatter"]["epubIncludeTitlePage"] = true;
    args.settings["sceneBreakStyle"] = "thin-rule";

    // Only the title page passes true as the third argument. Its surrounding newlines and
    // indentation are kept in the markup.
    args.structure.front.push_back(page(
        title,
        "\n            <div class=\"title-page\" style=\"text-align: center; margin-top: 35%;\">\n"
        "                <h1 style=\"margin-bottom: 1rem;\">" +
            escaped_title +
            "</h1>\n"
            "                <p style=\"font-size: 1.1em;\">" +
            author +
            "</p>\n"
            "            </div>\n        ",
        true));
    args.structure.front.push_back(page(
        "Copyright",
        "<div style=\"text-align: center; margin-top: 20%;\"><h3>Copyright</h3><p><strong>" +
            escaped_title +
            "</strong></p><p>\u00a9 2024 Mara Quill</p><p>All rights reserved.</p><p>This is a "
            "work of fiction. Names, characters, businesses, places, events, locales, and "
            "incidents are either the products of the author's imagination or used in a "
            "fictitious manner. Any resemblance to actual persons, living or dead, or actual "
            "events is purely coincidental.</p><p>Published by Harbour Press</p><p>EPUB ISBN: "
            "978-0-00-000000-2</p><p style=\"margin-top: 2em; font-size: 0.8em;\">Typeset with "
            "Tomeweave</p></div>"));

    const int chapters = 30;
    const int front_pages = 3; // title page, copyright, contents
    std::string contents = "<div class=\"toc\"><h2>Table of Contents</h2><ul>";
    // Chapter k links to chapter_(3+k).xhtml. For example, Chapter 1 points to chapter_4.xhtml and
    // Chapter 30 to chapter_33.xhtml.
    for (int k = 0; k < chapters; ++k) {
        contents += "<li><a href=\"chapter_" + std::to_string(1 + front_pages + k) +
                    ".xhtml\">Chapter " + std::to_string(k + 1) + "</a></li>";
    }
    contents += "</ul></div>";
    args.structure.front.push_back(page("Contents", contents));

    // Encoded once and shared by every chapter that shows the picture.
    const std::string picture = base64(small_png());
    for (int k = 1; k <= chapters; ++k)
        args.structure.body.push_back(
            page("Chapter " + std::to_string(k), chapter_fragment(k, picture)));
    args.structure.back.push_back(
        page("About the Author", "<p>Mara Quill lives by the sea &amp; keeps bees.</p>"));
    return args;
}

} // namespace tw::testing
