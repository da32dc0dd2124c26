#include "opener_scope.hpp"

#include "ascii_text.hpp"
#include "glob.hpp"

namespace tw {
namespace {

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

Result<std::monostate> check_url(std::string_view url, const std::optional<std::string>& with,
                                 const ScopeLists& lists) {
    // Whatever the scope says, a control character could make the handler read another link or
    // another argument.
    if (!has_control_character(url) && !any_matches(lists.deny, url) &&
        any_matches(lists.allow, url))
        return std::monostate{};
    std::string text = "Not allowed to open url " + std::string(url);
    if (with)
        text += " with " + *with;
    return Result<std::monostate>::failure(std::move(text));
}

} // namespace tw
