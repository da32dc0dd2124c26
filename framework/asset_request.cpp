/*
 * Turns a request URI into an asset name and a lookup key. asset_request cuts off the query and
 * fragment and keeps the path only when the URI starts, ignoring case, with the page origin
 * followed by '/' or by nothing. It strips one trailing '/', percent-decodes, and replaces invalid
 * UTF-8 with U+FFFD. An empty result names index.html; otherwise one leading '/' is removed.
 * asset_key then splits that name on both kinds of slash and drops empty and "." segments, while
 * ".." stays as it is.
 */
#include "assets.hpp"

#include "ascii_text.hpp"

namespace tw {

namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// A "%" that is not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Two characters must follow the '%', so a "%4" at the end stays literal; a decoded byte
        // may be '/', '\' or NUL and is then treated like any other character.
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hex_value(text[i + 1]);
            int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += char(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Each maximal part of an invalid sequence becomes one U+FFFD, as browsers decode.
std::string valid_utf8(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    std::size_t i = 0;
    while (i < in.size()) {
        auto lead = static_cast<unsigned char>(in[i]);
        if (lead < 0x80) {
            out += in[i++];
            continue;
        }
        int need = 0;
        // These bounds apply only to the first continuation byte; after it they reset to 80–BF.
        unsigned char lower = 0x80, upper = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 2;
            if (lead == 0xE0)
                lower = 0xA0;
            if (lead == 0xED)
                upper = 0x9F; // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 3;
            if (lead == 0xF0)
                lower = 0x90;
            if (lead == 0xF4)
                upper = 0x8F; // nothing above U+10FFFF
        } else {
            out += replacement_character;
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        int have = 0;
        while (have < need && j < in.size()) {
            auto c = static_cast<unsigned char>(in[j]);
            if (c < lower || c > upper)
                break;
            lower = 0x80;
            upper = 0xBF;
            ++j;
            ++have;
        }
        // On a short or out-of-range sequence, the valid prefix becomes one U+FFFD and the byte
        // that stopped it is read again as a lead. For example, E2 82 'x' gives U+FFFD and then
        // 'x'.
        if (have == need)
            out.append(in.substr(i, j - i));
        else
            out += replacement_character;
        i = j;
    }
    return out;
}

} // namespace

std::string asset_key(std::string_view name) {
    std::string key;
    std::size_t start = 0;
    // <= size lets the segment after the last separator be seen, so "a/" yields "/a".
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = name.size();
        std::string_view segment = name.substr(start, end - start);
        if (!segment.empty() && segment != ".") {
            key += '/';
            key += segment;
        }
        start = end + 1;
    }
    // A name with no kept segment, such as "" or "./", maps to "/".
    return key.empty() ? "/" : key;
}

AssetRequest asset_request(std::string_view uri, std::string_view page_origin) {
    uri = uri.substr(0, uri.find_first_of("?#"));
    // The origin may be given with or without a final '/' and matches the same URIs either way.
    if (!page_origin.empty() && page_origin.back() == '/')
        page_origin.remove_suffix(1);

    // Only a path under our own origin names an asset; "tomeweave://localhost.evil/" is another
    // host.
    std::string_view path;
    if (starts_with_ignoring_case(uri, page_origin) &&
        (uri.size() == page_origin.size() || uri[page_origin.size()] == '/'))
        path = uri.substr(page_origin.size());
    // Only one trailing '/' goes, and it goes before decoding; a final "%2F" stays and decodes to
    // '/'.
    if (!path.empty() && path.back() == '/')
        path.remove_suffix(1);

    std::string decoded = valid_utf8(percent_decode(path));
    AssetRequest request;
    if (decoded.empty())
        request.name = "index.html";
    else if (decoded.front() == '/')
        request.name = decoded.substr(1);
    else
        request.name = std::move(decoded);
    request.key = asset_key(request.name);
    return request;
}

} // namespace tw
