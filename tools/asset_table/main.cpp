// tomeweave-asset-table <dist-folder> <output.cpp>: turns the built front end into the constant
// AssetTable that the program serves its pages from.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <brotli/encode.h>
#include <glib.h>

#include "html_scripts.hpp"

namespace fs = std::filesystem;

namespace {

struct SourceFile {
    std::string key; // "/assets/index-x.js"
    fs::path path;
    std::string bytes;
    std::string stored; // one Brotli stream
};

struct Page {
    std::string key;
    std::vector<std::string> hashes;
};

[[noreturn]] void fail(const std::string& message) {
    std::cerr << "tomeweave-asset-table: " << message << '\n';
    std::exit(1);
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in && !in.eof())
        fail("cannot read " + path.string());
    return std::move(text).str();
}

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::vector<SourceFile> read_folder(const fs::path& dist) {
    std::error_code error;
    if (!fs::is_directory(dist, error))
        fail(dist.string() + " is not a folder (is the front end built?)");
    std::vector<SourceFile> files;
    fs::recursive_directory_iterator it(dist, error), end;
    for (; !error && it != end; it.increment(error)) {
        bool regular = it->is_regular_file(error);
        if (error)
            fail("cannot read " + it->path().string() + ": " + error.message());
        if (!regular)
            continue;
        SourceFile file;
        file.key = "/" + it->path().lexically_relative(dist).generic_string();
        file.path = it->path();
        file.bytes = read_file(it->path());
        files.push_back(std::move(file));
    }
    if (error)
        fail("cannot walk " + dist.string() + ": " + error.message());
    // A stable order keeps the output unchanged, and so unbuilt, while the front end is.
    std::sort(files.begin(), files.end(),
              [](const SourceFile& a, const SourceFile& b) { return a.key < b.key; });
    if (std::none_of(files.begin(), files.end(),
                     [](const SourceFile& f) { return f.key == "/index.html"; }))
        fail("no index.html in " + dist.string() + ": the window would have no page");
    return files;
}

std::string brotli_compress(const SourceFile& file) {
    BrotliEncoderMode mode = ends_with(file.key, ".ttf") || ends_with(file.key, ".woff")
                                 ? BROTLI_MODE_FONT
                                 : BROTLI_MODE_GENERIC;
    std::size_t size = BrotliEncoderMaxCompressedSize(file.bytes.size());
    if (size == 0)
        fail(file.path.string() + " is too large to compress");
    std::string out(size, '\0');
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_MAX_WINDOW_BITS, mode, file.bytes.size(),
                               reinterpret_cast<const std::uint8_t*>(file.bytes.data()), &size,
                               reinterpret_cast<std::uint8_t*>(out.data())))
        fail("cannot compress " + file.path.string());
    out.resize(size);
    return out;
}

// The largest files take seconds at the best quality, so they are compressed side by side.
void compress_all(std::vector<SourceFile>& files) {
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next++) < files.size();)
            files[i].stored = brotli_compress(files[i]);
    };
    unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < count; ++t)
        threads.emplace_back(work);
    work();
    for (auto& t : threads)
        t.join();
}

std::string hash_source(std::string_view bytes) {
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(bytes.data()),
                      static_cast<gssize>(bytes.size()));
    guint8 digest[32];
    gsize length = sizeof digest;
    g_checksum_get_digest(checksum, digest, &length);
    g_checksum_free(checksum);
    gchar* base64 = g_base64_encode(digest, length);
    std::string source = std::string("'sha256-") + base64 + "'";
    g_free(base64);
    return source;
}

std::string folded(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

std::vector<std::string> global_script_hashes(const std::vector<SourceFile>& files) {
    std::vector<const SourceFile*> scripts;
    for (const auto& f : files)
        if (ends_with(f.key, ".js"))
            scripts.push_back(&f);
    // Keys that differ only in case still get one fixed order.
    std::sort(scripts.begin(), scripts.end(), [](const SourceFile* a, const SourceFile* b) {
        return std::pair(folded(a->key), a->key) < std::pair(folded(b->key), b->key);
    });
    std::vector<std::string> hashes;
    for (const auto* f : scripts)
        hashes.push_back(hash_source(f->bytes));
    return hashes;
}

std::vector<Page> page_script_hashes(const std::vector<SourceFile>& files) {
    std::vector<Page> pages;
    for (const auto& f : files) {
        if (!ends_with(f.key, ".html"))
            continue;
        Page page{f.key, {}};
        for (auto script : tw::asset_table::inline_scripts(f.bytes))
            page.hashes.push_back(hash_source(script));
        if (!page.hashes.empty())
            pages.push_back(std::move(page));
    }
    return pages;
}

// Octal escapes never swallow a following digit, and clang reads long literals much faster than
// one integer token per byte.
void append_literal(std::string& out, std::string_view bytes, bool wrap) {
    out += '"';
    std::size_t column = 0;
    for (char ch : bytes) {
        if (wrap && column >= 100) {
            out += "\"\n    \"";
            column = 0;
        }
        auto b = static_cast<unsigned char>(ch);
        if (b == '?') { // "??" would read as a trigraph to some compilers
            out += "\\?";
            column += 2;
        } else if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
            out += ch;
            column += 1;
        } else {
            out += '\\';
            out += char('0' + (b >> 6));
            out += char('0' + ((b >> 3) & 7));
            out += char('0' + (b & 7));
            column += 4;
        }
    }
    out += '"';
}

std::string generate(const std::vector<SourceFile>& files, const std::vector<std::string>& globals,
                     const std::vector<Page>& pages) {
    std::string out;
    out += "// Generated by tomeweave-asset-table from the built front end. Do not edit.\n";
    out += "#include \"framework/assets.hpp\"\n\nnamespace {\n\n";
    out += "using Kind = tw::CspHashSource::Kind;\n\n";
    for (std::size_t i = 0; i < files.size(); ++i) {
        // One more element than the stream for the literal's terminating zero.
        out += "constexpr std::uint8_t asset_" + std::to_string(i) + "[" +
               std::to_string(files[i].stored.size() + 1) + "] =\n    ";
        append_literal(out, files[i].stored, true);
        out += ";\n\n";
    }
    out += "constexpr tw::AssetEntry assets[] = {\n";
    for (std::size_t i = 0; i < files.size(); ++i) {
        out += "    {";
        append_literal(out, files[i].key, false);
        out += ", {asset_" + std::to_string(i) + ", " + std::to_string(files[i].stored.size()) +
               "}},\n";
    }
    out += "};\n\n";

    auto hash_list = [&](const std::string& name, const std::vector<std::string>& hashes) {
        out += "constexpr tw::CspHashSource " + name + "[] = {\n";
        for (const auto& h : hashes)
            out += "    {Kind::Script, \"" + h + "\"},\n";
        out += "};\n\n";
    };
    if (!globals.empty())
        hash_list("global_script_hashes", globals);
    for (std::size_t i = 0; i < pages.size(); ++i)
        hash_list("page_" + std::to_string(i), pages[i].hashes);
    if (!pages.empty()) {
        out += "constexpr tw::PageHashes page_script_hashes[] = {\n";
        for (std::size_t i = 0; i < pages.size(); ++i) {
            out += "    {";
            append_literal(out, pages[i].key, false);
            out += ", page_" + std::to_string(i) + "},\n";
        }
        out += "};\n\n";
    }

    out += "constexpr tw::AssetTable table{\n    assets,\n";
    out += globals.empty() ? "    {},\n" : "    global_script_hashes,\n";
    out += pages.empty() ? "    {},\n" : "    page_script_hashes,\n";
    out += "};\n\n} // namespace\n\n";
    out += "const tw::AssetTable& tw::embedded_asset_table() { return table; }\n";
    return out;
}

// An unchanged table keeps its file date, so nothing that depends on it is rebuilt.
void write_if_changed(const fs::path& path, const std::string& text) {
    std::error_code error;
    if (fs::exists(path, error) && read_file(path) == text)
        return;
    if (path.has_parent_path())
        fs::create_directories(path.parent_path(), error);
    fs::path temporary = path;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.close();
        if (!out)
            fail("cannot write " + temporary.string());
    }
    fs::rename(temporary, path, error);
    if (error)
        fail("cannot write " + path.string() + ": " + error.message());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: tomeweave-asset-table <dist-folder> <output.cpp>\n";
        return 2;
    }
    auto files = read_folder(argv[1]);
    compress_all(files);
    auto globals = global_script_hashes(files);
    auto pages = page_script_hashes(files);
    write_if_changed(argv[2], generate(files, globals, pages));
    return 0;
}
