/*
 * Checks exported EPUB books with the epubcheck validator, run as an external Java process. Each
 * check exports a book into a fresh temporary directory and runs the validator with a JSON report
 * file. That report is reduced to a set of fatal, error and warning findings, and the console
 * output is kept only to print when a test fails. Golden books and a realistic book must give no
 * findings, while books without pages or titles must give exactly the listed structural errors.
 */
#include <cstdio>
#include <set>
#include <tuple>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "src/lib/epub/export_epub.hpp"
#include "src/lib/epub/test_support/test_books.hpp"
#include "tests/epubcheck/realistic_book.hpp"

namespace tw::testing {

// The test framework calls this to name a parameter in failure output by its book name instead of
// its raw bytes.
void PrintTo(const GoldenBook& book, std::ostream* out) {
    *out << book.name;
}

namespace {

// One message of epubcheck's JSON report: its id, the file it points at and its text.
using Finding = std::tuple<std::string, std::string, std::string, std::string>;

struct Report {
    std::set<Finding> findings; // fatals, errors and warnings
    std::string raw;
};

// Only the first location's path is kept, empty when a message has none, and other severities are
// dropped. The set makes identical findings count once.
Report epubcheck(const TempDir& dir, const std::string& book) {
    const std::string report_path = dir.file("report.json");
    // One short run per book: the quick JIT tier and the serial collector start much faster.
    const std::string command =
        std::string("'") + TW_JAVA + "' -XX:TieredStopAtLevel=1 -XX:+UseSerialGC -jar '" +
        TW_EPUBCHECK_JAR + "' '" + book + "' --json '" + report_path + "' 2>&1";
    // Standard error is merged into the pipe by 2>&1, so raw holds all the validator printed; the
    // findings come from the JSON file alone.
    std::string console;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            console.append(buffer, got);
        pclose(pipe);
    }
    Report report;
    report.raw = console;
    const nlohmann::json json = nlohmann::json::parse(read_file(report_path));
    for (const nlohmann::json& message : json.at("messages")) {
        const std::string severity = message.at("severity");
        if (severity != "FATAL" && severity != "ERROR" && severity != "WARNING")
            continue;
        std::string where;
        if (!message.at("locations").empty())
            where = message.at("locations")[0].at("path");
        report.findings.insert({severity, message.at("ID"), where, message.at("message")});
    }
    return report;
}

// The export error is an EXPECT, not an ASSERT, so the validator still runs and its report appears
// as well.
Report check_book(ExportArgs args) {
    TempDir dir;
    args.path = dir.file("book.epub");
    const auto error = export_epub(args);
    EXPECT_EQ(error, std::nullopt);
    return epubcheck(dir, args.path);
}

class EpubcheckGoldenBook : public ::testing::TestWithParam<GoldenBook> {};

TEST_P(EpubcheckGoldenBook, PassesWithoutErrorsOrWarnings) {
    const Report report = check_book(GetParam().args);
    EXPECT_THAT(report.findings, ::testing::IsEmpty()) << report.raw;
}

// no_pages is left out because it is meant to fail validation; its expected errors are checked
// separately below.
std::vector<GoldenBook> titled_golden_books() {
    std::vector<GoldenBook> books;
    for (GoldenBook& book : golden_books()) {
        if (book.name != "no_pages")
            books.push_back(std::move(book));
    }
    return books;
}

INSTANTIATE_TEST_SUITE_P(Books, EpubcheckGoldenBook, ::testing::ValuesIn(titled_golden_books()),
                         [](const auto& info) { return info.param.name; });

TEST(Epubcheck, PassesARealisticBookWithoutErrorsOrWarnings) {
    const Report report = check_book(realistic_book(""));
    EXPECT_THAT(report.findings, ::testing::IsEmpty()) << report.raw;
}

// Characters that XML forbids, as a pasted text can bring them, in every text the page sends.
TEST(Epubcheck, PassesABookWhoseTextsHoldCharactersXmlForbids) {
    ExportArgs args = realistic_book("");
    // NUL is built as a std::string because inside a literal it would end the text when the
    // literal becomes a string.
    const std::string nul(1, '\0');
    args.title = "The\x03 Lighthouse" + nul + " Keeper\uFFFE";
    args.author = "Mara\x1f Quill\uFFFF";
    for (auto* list : {&args.structure.front, &args.structure.body, &args.structure.back}) {
        for (BookItem& item : *list) {
            item.title = "\x01" + item.title + "\x0b";
            // The controls go just after the first '>', inside the first element's text; with no
            // '>', find returns npos, npos + 1 wraps to 0, and they go at the start.
            item.content.insert(item.content.find('>') + 1, "\x02\x0c" + nul);
        }
    }
    // A pasted page whose title is nothing but control characters.
    args.structure.body.push_back(page("\x07\x08", "<p>Pasted\x1b text\uFFFF.</p>"));
    const Report report = check_book(args);
    EXPECT_THAT(report.findings, ::testing::IsEmpty()) << report.raw;
}

// The layout writes an empty spine, navigation map and list when nothing has a title; EPUB 2
// requires at least one entry in each, and these are exactly the errors that follows.
const Finding empty_spine{
    "ERROR", "RSC-005", "OEBPS/content.opf",
    "Error while parsing file: element \"spine\" incomplete; missing required "
    "element \"itemref\""};
const Finding empty_nav_map{"ERROR", "RSC-005", "OEBPS/toc.ncx",
                            "Error while parsing file: element \"navMap\" incomplete; missing "
                            "required element \"navPoint\""};
const Finding empty_list{"ERROR", "RSC-005", "OEBPS/nav.xhtml",
                         "Error while parsing file: element \"ol\" incomplete; missing required "
                         "element \"li\""};

// Only the book named no_pages is checked; the loop passes over the others.
TEST(Epubcheck, ReportsTheEmptyListsOfABookWithoutPages) {
    for (const GoldenBook& book : golden_books()) {
        if (book.name != "no_pages")
            continue;
        const Report report = check_book(book.args);
        EXPECT_THAT(report.findings,
                    ::testing::UnorderedElementsAre(empty_spine, empty_nav_map, empty_list))
            << report.raw;
    }
}

TEST(Epubcheck, ReportsTheEmptyNavigationOfABookWithoutTitles) {
    // Two untitled pages, one in the front matter and one in the body, with nothing at the back:
    // the spine has entries, so only the navigation map and the list stay empty.
    ExportArgs args{"Untitled",
                    "Author",
                    {{page("", "<p>a</p>")}, {page("", "<p>b</p>")}, {}},
                    "",
                    export_settings()};
    const Report report = check_book(args);
    EXPECT_THAT(report.findings, ::testing::UnorderedElementsAre(empty_nav_map, empty_list))
        << report.raw;
}

} // namespace
} // namespace tw::testing
