/*
 * Looks up request headers by name, comparing ASCII letters without case, so "content-type" finds
 * "Content-Type", while every other byte must match exactly.
 */
#include "http_message.hpp"

#include <algorithm>

namespace tw {

namespace {
bool iequals(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}
} // namespace

std::optional<std::string> HttpRequest::header(std::string_view name) const {
    for (const auto& h : headers)
        if (iequals(h.name, name))
            return h.value;
    return std::nullopt;
}

} // namespace tw
