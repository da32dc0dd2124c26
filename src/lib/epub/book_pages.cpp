/*
 * Builds the per-page pieces of an EPUB: the chapter heading rule chosen from settings, the style
 * sheet around it, each XHTML page document, the cover taken from settings.epub.coverImage, and
 * page file names. heading_declarations feeds stylesheet_for; the other functions stand alone.
 * Settings are read as untyped JSON through member, so a wrong type at any level falls back to a
 * default or yields nothing instead of throwing.
 */
#include "src/lib/epub/book_pages.hpp"

#include "src/lib/epub/xml_text.hpp"

namespace tw {

const HeadingStyle HEADING_STYLES[4] = {
    {"centered-large",
     "font-size: 2em; text-align: center; margin: 0 0 1.5em 0; font-weight: 700;"},
    {"left-large", "font-size: 2em; text-align: left; margin: 0 0 1.5em 0; font-weight: 700;"},
    {"centered-small",
     "font-size: 1.35em; text-align: center; margin: 0 0 1.1em 0; font-weight: 700;"},
    {"minimal", "font-size: 1em; text-align: left; margin: 0 0 1em 0; font-weight: 700;"},
};

namespace {

// A lookup by exact key that treats every value but an object as having no keys.
const nlohmann::json* member(const nlohmann::json& value, const char* key) {
    if (!value.is_object())
        return nullptr;
    const auto found = value.find(key);
    return found == value.end() ? nullptr : &*found;
}

} // namespace

std::string_view heading_declarations(const nlohmann::json& settings) {
    const nlohmann::json* style = member(settings, "chapterHeadingStyle");
    // A non-string value, or a string that matches no name exactly (case included), falls through
    // to the first entry.
    if (style != nullptr && style->is_string()) {
        const std::string& name = style->get_ref<const std::string&>();
        for (const HeadingStyle& candidate : HEADING_STYLES) {
            if (candidate.name == name)
                return candidate.declarations;
        }
    }
    return HEADING_STYLES[0].declarations;
}

std::string stylesheet_for(std::string_view heading_declarations) {
    std::string css = "body { font-family: serif; margin: 1em; } .chapter-title { ";
    css += heading_declarations;
    css += " } .title-page h1 { text-align: center; } .title-page p { text-align: center; } hr { "
           "border: 0; border-top: 1px solid #777; margin: 1.25em 0; }";
    return css;
}

std::string render_chapter_page(std::string_view title, std::string_view content,
                                bool suppress_heading) {
    constexpr std::string_view head = "<?xml version='1.0' encoding='UTF-8'?><html "
                                      "xmlns='http://www.w3.org/1999/xhtml'><head><title>";
    constexpr std::string_view after_title = "</title><link rel='stylesheet' type='text/css' "
                                             "href='stylesheet.css'/></head><body>";
    constexpr std::string_view heading_open = "<h1 class='chapter-title'>";
    constexpr std::string_view heading_close = "</h1>";
    constexpr std::string_view tail = "</body></html>";

    const std::string escaped_title = escape_xml_text(title);
    std::string page;
    // Room for every fixed piece plus the escaped title twice, once in <title> and once in the
    // heading; with suppress_heading the second share simply goes unused.
    page.reserve(head.size() + after_title.size() + heading_open.size() + heading_close.size() +
                 tail.size() + 2 * escaped_title.size() + content.size());
    page += head;
    page += escaped_title;
    page += after_title;
    if (!suppress_heading) {
        page += heading_open;
        page += escaped_title;
        page += heading_close;
    }
    // The content is appended as given, with no escaping, unlike the title.
    page += content;
    page += tail;
    return page;
}

std::optional<CoverChoice>
cover_from_settings(const nlohmann::json& settings,
                    std::optional<std::vector<std::uint8_t>> decoded_bytes) {
    const nlohmann::json* epub = member(settings, "epub");
    const nlohmann::json* cover = epub == nullptr ? nullptr : member(*epub, "coverImage");
    if (cover == nullptr || cover->is_null())
        return std::nullopt;
    const nlohmann::json* mime = member(*cover, "mimeType");
    // A missing or non-string mimeType becomes image/jpeg; an empty string is kept as it is.
    std::string media_type =
        mime != nullptr && mime->is_string() ? mime->get<std::string>() : "image/jpeg";
    const nlohmann::json* bytes = member(*cover, "bytes");
    // The array must be present even when decoded_bytes is given, because this check runs before
    // the decoded bytes are looked at.
    if (bytes == nullptr || !bytes->is_array())
        return std::nullopt;
    std::vector<std::uint8_t> data =
        decoded_bytes ? std::move(*decoded_bytes) : bytes_from_json_numbers(*bytes);
    // An empty array, an array with no element that bytes_from_json_numbers accepts, or an empty
    // decoded vector all mean no cover.
    if (data.empty())
        return std::nullopt;
    // Only the exact lower-case image/png picks the .png name; image/PNG or an empty type gets
    // .jpg while media_type keeps the given text.
    std::string entry_name = media_type == "image/png" ? "images/cover.png" : "images/cover.jpg";
    return CoverChoice{std::move(entry_name), std::move(media_type), std::move(data)};
}

// For example "chapter_" and 3 give "chapter_3.xhtml"; a negative number keeps its minus sign.
std::string page_file_name(std::string_view prefix, std::int32_t number) {
    std::string name(prefix);
    name += std::to_string(number);
    name += ".xhtml";
    return name;
}

} // namespace tw
