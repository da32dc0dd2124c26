// Times one export of a 100-chapter, 200,000-word book with a 3 MB cover, starting from the JSON
// text the page sends, against plain zlib over the same bytes and against pandoc (when installed).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <zlib.h>

#include "src/lib/args/decode.hpp"
#include "src/lib/args/fast_export_args.hpp"
#include "src/lib/epub/book_pages.hpp"
#include "src/lib/epub/export_epub.hpp"
#include "src/lib/epub/test_support/test_books.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using tw::testing::TempDir;

// One hundred chapters of exactly 2,000 words give the 200,000-word book that the header line of
// the output reports.
constexpr int chapters = 100;
constexpr int words_per_chapter = 2000;
// Size in bytes handed to the cover generator, so the cover weighs 3.00 MB in the printed summary.
constexpr std::size_t cover_size = 3'000'000;
// Five rounds give median() an odd count, so it returns the third of the five sorted times.
constexpr int rounds = 5;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Takes the vector by value so that sorting leaves the caller's timings in round order, then picks
// the element at size/2.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Chapters of paragraphs of words drawn from a small vocabulary, as plain text paragraphs.
std::vector<std::vector<std::string>> make_paragraphs() {
    static const char* vocabulary[] = {
        "the",     "sea",   "keeper", "light", "climbed", "stairs", "night",   "storm",
        "harbour", "boats", "rope",   "lamp",  "oil",     "she",    "counted", "waves",
        "and",     "of",    "a",      "in",    "morning", "tide",   "quiet",   "ledger",
        "wind",    "gulls", "under",  "over",  "breath",  "clock",  "iron",    "salt"};
    // A fixed seed with the linear congruential step below makes every run produce the same text,
    // so timings compare across runs.
    std::uint32_t seed = 2024;
    std::vector<std::vector<std::string>> book(chapters);
    for (auto& chapter : book) {
        int words = 0;
        while (words < words_per_chapter) {
            std::string paragraph;
            // The length is taken from the seed before this paragraph's words are drawn: with the
            // first seed 2024, 2024 % 80 is 24, so the first paragraph has 84 words.
            const int length = 60 + static_cast<int>(seed % 80);
            // The loop also stops at the chapter's word budget, so a chapter's last paragraph can
            // be shorter than 60 words and each chapter holds exactly 2,000.
            for (int w = 0; w < length && words < words_per_chapter; ++w, ++words) {
                seed = seed * 1664525u + 1013904223u;
                if (!paragraph.empty())
                    paragraph += ' ';
                // Uses the upper bits of the state, which vary more than the low ones, modulo the
                // 32 vocabulary words.
                paragraph += vocabulary[(seed >> 16) % std::size(vocabulary)];
            }
            paragraph += '.';
            chapter.push_back(std::move(paragraph));
        }
    }
    return book;
}

// Builds the same JSON text the page sends: a top-level "args" object with title, author, a
// front/body/back structure, the output path and settings carrying the cover.
std::string call_json(const std::vector<std::vector<std::string>>& book,
                      const std::vector<std::uint8_t>& cover, const std::string& path) {
    nlohmann::json body = nlohmann::json::array();
    for (int k = 0; k < chapters; ++k) {
        std::string html;
        // Each paragraph becomes one <p> element, so a chapter's HTML is the paragraphs joined
        // with no separators.
        for (const std::string& paragraph : book[k])
            html += "<p>" + paragraph + "</p>";
        body.push_back({{"title", "Chapter " + std::to_string(k + 1)},
                        {"content", html},
                        {"suppressHeading", false}});
    }
    const nlohmann::json args = {
        {"title", "The Long Tide"},
        {"author", "Mara Quill"},
        {"structure",
         {{"front", nlohmann::json::array()}, {"body", body}, {"back", nlohmann::json::array()}}},
        {"path", path},
        {"settings",
         tw::testing::export_settings(tw::testing::cover_image("cover.jpg", "image/jpeg", cover))}};
    return nlohmann::json{{"args", args}}.dump();
}

// Returns only the compressed size; the output itself is discarded, since only the time matters.
std::size_t deflate_level6(const std::string_view data) {
    z_stream stream{};
    // A negative window size asks zlib for raw deflate with no header or checksum, at level 6 and
    // memory level 8.
    deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // Sizing the output with deflateBound lets one Z_FINISH call compress everything without a
    // loop over partial outputs.
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    const std::size_t size = stream.total_out;
    deflateEnd(&stream);
    return size;
}

} // namespace

int main() {
    TempDir dir;
    const std::string epub_path = dir.file("book.epub");
    const auto book = make_paragraphs();
    const std::vector<std::uint8_t> cover = tw::testing::small_jpeg(cover_size);
    // The JSON text is built once outside the timed rounds, and each round decodes it afresh.
    const std::string text = call_json(book, cover, epub_path);

    // The bytes a plain compressor gets: the same page documents and the cover.
    std::vector<std::string> pages;
    std::size_t page_bytes = 0;
    {
        // Decodes the text once with the exact decoder, only to get the page documents that the
        // zlib baseline compresses.
        const tw::ExportArgs args =
            tw::deserialize_export_args(nlohmann::json::parse(text).at("args")).value();
        for (const tw::BookItem& item : args.structure.body) {
            pages.push_back(
                tw::render_chapter_page(item.title, item.content, item.suppress_heading));
            page_bytes += pages.back().size();
        }
    }
    const std::string_view cover_bytes(reinterpret_cast<const char*>(cover.data()), cover.size());
    std::printf("book: %d chapters, %d words, %.2f MB of pages, %.2f MB cover, %.2f MB of JSON\n",
                chapters, chapters * words_per_chapter, page_bytes / 1e6, cover.size() / 1e6,
                text.size() / 1e6);

    std::vector<double> decode, build, host, zlib;
    for (int round = 0; round < rounds; ++round) {
        // What the router does with the body the transport hands over.
        auto start = Clock::now();
        // The decode is timed separately from the build so that the summary can split the host
        // total into its two parts.
        std::optional<tw::ExportArgs> args = tw::fast_export_args(text);
        decode.push_back(seconds_since(start));
        if (!args) {
            std::fprintf(stderr, "the fast decoder declined the page's call\n");
            return 1;
        }
        start = Clock::now();
        // The record is moved into the export, which is why every round decodes the text again.
        const auto error = tw::export_epub(std::move(*args));
        build.push_back(seconds_since(start));
        if (error) {
            std::fprintf(stderr, "export failed: %s\n", error->c_str());
            return 1;
        }
        // The host time is the decode plus the build of the same round, not a separate
        // measurement.
        host.push_back(decode.back() + build.back());

        // The cover and every page are compressed as separate streams, one deflate call per item.
        start = Clock::now();
        std::size_t compressed = deflate_level6(cover_bytes);
        for (const std::string& page : pages)
            compressed += deflate_level6(page);
        zlib.push_back(seconds_since(start));
        // Summing and testing the sizes gives the compression work a result that the program
        // depends on.
        if (compressed == 0)
            return 1;
    }

    // The way a call takes when the fast decoder declines it (any text but the page's shape).
    std::vector<double> exact_parse, exact_decode;
    for (int round = 0; round < 3; ++round) {
        auto start = Clock::now();
        nlohmann::json value = nlohmann::json::parse(text);
        exact_parse.push_back(seconds_since(start));
        start = Clock::now();
        // The parse and the decode are timed apart to show which half of the exact way costs more.
        const auto args = tw::deserialize_export_args(std::move(value.at("args")));
        exact_decode.push_back(seconds_since(start));
        if (!args)
            return 1;
    }

    // a and b are medians of the per-round totals, not sums of the medians of their parts.
    const double a = median(host);
    const double b = median(zlib);
    std::printf("median of %d rounds:\n", rounds);
    std::printf("  (a) host total     %8.3f s  = JSON text to record %.3f + build and write %.3f\n",
                a, median(decode), median(build));
    std::printf("  (b) zlib level 6   %8.3f s\n", b);
    std::printf("  a/b = %.2f (target <= 1.3); build and write alone / b = %.2f\n", a / b,
                median(build) / b);
    std::printf("  for reference, the exact decoder's way: JSON parse %.3f + decode %.3f s\n",
                median(exact_parse), median(exact_decode));

    // The shell's command -v returns non-zero when pandoc is not on the PATH, and the run then
    // ends successfully without (c).
    if (std::system("command -v pandoc > /dev/null 2>&1") != 0) {
        std::printf("  (c) pandoc not installed: c/a not measured\n");
        return 0;
    }
    // The same chapters as Markdown, with YAML front matter for title and author and one level-one
    // heading per chapter.
    std::string markdown = "---\ntitle: The Long Tide\nauthor: Mara Quill\n---\n\n";
    for (int k = 0; k < chapters; ++k) {
        markdown += "# Chapter " + std::to_string(k + 1) + "\n\n";
        for (const std::string& paragraph : book[k])
            markdown += paragraph + "\n\n";
    }
    tw::testing::write_file(dir.path() / "book.md", markdown);
    tw::testing::write_file(dir.path() / "cover.jpg", std::string(cover_bytes));
    // Running pandoc from the temporary directory lets the relative names book.md and cover.jpg
    // resolve; the measured time includes starting the shell.
    const std::string command = "cd '" + dir.path().string() +
                                "' && pandoc book.md -o pandoc.epub --epub-cover-image=cover.jpg";
    const auto start = Clock::now();
    const int status = std::system(command.c_str());
    const double c = seconds_since(start);
    if (status != 0) {
        std::printf("  (c) pandoc failed with status %d\n", status);
        return 0;
    }
    std::printf("  (c) pandoc         %8.3f s\n", c);
    std::printf("  c/a = %.1f (target >= 20); c / build and write alone = %.1f\n", c / a,
                c / median(build));
    return 0;
}
