#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "src/lib/args/cover_bytes.hpp"

namespace tw {

// The declarations of the style sheet's .chapter-title rule for a chapterHeadingStyle value.
struct HeadingStyle {
    std::string_view name;
    std::string_view declarations;
};
extern const HeadingStyle HEADING_STYLES[4]; // the first one is the default

// The declarations chosen by settings.chapterHeadingStyle: a string compared byte for byte, the
// default for anything else.
std::string_view heading_declarations(const nlohmann::json& settings);

// The book's one-line style sheet around the chosen heading declarations.
std::string stylesheet_for(std::string_view heading_declarations);

// The XHTML page document around one page's fragment.
std::string render_chapter_page(std::string_view title, std::string_view content,
                                bool suppress_heading);

struct CoverChoice {
    std::string entry_name; // "images/cover.png" or "images/cover.jpg"
    std::string media_type;
    std::vector<std::uint8_t> bytes;
};

// The cover of settings.epub.coverImage, or nothing when there is none or it has no bytes.
// decoded_bytes, when given, are the bytes of the array already converted by the argument decoder
// (ExportArgs::cover_bytes) and stand for bytes_from_json_numbers of the array in settings.
std::optional<CoverChoice>
cover_from_settings(const nlohmann::json& settings,
                    std::optional<std::vector<std::uint8_t>> decoded_bytes = std::nullopt);

// "front_", "chapter_" or "back_" with the running number and ".xhtml".
std::string page_file_name(std::string_view prefix, std::int32_t number);

} // namespace tw
