/*
 * Provides test fixtures for EPUB export: a self-removing temporary folder, whole-file read and
 * write, tiny JPEG and PNG images built byte by byte, settings and cover JSON shaped like the
 * dialog's, and the list of golden books. Every function is inline so several test programs can
 * include the header. golden_books combines the images, cover_image and export_settings into
 * ExportArgs, together with the cover bytes each book's archive must hold.
 */
#pragma once

// Books, pictures and files shared by the EPUB tests and the epubcheck suite.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <zlib.h>

#include "src/lib/args/records.hpp"

namespace tw::testing {

// A folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    // Uses TMPDIR when it is set and not empty, else /tmp; mkdtemp replaces the XXXXXX in the
    // buffer in place, so pattern then holds the created folder's path, and a failure throws
    // rather than leaving an empty path.
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tw-epub-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    // Errors are ignored so the destructor never throws, for instance when the folder is already
    // gone.
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // Not copyable, so only one object removes the folder.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // Only joins the name to the folder; it creates nothing.
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Reads the whole file as bytes and throws when it cannot be opened, so a missing file fails
// loudly instead of reading as empty.
inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
    // Creates missing parent folders first, which lets the golden update write a new book's
    // folder.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // The check comes after the write, so both a failed open and a failed write throw.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

// A baseline 8x8 grey JPEG (one block, every coefficient zero). With padding, comment segments of
// pseudo-random bytes make it about that much larger, like the noise of a photograph.
inline std::vector<std::uint8_t> small_jpeg(std::size_t padding = 0) {
    std::vector<std::uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',  'F',
                                      0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00};
    std::uint32_t seed = 0x2545F491;
    // Each comment segment holds at most 65533 bytes because its 16-bit length counts its own two
    // length bytes (65533 + 2 = 65535); for example, padding 70000 gives segments of 65533 and
    // 4467 bytes.
    while (padding > 0) {
        const std::size_t chunk = std::min<std::size_t>(padding, 65533);
        jpeg.insert(jpeg.end(), {0xFF, 0xFE, static_cast<std::uint8_t>((chunk + 2) >> 8),
                                 static_cast<std::uint8_t>((chunk + 2) & 0xFF)});
        for (std::size_t i = 0; i < chunk; ++i) {
            // An xorshift32 step whose top byte becomes the next padding byte; the fixed seed
            // makes the same image on every call.
            seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
            jpeg.push_back(static_cast<std::uint8_t>(seed >> 24));
        }
        padding -= chunk;
    }
    jpeg.insert(jpeg.end(), {0xFF, 0xDB, 0x00, 0x43, 0x00});
    jpeg.insert(jpeg.end(), 64, 0x01);
    jpeg.insert(jpeg.end(),
                {0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x08, 0x00, 0x08, 0x01, 0x01, 0x11, 0x00});
    for (std::uint8_t table_class : {0x00, 0x10}) {
        jpeg.insert(jpeg.end(), {0xFF, 0xC4, 0x00, 0x14, table_class, 0x01});
        jpeg.insert(jpeg.end(), 15, 0x00);
        jpeg.push_back(0x00); // the one symbol: DC category 0, or the AC end of block
    }
    jpeg.insert(jpeg.end(),
                {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00, 0x3F, 0xFF, 0xD9});
    return jpeg;
}

// An 8x8 RGB PNG with a colour gradient.
inline std::vector<std::uint8_t> small_png() {
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Appends one PNG chunk: the data length as four big-endian bytes, then the type and data,
    // then a CRC-32 over the type and data only.
    const auto chunk = [&png](const char* type, const std::vector<std::uint8_t>& data) {
        const auto size = static_cast<std::uint32_t>(data.size());
        for (int shift = 24; shift >= 0; shift -= 8)
            png.push_back(static_cast<std::uint8_t>(size >> shift));
        std::vector<std::uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        png.insert(png.end(), body.begin(), body.end());
        const auto crc =
            static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size())));
        for (int shift = 24; shift >= 0; shift -= 8)
            png.push_back(static_cast<std::uint8_t>(crc >> shift));
    };
    chunk("IHDR", {0, 0, 0, 8, 0, 0, 0, 8, 8, 2, 0, 0, 0});
    std::vector<std::uint8_t> rows;
    // Each of the 8 rows is a filter byte followed by 8 pixels of three bytes: red rises with x (0
    // to 224), green with y, and blue stays 160, giving 8 × 25 = 200 bytes in all.
    for (int y = 0; y < 8; ++y) {
        rows.push_back(0); // filter: none
        for (int x = 0; x < 8; ++x)
            rows.insert(rows.end(), {static_cast<std::uint8_t>(x * 32),
                                     static_cast<std::uint8_t>(y * 32), 160});
    }
    std::vector<std::uint8_t> packed(compressBound(static_cast<uLong>(rows.size())));
    uLongf packed_size = packed.size();
    // compress writes a zlib stream, the form IDAT data takes; packed is sized by compressBound
    // and then cut to the bytes written.
    compress(packed.data(), &packed_size, rows.data(), static_cast<uLong>(rows.size()));
    packed.resize(packed_size);
    chunk("IDAT", packed);
    chunk("IEND", {});
    return png;
}

// The export settings as the export dialog sends them, with an optional cover.
inline nlohmann::json export_settings(const nlohmann::json& cover = nullptr,
                                      const std::string& heading_style = "centered-large") {
    // The baseline is parsed from fixed JSON and then the heading style and cover are overwritten,
    // so the literal's own values for those two never reach a test.
    nlohmann::json settings = nlohmann::json::parse(R"({
      "debug": true, "font": "Crimson Text", "fontSize": 12, "lineHeight": 1.5,
      "pdf": {"pageSize": "a4", "customPageSize": {"width": 210, "height": 297, "unit": "mm"},
              "marginUnit": "in", "insideMargin": 50, "outsideMargin": 50,
              "pageNumbers": {"enabled": true, "position": "bottom-center", "startPage": 1},
              "hyphenation": true, "firstLineIndent": "none", "widowsOrphans": true,
              "runningHeaders": true, "chaptersStartOdd": false, "imageCaptions": true,
              "debug": false},
      "frontMatter": {"pdfIncludeTitlePage": true, "epubIncludeTitlePage": false,
                      "docxIncludeTitlePage": true, "markdownIncludeTitlePage": true,
                      "txtIncludeTitlePage": true},
      "chapterHeadingStyle": "centered-large", "sceneBreakStyle": "thin-rule",
      "epub": {"coverImage": null}, "docx": {}, "markdown": {}, "txt": {}
    })");
    settings["chapterHeadingStyle"] = heading_style;
    // The default null cover leaves coverImage null, which the golden books use for their books
    // without a cover.
    settings["epub"]["coverImage"] = cover;
    return settings;
}

// A CoverImage as the page sends it: the bytes as a JSON array of numbers.
inline nlohmann::json cover_image(const std::string& name, const std::string& mime_type,
                                  const std::vector<std::uint8_t>& bytes) {
    // Each byte becomes a JSON number from 0 to 255, in order.
    nlohmann::json numbers = nlohmann::json::array();
    for (std::uint8_t byte : bytes)
        numbers.push_back(byte);
    return {{"name", name}, {"mimeType", mime_type}, {"bytes", std::move(numbers)}};
}

struct GoldenBook {
    std::string name; // also the folder of its expected files
    ExportArgs args;
    std::vector<std::uint8_t> cover; // the bytes the cover entry must hold, if any
};

// suppress_heading defaults to false; some untitled golden pages set it.
inline BookItem page(std::string title, std::string content, bool suppress_heading = false) {
    return BookItem{std::move(title), std::move(content), suppress_heading};
}

// The books whose generated documents are kept as expected files.
inline std::vector<GoldenBook> golden_books() {
    // Each image is built once and used both in the settings and as the expected cover bytes, so
    // the cover in the archive must match the input exactly.
    const std::vector<std::uint8_t> jpeg = small_jpeg();
    const std::vector<std::uint8_t> png = small_png();
    const BookStructure three_pages{
        {page("Copyright", "<p>Copyright 2024 Mara Quill. All rights reserved.</p>")},
        {page("Chapter One", "<p>The lamp had not gone out in forty years.</p>")},
        {page("About the Author", "<p>Mara Quill lives by the sea.</p>")}};

    // Each book's name is both its expected-file folder and its test name; the ExportArgs fields
    // run title, author, front/body/back pages, path (empty, set by each test) and settings.
    std::vector<GoldenBook> books;
    books.push_back({"eleven_entries",
                     {"The Lighthouse Keeper", "Mara Quill", three_pages, "",
                      export_settings(cover_image("cover.jpg", "image/jpeg", jpeg))},
                     jpeg});
    books.push_back({"no_cover",
                     {"The Lighthouse Keeper", "Mara Quill", three_pages, "",
                      export_settings(nullptr, "minimal")},
                     {}});
    books.push_back({"empty_author",
                     {"The Lighthouse Keeper", "", three_pages, "",
                      export_settings(cover_image("cover.jpg", "image/jpeg", jpeg), "left-large")},
                     jpeg});
    // Untitled pages, with and without suppress_heading, in front, body and back.
    books.push_back({"untitled_page",
                     {"Fragments",
                      "Ines Varga",
                      {{page("Dedication", "<p>For R.</p>"), page("", "<p>An epigraph.</p>", true)},
                       {page("Chapter 1", "<p>One.</p>"), page("", "<p>Interlude.</p>"),
                        page("Chapter 2", "<p>Two.</p>")},
                       {page("", "<p>Colophon.</p>", true)}},
                      "",
                      export_settings()},
                     {}});
    // XML special characters and quotes in the title, author and page titles, plus page titles
    // with ASCII and Unicode spaces at both ends.
    books.push_back(
        {"escaping",
         {"Salt & <Iron>: \"Tales\" of 'the' Sea",
          "O'Brien & \"Sons\" <Ltd>",
          {{page("  Fish & Chips  ", "<p>Fried &amp; salted.</p>")},
           {page("\"Quoted\" <b>bold</b> 'single'", "<p>Text with <em>emphasis</em>.</p>"),
            page("\t\u00a0Wide\u3000spaces\u2003\n", "<p>Unicode spaces at both ends.</p>")},
           {}},
          "",
          export_settings(nullptr, "centered-small")},
         {}});
    // CR, LF and CRLF inside the title, the author and the page titles.
    books.push_back({"line_breaks",
                     {"Split\nTitle",
                      "Two\r\nLines",
                      {{},
                       {page("First line\r\nSecond line", "<p>A.</p>"),
                        page("Lone\rreturn and\n\nempty line", "<p>B.</p>")},
                       {}},
                      "",
                      export_settings()},
                     {}});
    // No pages at all in any section.
    books.push_back(
        {"no_pages", {"Empty Book", "Nobody", {{}, {}, {}}, "", export_settings()}, {}});
    books.push_back({"png_cover",
                     {"The Lighthouse Keeper", "Mara Quill", three_pages, "",
                      export_settings(cover_image("cover.png", "image/png", png))},
                     png});
    // An upper-case MIME type with the same PNG; the archive must still hold the same cover bytes.
    books.push_back({"png_upper_case",
                     {"The Lighthouse Keeper", "Mara Quill", three_pages, "",
                      export_settings(cover_image("cover.png", "image/PNG", png))},
                     png});
    return books;
}

} // namespace tw::testing
