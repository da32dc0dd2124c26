/*
 * Checks the asset path with gtest: URI parsing into names and keys, the provider's decoding and
 * hash order, serve_asset's lookup order and headers, policy rewriting and content-type choice.
 * Fixture compresses small strings into a table of the generated shape. Three of its entries must
 * fail to decode: raw bytes, a stream cut in half, and a stream with one byte appended. Most tests
 * run a table of cases in a loop and label each check with its input, so a failure names its case.
 */
#include "assets.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

namespace tw {
namespace {

using namespace std::string_literals;

constexpr std::string_view origin = "tomeweave://localhost";

// The program's configured policy, kept here as its own copy so that a change there shows.
constexpr std::string_view configured_policy =
    "default-src 'self' asset: data: blob: filesystem: ws: http: https:; script-src 'self' "
    "'unsafe-inline' 'unsafe-eval' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; img-src "
    "'self' asset: data: blob: filesystem: http: https:; font-src 'self' asset: data: blob:; "
    "connect-src 'self' ws: http: https: asset: data: blob:; worker-src 'self' blob:;";

// EXPECT_TRUE records a failed compression and carries on, so a broken fixture shows up as a
// failed test.
std::vector<std::uint8_t> compress(std::string_view text) {
    std::size_t size = BrotliEncoderMaxCompressedSize(text.size());
    std::vector<std::uint8_t> out(size);
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                      reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                                      out.data()));
    out.resize(size);
    return out;
}

const std::string index_page =
    "<!DOCTYPE html>\n<html><head><script>boot()</script></head><body></body></html>\n";
const std::string guide_page = "<html><body>guide</body></html>\n";
const std::string docs_page = "<html>docs</html>\n";
const std::string corrupt_fallback_page = "<html>the page beside a damaged entry</html>\n";
const std::string entry_module = "export const x = 1;\n";
const std::string style_sheet = "body{color:red}\n";
// The s suffix keeps the leading NUL bytes, which a plain C string would cut off.
const std::string font = "\x00\x01\x00\x00\x00glyphs"s;
// It would sniff as HTML: the name alone must decide.
const std::string icon = "<!-- icon -->\n<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>\n";
// Long enough that halving its compressed stream in the fixture cuts the stream well before its
// end.
const std::string long_script(100000, 'x');

constexpr CspHashSource global_hashes[] = {{CspHashSource::Kind::Script, "'sha256-global1'"},
                                           {CspHashSource::Kind::Script, "'sha256-global2'"}};
constexpr CspHashSource index_hashes[] = {{CspHashSource::Kind::Script, "'sha256-page'"}};
constexpr CspHashSource docs_hashes[] = {{CspHashSource::Kind::Style, "'sha256-docstyle'"}};
// Only two pages carry hashes, and /docs/index.html carries only a style hash, so its script-src
// gets just the global ones.
constexpr PageHashes page_hashes[] = {{"/index.html", index_hashes},
                                      {"/docs/index.html", docs_hashes}};

// A small table in the generated form, with three entries that must not decompress.
struct Fixture {
    // Passing false leaves out /index.html, so the last lookup step also fails.
    explicit Fixture(bool with_index = true) {
        if (with_index)
            add("/index.html", compress(index_page));
        add("/guide.html", compress(guide_page));
        add("/docs/index.html", compress(docs_page));
        add("/assets/index-x.js", compress(entry_module));
        add("/assets/index-y.css", compress(style_sheet));
        add("/fonts/Lato-Bold.ttf", compress(font));
        add("/tomeweave.svg", compress(icon));
        add("/corrupt", {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x12, 0x34});
        add("/corrupt.html", compress(corrupt_fallback_page));
        auto truncated = compress(long_script);
        truncated.resize(truncated.size() / 2);
        add("/truncated.js", truncated);
        auto trailing = compress(entry_module);
        trailing.push_back(0x00);
        add("/trailing.js", trailing);
        // Entries pair keys[i] with streams[i] after every add, so the table lists them in
        // insertion order, which the for_each test compares with keys.
        for (std::size_t i = 0; i < keys.size(); ++i)
            entries.push_back({keys[i], streams[i]});
        // The provider copies table, whose spans still point into this Fixture's vectors.
        table = AssetTable{entries, global_hashes, page_hashes};
        provider = make_asset_provider(table);
    }
    void add(std::string_view key, std::vector<std::uint8_t> stream) {
        keys.push_back(key);
        streams.push_back(std::move(stream));
    }

    std::vector<std::string_view> keys;
    std::vector<std::vector<std::uint8_t>> streams;
    std::vector<AssetEntry> entries;
    AssetTable table;
    std::unique_ptr<AssetProvider> provider;
};

// Returns the first header whose name matches exactly, including case, or nothing.
std::optional<std::string> header(const HttpResponse& r, std::string_view name) {
    for (const auto& h : r.headers)
        if (h.name == name)
            return h.value;
    return std::nullopt;
}

TEST(AssetRequest, TurnsUrlsIntoNamesAndKeys) {
    struct Case {
        std::string uri;
        std::string name;
        std::string key;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    // Each row is a URI, the expected name and the expected key. The query and fragment are cut
    // before matching, so "#/x.js" or "?/x.js" after the origin leaves an empty path and
    // index.html. A doubled trailing slash loses only one '/', so the name is "notes/" but the key
    // is "/notes". ".." survives in both name and key. Anything not under the origin, including a
    // longer host name, yields index.html.
    const Case cases[] = {
        {"tomeweave://localhost", "index.html", "/index.html"},
        {"tomeweave://localhost/", "index.html", "/index.html"},
        {"tomeweave://localhost/index.html?v=1#top", "index.html", "/index.html"},
        {"tomeweave://localhost#/x.js?y", "index.html", "/index.html"},
        {"tomeweave://localhost?/x.js", "index.html", "/index.html"},
        {"tomeweave://localhost/assets/", "assets", "/assets"},
        {"tomeweave://localhost/notes//", "notes/", "/notes"},
        {"tomeweave://localhost//", "", "/"},
        {"tomeweave://localhost/fonts/Lato%2DBold.ttf", "fonts/Lato-Bold.ttf",
         "/fonts/Lato-Bold.ttf"},
        {"tomeweave://localhost/assets//index-x.js", "assets//index-x.js", "/assets/index-x.js"},
        {"tomeweave://localhost/a\\b/./c", "a\\b/./c", "/a/b/c"},
        {"tomeweave://localhost/a%2Fb%5Cc", "a/b\\c", "/a/b/c"},
        {"tomeweave://localhost/a/../index.html", "a/../index.html", "/a/../index.html"},
        {"tomeweave://localhost/%2e%2e/secret", "../secret", "/../secret"},
        {"tomeweave://localhost/caf%C3%A9", "caf\xC3\xA9", "/caf\xC3\xA9"},
        {"tomeweave://localhost/%FF.js", fffd + ".js", "/" + fffd + ".js"},
        {"tomeweave://localhost/\xFE\xFF", fffd + fffd, "/" + fffd + fffd},
        // A cut-short sequence is one replacement; surrogates and overlong forms are not UTF-8.
        {"tomeweave://localhost/%E2%82x", fffd + "x", "/" + fffd + "x"},
        {"tomeweave://localhost/%ED%A0%80", fffd + fffd + fffd, "/" + fffd + fffd + fffd},
        {"tomeweave://localhost/%C0%AF", fffd + fffd, "/" + fffd + fffd},
        {"tomeweave://localhost/%F4%90%80%80", fffd + fffd + fffd + fffd,
         "/" + fffd + fffd + fffd + fffd},
        {"tomeweave://localhost/100%", "100%", "/100%"},
        {"tomeweave://localhost/%zz%4", "%zz%4", "/%zz%4"},
        {"tomeweave://localhost/%00", "\0"s, "/\0"s},
        {"TOMEWEAVE://LocalHost/a.js", "a.js", "/a.js"},
        {"https://example.com/assets/index-x.js", "index.html", "/index.html"},
        {"tomeweave://localhost.evil/x.js", "index.html", "/index.html"},
        {"tomeweave://local", "index.html", "/index.html"},
        {"", "index.html", "/index.html"},
        {"not a url", "index.html", "/index.html"},
    };
    for (const auto& c : cases) {
        auto request = asset_request(c.uri, origin);
        EXPECT_EQ(request.name, c.name) << c.uri;
        EXPECT_EQ(request.key, c.key) << c.uri;
    }
    // A trailing '/' on the origin changes nothing.
    EXPECT_EQ(asset_request("tomeweave://localhost/a.js", "tomeweave://localhost/").key, "/a.js");
}

TEST(AssetProvider, GetsOnlyWhatDecompresses) {
    Fixture f;
    EXPECT_EQ(f.provider->get("/index.html"), index_page);
    EXPECT_EQ(f.provider->get("/fonts/Lato-Bold.ttf"), font);
    // "/Index.html" misses because lookup is case-sensitive, and "" matches no key.
    for (auto key : {"/corrupt", "/truncated.js", "/trailing.js", "/missing", "/Index.html", ""})
        EXPECT_EQ(f.provider->get(key), std::nullopt) << key;

    std::vector<std::string_view> seen;
    f.provider->for_each([&](std::string_view key, std::span<const std::uint8_t> stored) {
        seen.push_back(key);
        // for_each hands over the stored span itself, in table order, rather than a copy.
        EXPECT_EQ(stored.data(), f.table.assets[seen.size() - 1].brotli.data());
    });
    EXPECT_EQ(seen, f.keys);
}

TEST(AssetProvider, ListsGlobalHashesThenThePagesOwn) {
    Fixture f;
    auto texts = [](const std::vector<CspHashSource>& hashes) {
        std::vector<std::string_view> out;
        for (const auto& h : hashes)
            out.push_back(h.text);
        return out;
    };
    // Global hashes come first in table order, then the page's own; /guide.html has no page entry
    // and gets only the globals.
    EXPECT_EQ(
        texts(f.provider->csp_hashes("/index.html")),
        (std::vector<std::string_view>{"'sha256-global1'", "'sha256-global2'", "'sha256-page'"}));
    EXPECT_EQ(texts(f.provider->csp_hashes("/guide.html")),
              (std::vector<std::string_view>{"'sha256-global1'", "'sha256-global2'"}));
}

TEST(ServeAsset, FollowsTheLookupOrder) {
    struct Case {
        std::string path;
        std::string body;
        std::string type;
        bool policy;
    };
    // Each row is the path after the origin, the expected body and type, and whether a policy
    // header comes back. "/notes" has no file, no notes.html and no notes/index.html, so it ends
    // at /index.html, and "/Index.html" reaches that page through the last step.
    // "/a/../guide.html" keeps its ".." and so misses guide.html. The policy column follows the
    // matched key: a missing .js and damaged entries fall back to HTML and so get a policy.
    // "/corrupt" fails to decode, and its next candidate, "/corrupt.html", answers.
    const Case cases[] = {
        {"", index_page, "text/html", true},
        {"/", index_page, "text/html", true},
        {"/index.html?x=1#frag", index_page, "text/html", true},
        {"/assets/", index_page, "text/html", true},
        {"/notes", index_page, "text/html", true},
        {"/Index.html", index_page, "text/html", true},
        {"/guide", guide_page, "text/html", true},
        {"/docs", docs_page, "text/html", true},
        {"/docs/", docs_page, "text/html", true},
        {"/a/../guide.html", index_page, "text/html", true},
        {"/fonts/Lato%2DBold.ttf", font, "application/font-sfnt", false},
        {"/assets//index-x.js", entry_module, "text/javascript", false},
        {"/assets\\index-x.js", entry_module, "text/javascript", false},
        {"/assets/index-y.css", style_sheet, "text/css", false},
        {"/tomeweave.svg", icon, "image/svg+xml", false},
        // A module the table lacks must not load as a script.
        {"/assets/missing-z.js", index_page, "text/html", true},
        // Damaged entries fall through to the next step.
        {"/corrupt", corrupt_fallback_page, "text/html", true},
        {"/truncated.js", index_page, "text/html", true},
        {"/trailing.js", index_page, "text/html", true},
        {"/" + std::string(1 << 20, 'a'), index_page, "text/html", true},
        {"/%" + std::string(10000, '%') + "\xFF%C3", index_page, "text/html", true},
    };
    Fixture f;
    for (const auto& c : cases) {
        // The URI is the origin plus the path, so every case passes the origin check.
        auto r = serve_asset(*f.provider, std::string(origin) + c.path, origin, configured_policy);
        // Labels are cut to 60 characters because two paths are very long.
        auto label = c.path.substr(0, 60);
        EXPECT_EQ(r.status, 200) << label;
        EXPECT_EQ(r.body, c.body) << label;
        EXPECT_EQ(r.content_type, c.type) << label;
        EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), std::string(origin)) << label;
        EXPECT_EQ(header(r, "Content-Security-Policy").has_value(), c.policy) << label;
    }
}

TEST(ServeAsset, AnswersWithAnErrorWhenEvenThePageIsMissing) {
    // Without /index.html nothing answers "notes x", so the error comes back; its body shows the
    // decoded name with the query gone.
    Fixture f(false);
    auto r =
        serve_asset(*f.provider, "tomeweave://localhost/notes%20x?y", origin, configured_policy);
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.content_type, "text/plain");
    EXPECT_EQ(r.body, "asset not found: notes x");
    EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), std::string(origin));
    EXPECT_FALSE(header(r, "Content-Security-Policy"));
}

TEST(ServeAsset, ExtendsThePolicyOfPagesOnly) {
    Fixture f;
    // The length check makes any edit to the copied policy fail here, before the comparison below.
    ASSERT_EQ(configured_policy.size(), 346u);

    // The configured text, script-src followed by the hashes, without the final ";".
    std::string expected(configured_policy.substr(0, configured_policy.size() - 1));
    std::string_view last_script_source = "'wasm-unsafe-eval'";
    expected.insert(expected.find(last_script_source) + last_script_source.size(),
                    " 'sha256-global1' 'sha256-global2' 'sha256-page'");
    auto page = serve_asset(*f.provider, "tomeweave://localhost/", origin, configured_policy);
    EXPECT_EQ(header(page, "Content-Security-Policy"), expected);
    EXPECT_EQ(page.body, index_page); // served as stored, no nonce

    auto docs = serve_asset(*f.provider, "tomeweave://localhost/docs", origin, configured_policy);
    auto docs_policy = header(docs, "Content-Security-Policy").value_or("");
    // The docs page has a style hash, so style-src is extended too, while script-src gets only the
    // globals because that page has no script hashes.
    EXPECT_NE(docs_policy.find("; style-src 'self' 'unsafe-inline' 'sha256-docstyle';"),
              std::string::npos)
        << docs_policy;
    EXPECT_NE(docs_policy.find("'wasm-unsafe-eval' 'sha256-global1' 'sha256-global2';"),
              std::string::npos)
        << docs_policy;

    // An empty configured policy means no Content-Security-Policy header, even for pages.
    auto unconfigured = serve_asset(*f.provider, "tomeweave://localhost/", origin, "");
    EXPECT_FALSE(header(unconfigured, "Content-Security-Policy"));
}

TEST(CspWithHashes, AddsSourcesToTheirDirective) {
    using Kind = CspHashSource::Kind;
    struct Case {
        std::string policy;
        std::vector<CspHashSource> hashes;
        std::string expected;
    };
    // The rows show the rewriting rules. Extra spacing and empty directives disappear. A missing
    // directive is appended with 'self' first, and 'self' is added after existing sources when
    // absent. Hashes keep their order and appear once, and a directive with no sources stays as it
    // is. An empty policy with no hashes stays empty.
    const Case cases[] = {
        {"default-src 'self';  img-src   data: ;;", {}, "default-src 'self'; img-src data:"},
        {"default-src 'self'", {{Kind::Script, "h1"}}, "default-src 'self'; script-src 'self' h1"},
        {"script-src 'unsafe-inline'",
         {{Kind::Script, "h1"}},
         "script-src 'unsafe-inline' 'self' h1"},
        {"script-src 'self'; style-src 'self'",
         {{Kind::Script, "s1"}, {Kind::Style, "t1"}, {Kind::Script, "s2"}},
         "script-src 'self' s1 s2; style-src 'self' t1"},
        {"style-src 'unsafe-inline'; script-src 'self' s1",
         {{Kind::Script, "s1"}},
         "style-src 'unsafe-inline'; script-src 'self' s1"},
        {"upgrade-insecure-requests; script-src 'self'",
         {{Kind::Script, "h1"}},
         "upgrade-insecure-requests; script-src 'self' h1"},
        // Browsers read only the first of two directives of one name.
        {"Script-Src 'self'; script-src 'none'",
         {{Kind::Script, "h1"}},
         "Script-Src 'self' h1; script-src 'none'"},
        {"", {{Kind::Style, "t1"}}, "style-src 'self' t1"},
        {"", {}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(csp_with_hashes(c.policy, c.hashes), c.expected) << c.policy;
}

TEST(AssetContentType, SniffsThenFallsBackToTheExtension) {
    struct Case {
        std::string name;
        std::string content;
        std::string type;
    };
    // Each row is a name, content and the expected type. For most names, recognized content wins
    // over the extension, so HTML-looking content in x.js is text/html; the .svg rows show that
    // name deciding whatever the content. "<abbr>", an unclosed "<html" and a leading \v do not
    // count as HTML, while leading space, tab, CR, LF and FF are skipped. Extensions match
    // case-sensitively, so "A.JS" falls back to text/html, as do "a.tar.gz", a name with no
    // extension, and "dir.d/file", whose only dot is in the directory.
    const Case cases[] = {
        {"index.html", "<!doctype html>\n<html>", "text/html"},
        {"notes", " \t\r\n\f<P>hello", "text/html"},
        {"x.js", "<a href=\"#\">", "text/html"},
        {"x.js", "<!-- c -->", "text/html"},
        {"x.js", "<abbr>", "text/javascript"},
        {"x.js", "<html", "text/javascript"},
        {"x.js", "\v<html>", "text/javascript"},
        {"icon.svg", "<!-- c --><svg/>", "image/svg+xml"},
        {"font.svg", "\x00\x01\x00\x00\x00"s, "image/svg+xml"},
        {"font", "\x00\x01\x00\x00\x00"s, "application/font-sfnt"},
        {"font.ttf", "\x00\x01\x00\x00"s, "text/html"},
        {"a.js", "\x89PNG\r\n\x1A\n....", "image/png"},
        {"a", "\xFF\xD8\xFF\xE0", "image/jpeg"},
        {"a", "GIF89a", "image/gif"},
        {"a", "RIFF\x10\x00\x00\x00WEBPVP8 "s, "image/webp"},
        {"a", "%PDF-1.7", "application/pdf"},
        {"a", "PK\x03\x04"s, "application/zip"},
        {"a", "\x1F\x8B\x08\x00"s, "application/gzip"},
        {"a", "wOF2", "font/woff2"},
        {"a", "OggS", "audio/ogg"},
        {"a", "ID3\x04", "audio/mpeg"},
        {"a",
         "\x00\x00\x00\x18"
         "ftypisom"s,
         "video/mp4"},
        {"a",
         "\x00"
         "asm\x01\x00\x00\x00"s,
         "application/wasm"},
        {"a.css", "body{}", "text/css"},
        {"a.less", "", "text/css"},
        {"a.sass", "", "text/css"},
        {"a.styl", "", "text/css"},
        {"a.csv", "a,b", "text/csv"},
        {"a.html", "plain words", "text/html"},
        {"a.ico", "", "image/vnd.microsoft.icon"},
        {"a.js", "export {}", "text/javascript"},
        {"a.mjs", "", "text/javascript"},
        {"a.json", "{}", "application/json"},
        {"a.jsonld", "{}", "application/ld+json"},
        {"a.mp4", "", "video/mp4"},
        {"a.bin", "", "application/octet-stream"},
        {"a.rtf", "", "application/rtf"},
        {"a.svg", "", "image/svg+xml"},
        {"a.txt", "plain words", "text/plain"},
        {"A.JS", "export {}", "text/html"},
        {"a.tar.gz", "", "text/html"},
        {"README", "", "text/html"},
        {"dir.d/file", "", "text/html"},
        {"", "", "text/html"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(asset_content_type(c.name, c.content), c.type) << c.name << " " << c.content;
}

} // namespace
} // namespace tw
