/*
 * Picks the Content-Type for an embedded asset from its name and bytes. asset_content_type first
 * sniffs the content for an HTML start tag or a known binary signature. It falls back to the file
 * extension when sniffing finds nothing, and always for names ending in ".svg". Unknown extensions
 * and names without a dot are served as text/html.
 */
#include "assets.hpp"

#include <array>

namespace tw {

namespace {

// at lets a tag be matched past the start, as the RIFF and ftyp checks need. Content too short for
// the tag never matches.
bool has_prefix(std::string_view content, std::string_view magic, std::size_t at = 0) {
    return content.size() >= at + magic.size() && content.substr(at, magic.size()) == magic;
}

char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// The tags that the web's sniffing rules take as the start of an HTML document.
bool looks_like_html(std::string_view content) {
    static constexpr std::array<std::string_view, 17> tags = {"<!DOCTYPE HTML",
                                                              "<HTML",
                                                              "<HEAD",
                                                              "<SCRIPT",
                                                              "<IFRAME",
                                                              "<H1",
                                                              "<DIV",
                                                              "<FONT",
                                                              "<TABLE",
                                                              "<A",
                                                              "<STYLE",
                                                              "<TITLE",
                                                              "<B",
                                                              "<BODY",
                                                              "<BR",
                                                              "<P",
                                                              "<!--"};
    // Leading tabs, newlines, form feeds, carriage returns and spaces are skipped. Empty or
    // all-whitespace content is not HTML.
    std::size_t start = content.find_first_not_of(std::string_view("\t\n\f\r ", 5));
    if (start == std::string_view::npos)
        return false;
    content.remove_prefix(start);
    for (auto tag : tags) {
        // A tag needs one more character after it, and that character must be a space or '>'. So
        // "<BODY>" does not match "<B" but does match "<BODY"; matching is case-insensitive
        // because only the content is uppercased.
        if (content.size() <= tag.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < tag.size() && same; ++i)
            same = ascii_upper(content[i]) == tag[i];
        char next = content[tag.size()];
        if (same && (next == ' ' || next == '>'))
            return true;
    }
    return false;
}

// Well-known binary signatures; text formats are left to the extension.
std::string_view sniffed_type(std::string_view c) {
    using namespace std::string_view_literals;
    // The sv literal keeps the embedded zero bytes in the length; built from a plain char pointer,
    // the view would stop at the first zero byte.
    if (has_prefix(c, "\x00\x01\x00\x00\x00"sv))
        return "application/font-sfnt";
    if (looks_like_html(c))
        return "text/html";
    struct Signature {
        std::string_view magic;
        std::string_view type;
    };
    // Entries with zero bytes use sv literals for the same reason. The split literals end a hex
    // escape before a following character that is itself a hex digit, such as the "7" or "a",
    // which the escape would otherwise swallow.
    static constexpr Signature signatures[] = {
        {"\x89PNG\r\n\x1A\n"sv, "image/png"},
        {"\xFF\xD8\xFF"sv, "image/jpeg"},
        {"GIF87a"sv, "image/gif"},
        {"GIF89a"sv, "image/gif"},
        {"\x00\x00\x01\x00"sv, "image/vnd.microsoft.icon"},
        {"II*\x00"sv, "image/tiff"},
        {"MM\x00*"sv, "image/tiff"},
        {"%PDF-"sv, "application/pdf"},
        {"PK\x03\x04"sv, "application/zip"},
        {"\x1F\x8B\x08"sv, "application/gzip"},
        {"7z\xBC\xAF\x27\x1C"sv, "application/x-7z-compressed"},
        {"\xFD"
         "7zXZ\x00"sv,
         "application/x-xz"},
        {"\x28\xB5\x2F\xFD"sv, "application/zstd"},
        {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv, "application/x-ole-storage"},
        {"\x00"
         "asm"sv,
         "application/wasm"},
        {"wOFF"sv, "font/woff"},
        {"wOF2"sv, "font/woff2"},
        {"OTTO"sv, "font/otf"},
        {"OggS"sv, "audio/ogg"},
        {"fLaC"sv, "audio/flac"},
        {"ID3"sv, "audio/mpeg"},
        {"\xFF\xFB"sv, "audio/mpeg"},
        {"\xFF\xF3"sv, "audio/mpeg"},
        {"\xFF\xF2"sv, "audio/mpeg"},
        {"\x1A\x45\xDF\xA3"sv, "video/webm"},
    };
    // These containers share their first four bytes, so the form at offset 8 tells WebP, WAV and
    // AVI apart. Any other form matches nothing in the table and falls to the extension.
    if (has_prefix(c, "RIFF") && has_prefix(c, "WEBP", 8))
        return "image/webp";
    if (has_prefix(c, "RIFF") && has_prefix(c, "WAVE", 8))
        return "audio/wav";
    if (has_prefix(c, "RIFF") && has_prefix(c, "AVI ", 8))
        return "video/x-msvideo";
    // With the box type at offset 4 and the brand at 8, two brands are told apart and every other
    // brand is taken as MP4 video.
    if (has_prefix(c, "ftyp", 4)) {
        if (has_prefix(c, "qt  ", 8))
            return "video/quicktime";
        if (has_prefix(c, "M4A ", 8))
            return "audio/mp4";
        return "video/mp4";
    }
    for (const auto& s : signatures)
        if (has_prefix(c, s.magic))
            return s.type;
    // An empty view means no signature matched, and asset_content_type then uses the extension.
    return {};
}

std::string_view type_by_extension(std::string_view name) {
    // The extension is whatever follows the last dot, so "a.min.js" gives "js".
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return "text/html";
    std::string_view ext = name.substr(dot + 1);
    struct Entry {
        std::string_view ext;
        std::string_view type;
    };
    static constexpr Entry table[] = {
        {"css", "text/css"},
        {"less", "text/css"},
        {"sass", "text/css"},
        {"styl", "text/css"},
        {"csv", "text/csv"},
        {"html", "text/html"},
        {"ico", "image/vnd.microsoft.icon"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"json", "application/json"},
        {"jsonld", "application/ld+json"},
        {"mp4", "video/mp4"},
        {"bin", "application/octet-stream"},
        {"rtf", "application/rtf"},
        {"svg", "image/svg+xml"},
        {"txt", "text/plain"},
    };
    // The comparison is exact, so "CSS" or "Js" miss the table and get text/html.
    for (const auto& e : table)
        if (e.ext == ext)
            return e.type;
    return "text/html";
}

} // namespace

std::string asset_content_type(std::string_view name, std::string_view content) {
    // SVG is text and may begin with a comment that sniffs as HTML, so names ending in ".svg" skip
    // sniffing; the check is lower case only.
    auto ends_with_svg = name.size() >= 4 && name.substr(name.size() - 4) == ".svg";
    if (!ends_with_svg) {
        auto sniffed = sniffed_type(content);
        if (!sniffed.empty())
            return std::string(sniffed);
    }
    return std::string(type_by_extension(name));
}

} // namespace tw
