/*
 * Exports each book from golden_books into a temporary folder and compares its archive, entry by
 * entry, with expected files under testdata/<book name>. One test calls export_epub with the
 * book's ExportArgs. The other renders the same arguments as the JSON call text, parses them back
 * through fast_export_args, and must produce identical documents. Both tests end in
 * expect_golden_book, which also checks the entry listing and the cover bytes.
 */
#include <cstdlib>
#include <filesystem>
#include <regex>

#include <gtest/gtest.h>

#include "src/lib/args/fast_export_args.hpp"
#include "src/lib/epub/export_epub.hpp"
#include "src/lib/epub/test_support/test_books.hpp"
#include "src/lib/epub/test_support/zip_reader.hpp"

namespace tw::testing {

// Lets gtest print a parameter by its name instead of as a byte dump of the whole struct.
void PrintTo(const GoldenBook& book, std::ostream* out) {
    *out << book.name;
}

namespace {

// Expected files live beside this source; TW_UPDATE_GOLDEN=1 rewrites them from the current output.
const std::filesystem::path golden_root =
    std::filesystem::path(__FILE__).parent_path() / "testdata";

// Only the exact value "1" switches to updating; when the variable is unset or holds any other
// value, the tests compare.
bool updating_golden() {
    const char* flag = std::getenv("TW_UPDATE_GOLDEN");
    return flag != nullptr && std::string(flag) == "1";
}

// Each export makes a new identifier; the expected files hold a placeholder in its place.
std::string with_placeholder_identifier(const std::string& opf) {
    // Matches a lower-case version 4 UUID URN; it is static so the pattern is compiled only once.
    static const std::regex identifier(
        "urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::smatch found;
    // Fails the test if the package document has no such identifier, but still returns the text;
    // every match is replaced, not only the first.
    EXPECT_TRUE(std::regex_search(opf, found, identifier)) << opf;
    return std::regex_replace(opf, identifier, "urn:uuid:{{uuid}}");
}

void expect_golden(const std::filesystem::path& file, const std::string& actual) {
    // In update mode nothing is compared, so these file checks pass on such a run.
    if (updating_golden()) {
        write_file(file, actual);
        return;
    }
    // ASSERT ends only this helper, not the test, so the remaining entries are still checked.
    ASSERT_TRUE(std::filesystem::exists(file))
        << file << " is missing; run with TW_UPDATE_GOLDEN=1";
    EXPECT_EQ(read_file(file), actual) << "differs from " << file;
}

void expect_golden_book(const GoldenBook& book, const std::string& path) {
    const ZipArchive archive = read_zip(read_file(path));
    const std::filesystem::path folder = golden_root / book.name;
    std::string listing;
    for (const ZipEntry& entry : archive.entries) {
        const std::string& name = entry.central.name;
        // The listing records each entry's name and whether it is stored (method 0) or compressed,
        // in central directory order, so order and compression choice are checked too.
        listing += name + (entry.central.method == 0 ? " stored\n" : " deflate\n");
        // rfind(prefix, 0) == 0 tests for a prefix; cover images are compared with the original
        // bytes rather than with files, so both tests check the same cover whichever way it
        // arrived.
        if (name.rfind("OEBPS/images/", 0) == 0) {
            const std::string content = entry_content(entry);
            EXPECT_EQ(std::vector<std::uint8_t>(content.begin(), content.end()), book.cover);
        } else if (name == "OEBPS/content.opf") {
            expect_golden(folder / "content.opf",
                          with_placeholder_identifier(entry_content(entry)));
        } else if (name.rfind("OEBPS/", 0) == 0) {
            // Strips "OEBPS/" (6 characters), so OEBPS/x.xhtml is expected at <book>/x.xhtml;
            // entries outside OEBPS appear only in the listing.
            expect_golden(folder / name.substr(6), entry_content(entry));
        }
    }
    expect_golden(folder / "entries.txt", listing);
}

nlohmann::json item_list(const std::vector<BookItem>& items) {
    // Item fields go under the call's JSON keys; suppress_heading becomes suppressHeading.
    nlohmann::json list = nlohmann::json::array();
    for (const BookItem& item : items)
        list.push_back({{"title", item.title},
                        {"content", item.content},
                        {"suppressHeading", item.suppress_heading}});
    return list;
}

// The call the page would make for the book.
std::string call_text(const ExportArgs& args, const std::string& path) {
    // path replaces args.path, since golden books carry an empty one; the settings are embedded
    // unchanged.
    const nlohmann::json structure = {{"front", item_list(args.structure.front)},
                                      {"body", item_list(args.structure.body)},
                                      {"back", item_list(args.structure.back)}};
    return nlohmann::json{{"args",
                           {{"title", args.title},
                            {"author", args.author},
                            {"structure", structure},
                            {"path", path},
                            {"settings", args.settings}}}}
        .dump();
}

// A fixture type only; each GoldenBook becomes one instance of both tests.
class EpubGoldenBook : public ::testing::TestWithParam<GoldenBook> {};

TEST_P(EpubGoldenBook, WritesTheExpectedEntriesAndDocuments) {
    const GoldenBook& book = GetParam();
    TempDir dir;
    ExportArgs args = book.args;
    // Golden books carry an empty path, so each test writes into its own temporary folder.
    args.path = dir.file("book.epub");
    ASSERT_EQ(export_epub(args), std::nullopt);
    expect_golden_book(book, args.path);
}

// The cover then comes already converted (ExportArgs::cover_bytes) and must make the same book.
TEST_P(EpubGoldenBook, WritesTheSameBookFromTheCallsText) {
    const GoldenBook& book = GetParam();
    TempDir dir;
    // fast_export_args answers no value when the text cannot be parsed.
    std::optional<ExportArgs> args = fast_export_args(call_text(book.args, dir.file("book.epub")));
    ASSERT_TRUE(args);
    // A book with a cover must arrive with cover_bytes set, and a book without one with none.
    EXPECT_EQ(args->cover_bytes.has_value(), !book.cover.empty());
    ASSERT_EQ(export_epub(std::move(*args)), std::nullopt);
    expect_golden_book(book, dir.file("book.epub"));
}

// The book name becomes the test name, so names must stay unique and valid gtest identifiers
// (letters, digits, underscores).
INSTANTIATE_TEST_SUITE_P(Books, EpubGoldenBook, ::testing::ValuesIn(golden_books()),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace tw::testing
