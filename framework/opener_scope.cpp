/*
 * Checks a link the opener is asked to open against scope lists whose entries are JSON objects
 * holding a "url" glob matched against the whole link. check_url refuses first for any hidden
 * character, then for any deny match, and admits only on an allow match, so empty lists refuse
 * everything.
 */
#include "opener_scope.hpp"

#include "glob.hpp"

namespace tw {
namespace {

// A bare string, or an object without a string "url", never matches, whether in deny or in allow.
bool entry_matches(const nlohmann::json& entry, std::string_view url) {
    if (!entry.is_object())
        return false;
    auto it = entry.find("url");
    return it != entry.end() && it->is_string() &&
           match_text_glob(it->get_ref<const std::string&>(), url);
}

bool any_matches(const std::vector<nlohmann::json>& entries, std::string_view url) {
    for (const auto& e : entries)
        if (entry_matches(e, url))
            return true;
    return false;
}

} // namespace

bool has_hidden_link_character(std::string_view link) {
    // Reads 0 past the end, so a multi-byte test near the end fails without its own bounds checks.
    auto byte = [&](std::size_t i) {
        return i < link.size() ? static_cast<unsigned char>(link[i]) : 0u;
    };
    for (std::size_t i = 0; i < link.size(); ++i) {
        const unsigned c = byte(i);
        if (c < 0x20 || c == 0x7f)
            return true;
        if (c == 0xc2 && byte(i + 1) >= 0x80 && byte(i + 1) <= 0x9f) // U+0080-U+009F
            return true;
        // Three-byte forms: U+202F (E2 80 AF), just past this range, is let through.
        if (c == 0xe2 && byte(i + 1) == 0x80 && byte(i + 2) >= 0xa8 && byte(i + 2) <= 0xae)
            return true; // U+2028-U+202E
        if (c == 0xe2 && byte(i + 1) == 0x81 && byte(i + 2) >= 0xa6 && byte(i + 2) <= 0xa9)
            return true; // U+2066-U+2069
    }
    return false;
}

Result<std::monostate> check_url(std::string_view url, const std::optional<std::string>& with,
                                 const ScopeLists& lists) {
    // Whatever the scope says, a hidden character could make the handler read another link or
    // another argument, or show the writer another link than the one opened.
    if (!has_hidden_link_character(url) && !any_matches(lists.deny, url) &&
        any_matches(lists.allow, url))
        return std::monostate{};
    std::string text = "Not allowed to open url " + std::string(url);
    if (with)
        text += " with " + *with;
    return Result<std::monostate>::failure(std::move(text));
}

} // namespace tw
