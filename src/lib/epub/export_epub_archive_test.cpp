/*
 * Exports golden and constructed books into a temporary directory, reads each file back with a ZIP
 * reader, and checks the container itself. The checks cover entry order in both header lists, the
 * stored mimetype, level-6 deflate, UTC timestamps and the fixed META-INF texts. They also cover
 * page numbering across lists, a fresh identifier per export and the removal of characters XML
 * forbids. Every test goes through export_to_bytes, which fails the test on any export error, so
 * each check sees a completed file.
 */
#include <ctime>
#include <regex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "src/lib/epub/epub_documents.hpp"
#include "src/lib/epub/export_epub.hpp"
#include "src/lib/epub/test_support/test_books.hpp"
#include "src/lib/epub/test_support/zip_reader.hpp"

namespace tw::testing {
namespace {

using ::testing::ElementsAreArray;

// Takes the args by value, so the path set here never reaches the caller's copy. The file is read
// even after a failed export, whose error the EXPECT has already reported.
std::string export_to_bytes(ExportArgs args, const TempDir& dir, const std::string& name) {
    args.path = dir.file(name);
    const auto error = export_epub(args);
    EXPECT_EQ(error, std::nullopt);
    return read_file(args.path);
}

// Returns a copy, so a test can alter its book; an unknown name throws, which fails the test.
GoldenBook golden(const std::string& name) {
    for (GoldenBook& book : golden_books()) {
        if (book.name == name)
            return book;
    }
    throw std::runtime_error("no golden book " + name);
}

// Unpacks the DOS fields: years since 1980 in date bits 9-15, month 1-12 in bits 5-8 and day in
// bits 0-4; hours in time bits 11-15, minutes in bits 5-10 and halved seconds in bits 0-4. tm_year
// counts from 1900, hence +80. timegm reads the fields as UTC, so a stamp written in local time
// lands off by the zone's offset. Time 0x6B2F gives 13:25:30.
std::time_t from_dos(std::uint16_t date, std::uint16_t time) {
    std::tm parts{};
    parts.tm_year = (date >> 9) + 80;
    parts.tm_mon = ((date >> 5) & 0x0F) - 1;
    parts.tm_mday = date & 0x1F;
    parts.tm_hour = time >> 11;
    parts.tm_min = (time >> 5) & 0x3F;
    parts.tm_sec = (time & 0x1F) * 2;
    return timegm(&parts);
}

TEST(EpubArchive, HoldsTheElevenEntriesInOrderInLocalHeadersAndDirectory) {
    TempDir dir;
    const ZipArchive archive =
        read_zip(export_to_bytes(golden("eleven_entries").args, dir, "a.epub"));
    // The order the builder writes them in: fixed entries, stylesheet, cover, pages numbered
    // across the lists, then the three generated documents.
    const std::vector<std::string> expected = {"mimetype",
                                               "META-INF/container.xml",
                                               "META-INF/com.apple.ibooks.display-options.xml",
                                               "OEBPS/stylesheet.css",
                                               "OEBPS/images/cover.jpg",
                                               "OEBPS/front_1.xhtml",
                                               "OEBPS/chapter_2.xhtml",
                                               "OEBPS/back_3.xhtml",
                                               "OEBPS/content.opf",
                                               "OEBPS/toc.ncx",
                                               "OEBPS/nav.xhtml"};
    std::vector<std::string> central;
    for (const ZipEntry& entry : archive.entries) {
        central.push_back(entry.central.name);
        EXPECT_EQ(entry.local.name, entry.central.name);
    }
    EXPECT_THAT(central, ElementsAreArray(expected));
    // Checks the order of the local headers as well as that of the central directory.
    EXPECT_THAT(archive.local_names, ElementsAreArray(expected));
    EXPECT_EQ(archive.comment, "");
}

TEST(EpubArchive, StartsWithTheStoredMimetypeWithoutExtraField) {
    TempDir dir;
    const std::string bytes = export_to_bytes(golden("eleven_entries").args, dir, "a.epub");
    const ZipArchive archive = read_zip(bytes);
    const ZipEntry& mimetype = archive.entries.front();
    // Offset zero: the mimetype has to be the archive's first entry.
    EXPECT_EQ(mimetype.local_offset, 0u);
    for (const ZipHeader* header : {&mimetype.local, &mimetype.central}) {
        EXPECT_EQ(header->name, "mimetype");
        EXPECT_EQ(header->method, 0);
        // An empty extra field keeps the content at a fixed place: 30 header bytes plus the 8-byte
        // name put it at offset 38.
        EXPECT_EQ(header->extra, "");
        // 20 is the length of application/epub+zip, and a stored entry has equal sizes.
        EXPECT_EQ(header->size, 20u);
        EXPECT_EQ(header->compressed_size, 20u);
        EXPECT_EQ(header->flags & 0x0009, 0) << "no encryption, no data descriptor";
    }
    // Readers that sniff the type look for these bytes right after the first local header.
    EXPECT_EQ(bytes.substr(30, 28), "mimetypeapplication/epub+zip");
}

TEST(EpubArchive, CompressesEveryOtherEntryWithLevelSixDeflate) {
    TempDir dir;
    GoldenBook book = golden("eleven_entries");
    // Enough text and noise that another level would give other bytes.
    std::string long_text;
    for (int i = 0; i < 4000; ++i)
        long_text += "<p>Paragraph " + std::to_string(i * 7919 % 10007) + " of the long page.</p>";
    book.args.structure.body.front().content = long_text;
    book.args.settings = export_settings(cover_image("c.jpg", "image/jpeg", small_jpeg(200000)));
    const ZipArchive archive = read_zip(export_to_bytes(book.args, dir, "a.epub"));

    // Starts from 1 because the mimetype at index 0 is stored, as the test above checks.
    for (std::size_t i = 1; i < archive.entries.size(); ++i) {
        const ZipEntry& entry = archive.entries[i];
        SCOPED_TRACE(entry.central.name);
        EXPECT_EQ(entry.central.method, 8);
        EXPECT_EQ(entry.local.method, 8);
        // Bits 1 and 2 carry the deflate option, with zero meaning normal; bit 0 is encryption.
        EXPECT_EQ(entry.central.flags & 0x0007, 0) << "not encrypted, normal compression";
        EXPECT_EQ(entry.local.crc, entry.central.crc);
        EXPECT_EQ(entry.local.size, entry.central.size);
        EXPECT_EQ(entry.local.compressed_size, entry.central.compressed_size);
        const std::string content = inflate_raw(entry.compressed, entry.central.size);
        // Recomputes the checksum from the inflated bytes, so a wrong crc or size cannot pass.
        EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(content.data()),
                        static_cast<uInt>(content.size())),
                  entry.central.crc);
        // zlib at level 6, with either memory level that writers commonly choose.
        EXPECT_TRUE(entry.compressed == deflate_raw(content, 6, 8) ||
                    entry.compressed == deflate_raw(content, 6, 9));
    }
    const ZipEntry* chapter = find_entry(archive, "OEBPS/chapter_2.xhtml");
    ASSERT_NE(chapter, nullptr);
    // Shows the page is large enough that levels 1 and 9 give other bytes than level 6; otherwise
    // the level check above would prove nothing.
    EXPECT_NE(chapter->compressed, deflate_raw(entry_content(*chapter), 1, 8));
    EXPECT_NE(chapter->compressed, deflate_raw(entry_content(*chapter), 9, 9));
}

// Fourteen hours east of UTC while exporting, so that local time would show.
class FarEastTimeZone {
public:
    // TWT-14 is a POSIX TZ string: the name TWT and an offset of minus fourteen hours, which means
    // east of UTC. tzset makes the C library reread it.
    FarEastTimeZone() {
        if (const char* tz = std::getenv("TZ"))
            previous_ = tz;
        setenv("TZ", "TWT-14", 1);
        tzset();
    }
    // Restores the earlier TZ, or removes it if none was set, so later tests run in the zone they
    // started with.
    ~FarEastTimeZone() {
        if (previous_)
            setenv("TZ", previous_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> previous_;
};

TEST(EpubArchive, DatesEachEntryWithTheCurrentUtcTime) {
    TempDir dir;
    FarEastTimeZone zone;
    // before and after bracket the export in UTC seconds, so a stamp in local time would land
    // fourteen hours past after.
    const std::time_t before = std::time(nullptr);
    const ZipArchive archive =
        read_zip(export_to_bytes(golden("eleven_entries").args, dir, "a.epub"));
    const std::time_t after = std::time(nullptr);
    for (const ZipEntry& entry : archive.entries) {
        SCOPED_TRACE(entry.central.name);
        EXPECT_EQ(entry.local.dos_date, entry.central.dos_date);
        EXPECT_EQ(entry.local.dos_time, entry.central.dos_time);
        const std::time_t stamp = from_dos(entry.central.dos_date, entry.central.dos_time);
        // DOS times round down to even seconds.
        EXPECT_GE(stamp, before - 2);
        EXPECT_LE(stamp, after);
    }
}

TEST(EpubArchive, WritesTheFixedMetaInfFiles) {
    TempDir dir;
    // A book without pages still gets both fixed files.
    const ZipArchive archive = read_zip(export_to_bytes(golden("no_pages").args, dir, "a.epub"));
    const ZipEntry* container = find_entry(archive, "META-INF/container.xml");
    const ZipEntry* options = find_entry(archive, "META-INF/com.apple.ibooks.display-options.xml");
    ASSERT_NE(container, nullptr);
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(entry_content(*container),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<container version=\"1.0\" "
              "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
              "  <rootfiles>\n"
              "    <rootfile full-path=\"OEBPS/content.opf\" "
              "media-type=\"application/oebps-package+xml\" />\n"
              "  </rootfiles>\n"
              "</container>\n");
    // The sizes recorded in the directory have to equal these texts' byte lengths.
    EXPECT_EQ(container->central.size, 253u);
    EXPECT_EQ(entry_content(*options), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                       "<display_options>\n"
                                       "  <platform name=\"*\">\n"
                                       "    <option name=\"specified-fonts\">true</option>\n"
                                       "  </platform>\n"
                                       "</display_options>\n");
    EXPECT_EQ(options->central.size, 161u);
}

struct NumberingCase {
    std::size_t front, body, back;
    std::vector<std::string> pages;
};

TEST(EpubArchive, NumbersPagesWithOneRunningNumberAcrossTheLists) {
    // Numbers run on from list to list, and an empty list uses none: with no body, the back page
    // is number 3.
    const NumberingCase cases[] = {
        {2,
         3,
         1,
         {"front_1.xhtml", "front_2.xhtml", "chapter_3.xhtml", "chapter_4.xhtml", "chapter_5.xhtml",
          "back_6.xhtml"}},
        {2, 0, 1, {"front_1.xhtml", "front_2.xhtml", "back_3.xhtml"}},
        {0, 2, 0, {"chapter_1.xhtml", "chapter_2.xhtml"}},
    };
    for (const NumberingCase& c : cases) {
        // Title, author, the front, body and back lists, an empty path that export_to_bytes fills,
        // and the settings.
        ExportArgs args{"Book", "Author", {}, "", export_settings()};
        args.structure.front.resize(c.front, page("F", "<p>f</p>"));
        args.structure.body.resize(c.body, page("B", "<p>b</p>"));
        args.structure.back.resize(c.back, page("K", "<p>k</p>"));
        TempDir dir;
        const ZipArchive archive = read_zip(export_to_bytes(args, dir, "n.epub"));
        std::vector<std::string> pages;
        for (const ZipEntry& entry : archive.entries) {
            const std::string& name = entry.central.name;
            // Longer than the OEBPS/ prefix plus ".xhtml", ending in ".xhtml" and not the
            // navigation page: what is left are the pages, named without the prefix.
            if (name.size() > 6 + 6 && name.compare(name.size() - 6, 6, ".xhtml") == 0 &&
                name != "OEBPS/nav.xhtml")
                pages.push_back(name.substr(6));
        }
        EXPECT_EQ(pages, c.pages);
    }
}

TEST(EpubArchive, MakesANewIdentifierForEveryExport) {
    TempDir dir;
    const GoldenBook book = golden("no_cover");
    std::vector<std::string> identifiers;
    for (const char* name : {"one.epub", "two.epub"}) {
        const ZipArchive archive = read_zip(export_to_bytes(book.args, dir, name));
        const std::string opf = entry_content(*find_entry(archive, "OEBPS/content.opf"));
        std::smatch found;
        ASSERT_TRUE(std::regex_search(opf, found, std::regex("urn:uuid:[^<]*")));
        // 45 is the 9 characters of urn:uuid: plus a 36-character UUID; the match stops at the
        // next tag.
        EXPECT_EQ(found.str().size(), 45u);
        identifiers.push_back(found.str());
    }
    // Same args, two exports: the identifier alone has to differ.
    EXPECT_NE(identifiers[0], identifiers[1]);
}

// Every entry's content, the package document's identifier made the same for all exports.
std::vector<std::pair<std::string, std::string>> contents(const std::string& bytes) {
    // Pairs name and content in archive order, so names and order are compared too. Each
    // identifier becomes a bare urn:uuid:, so two exports can match.
    std::vector<std::pair<std::string, std::string>> out;
    for (const ZipEntry& entry : read_zip(bytes).entries)
        out.emplace_back(entry.central.name,
                         std::regex_replace(entry_content(entry),
                                            std::regex("urn:uuid:[0-9a-f-]{36}"), "urn:uuid:"));
    return out;
}

TEST(EpubArchive, DropsTheCharactersXmlForbidsFromEveryTextAndChangesNothingElse) {
    // The NUL goes in through its own string, since inside a literal it would end the C string
    // there.
    const std::string nul(1, '\0');
    // Literals are split where the next letter is a hex digit: "\x01Copyright" would read as the
    // single escape \x01C. U+FFFE and U+FFFF are noncharacters that XML forbids.
    ExportArgs dirty{"Salt\x03 & Iron\uFFFE",
                     "Mara\x1f Quill" + nul,
                     {{page("\x01"
                            "Copyright\x02",
                            "<p>Copyright\x0b 2024.</p>")},
                      {page("Chapter\x0c One", "<p class='x\x10'>Text\uFFFF.</p>", true),
                       page("\x07\x08", "<p>Only controls in the title.</p>")},
                      {page("  \x1b"
                            "About  ",
                            "<p>\x7f stays, tab\tand line\nstay.</p>")}},
                     "",
                     export_settings(cover_image("cover.jpg", "image/jpeg\x05", small_jpeg()))};
    ExportArgs clean{"Salt & Iron",
                     "Mara Quill",
                     {{page("Copyright", "<p>Copyright 2024.</p>")},
                      {page("Chapter One", "<p class='x'>Text.</p>", true),
                       page("", "<p>Only controls in the title.</p>")},
                      {page("  About  ", "<p>\x7f stays, tab\tand line\nstay.</p>")}},
                     "",
                     export_settings(cover_image("cover.jpg", "image/jpeg", small_jpeg()))};
    TempDir dir;
    // Comparing every entry's content shows the cleaning reached the title, the author, the page
    // titles and contents, and the cover's media type, and changed nothing else.
    EXPECT_EQ(contents(export_to_bytes(dirty, dir, "dirty.epub")),
              contents(export_to_bytes(clean, dir, "clean.epub")));
}

} // namespace
} // namespace tw::testing
