// Runs against the table that the tool made from testdata/dist at build time, and runs the tool
// itself on copies of that folder.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "framework/assets.hpp"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// The folder whose files the embedded table must reproduce, and which the tool runs below copy.
const fs::path dist = fs::path(ASSET_TABLE_TESTDATA) / "dist";

// Reads the whole file as bytes. Binary mode keeps line endings untranslated, which matters for
// the CRLF script compared below.
std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return std::move(text).str();
}

void write(const fs::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Recomputes a CSP hash source in the tool's form: SHA-256 of the bytes, the 32-byte digest in
// standard base64, wrapped as 'sha256-…'. Hashes are derived here independently rather than read
// back from the table.
std::string sha256_source(std::string_view bytes) {
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(bytes.data()),
                      static_cast<gssize>(bytes.size()));
    guint8 digest[32];
    gsize length = sizeof digest;
    g_checksum_get_digest(checksum, digest, &length);
    g_checksum_free(checksum);
    gchar* base64 = g_base64_encode(digest, length);
    std::string source = "'sha256-"s + base64 + "'";
    g_free(base64);
    return source;
}

// Flattens hash entries to their text. Any entry that is not a script hash is recorded as a
// failure without stopping the test.
std::vector<std::string> texts(std::span<const tw::CspHashSource> hashes) {
    std::vector<std::string> out;
    for (const auto& h : hashes) {
        EXPECT_EQ(h.kind, tw::CspHashSource::Kind::Script);
        out.emplace_back(h.text);
    }
    return out;
}

struct Run {
    int exit_status = -1;
    std::string errors;
};

// Runs the tool synchronously with the folder and output as its two arguments, discards stdout and
// captures stderr. If the spawn fails, a failure is recorded and exit_status stays -1; a child
// that did not exit normally also reports -1.
Run run_tool(const fs::path& folder, const fs::path& output) {
    std::string tool = ASSET_TABLE_TOOL, in = folder.string(), out = output.string();
    // g_spawn_sync takes mutable char pointers ending in a null. The strings above own that
    // storage for the whole call.
    char* argv[] = {tool.data(), in.data(), out.data(), nullptr};
    gchar* errors = nullptr;
    gint status = 0;
    GError* error = nullptr;
    Run run;
    if (!g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr, nullptr, nullptr,
                      &errors, &status, &error)) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return run;
    }
    run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.errors = errors ? errors : "";
    g_free(errors);
    return run;
}

// A fresh, uniquely named folder in the system temp directory, removed with all its contents when
// the object goes out of scope.
struct TempFolder {
    TempFolder() {
        gchar* made = g_dir_make_tmp("asset-table-XXXXXX", nullptr);
        path = made;
        g_free(made);
    }
    ~TempFolder() { fs::remove_all(path); }
    fs::path path;
};

// Every regular file under dist must come back under "/" plus its relative path with identical
// bytes, and no extra keys may appear. A failed decompression shows up as the marker string, so it
// fails the comparison instead of throwing.
TEST(AssetTableTool, EmbedsEveryFileUnderItsKey) {
    auto provider = tw::make_asset_provider(tw::embedded_asset_table());
    std::map<std::string, std::string> expected;
    for (const auto& entry : fs::recursive_directory_iterator(dist))
        if (entry.is_regular_file())
            expected["/" + entry.path().lexically_relative(dist).generic_string()] =
                read(entry.path());
    // Checks that the data still holds the non-ASCII name with a space and the zero-byte file, so
    // those cases stay covered.
    ASSERT_TRUE(expected.count("/notes/\xC3\xBC"
                               "ber file.txt"));
    ASSERT_TRUE(expected.count("/empty.txt"));

    std::map<std::string, std::string> served;
    // Keys come from for_each but contents come from get, so decompression is checked and not just
    // the stored stream.
    provider->for_each([&](std::string_view key, std::span<const std::uint8_t>) {
        served[std::string(key)] = provider->get(key).value_or("<not decompressible>");
    });
    EXPECT_EQ(served, expected);
}

// The expected order is A, b, C. Plain byte order would give A, C, b, since capitals sort before
// lower case, so this pins the tool's case-folded sort.
TEST(AssetTableTool, HashesModulesInTheOrderOfTheirPathsIgnoringCase) {
    auto provider = tw::make_asset_provider(tw::embedded_asset_table());
    std::vector<std::string> expected;
    for (auto key : {"/assets/A.js", "/assets/b.js", "/assets/C.js"})
        expected.push_back(sha256_source(provider->get(key).value()));
    // The first hash is also fixed as a literal. A change to both the hashing here and the tool's
    // hashing would otherwise go unnoticed.
    EXPECT_EQ(expected.front(), "'sha256-hNNZJT9mEistZEmndsUKtXL+7VD4mVIvmy8z3M0p8FU='");
    EXPECT_EQ(texts(tw::embedded_asset_table().global_script_hashes), expected);
}

TEST(AssetTableTool, HashesInlineScriptsOverTheirExactText) {
    const auto& table = tw::embedded_asset_table();
    std::map<std::string, std::vector<std::string>> pages;
    for (const auto& page : table.page_script_hashes)
        pages[std::string(page.key)] = texts(page.hashes);

    // Neither the title's text, the comment nor the attribute value holds a script element.
    std::map<std::string, std::vector<std::string>> expected = {
        {"/index.html", {sha256_source("\n      window.started = \"<b>\" + 'it\\'s';\n    ")}},
        {"/sub/page.html",
         {sha256_source("upper()"), sha256_source("gt()"), sha256_source("\r\n\tcrlf();\r\n")}},
    };
    // Only pages that hold inline scripts appear, and converting to a map ignores the table's page
    // order.
    EXPECT_EQ(pages, expected);

    auto provider = tw::make_asset_provider(table);
    // The path "/sub/page" has no extension, yet its policy carries page.html's hashes. The second
    // header must be the given policy, then the global hashes, then the page's own hashes, each
    // after one space.
    auto page = tw::serve_asset(*provider, "tomeweave://localhost/sub/page",
                                "tomeweave://localhost", "script-src 'self'");
    ASSERT_EQ(page.headers.size(), 2u);
    std::string policy = "script-src 'self'";
    for (const auto& h : texts(table.global_script_hashes))
        policy += " " + h;
    for (const auto& h : expected["/sub/page.html"])
        policy += " " + h;
    EXPECT_EQ(page.headers[1].value, policy);
}

// The first run creates the table and its missing generated folder, and the table's date is then
// set a day back. A rerun on unchanged input must keep both its content and its date. A changed
// script must rewrite the table without leaving the .tmp file behind.
TEST(AssetTableTool, RewritesTheOutputOnlyWhenItChanges) {
    TempFolder temp;
    fs::copy(dist, temp.path / "dist", fs::copy_options::recursive);
    auto output = temp.path / "generated" / "table.cpp";

    ASSERT_EQ(run_tool(temp.path / "dist", output).exit_status, 0);
    std::string first = read(output);
    auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(24);
    fs::last_write_time(output, old_time);

    ASSERT_EQ(run_tool(temp.path / "dist", output).exit_status, 0);
    EXPECT_EQ(fs::last_write_time(output), old_time);
    EXPECT_EQ(read(output), first);

    write(temp.path / "dist" / "assets" / "A.js", "export const a = 2;\n");
    ASSERT_EQ(run_tool(temp.path / "dist", output).exit_status, 0);
    EXPECT_NE(read(output), first);
    EXPECT_FALSE(fs::exists(output.string() + ".tmp"));
}

// A folder with files but no index.html and a path that does not exist must each fail with a
// nonzero status and the matching message. Neither may create the output.
TEST(AssetTableTool, RefusesAFolderWithoutThePage) {
    TempFolder temp;
    fs::create_directories(temp.path / "dist" / "assets");
    write(temp.path / "dist" / "assets" / "a.js", "1");
    auto output = temp.path / "table.cpp";

    auto without_page = run_tool(temp.path / "dist", output);
    EXPECT_NE(without_page.exit_status, 0);
    EXPECT_NE(without_page.errors.find("no index.html"), std::string::npos) << without_page.errors;

    auto missing = run_tool(temp.path / "missing", output);
    EXPECT_NE(missing.exit_status, 0);
    EXPECT_NE(missing.errors.find("is not a folder"), std::string::npos) << missing.errors;
    EXPECT_FALSE(fs::exists(output));
}

} // namespace
