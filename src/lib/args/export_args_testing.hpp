#pragma once

// For the tests and the fuzz target of the fast decoder: the exact way from a call's text to its
// record, and how two records differ.

#include <cstring>
#include <string>
#include <utility>

#include "cover_bytes.hpp"
#include "decode.hpp"

namespace tw::args_testing {

// What the router does with a call text that the fast decoder declined.
inline Result<ExportArgs> exact_export_args(const std::string& call_text) {
    Json call = Json::parse(call_text, nullptr, false);
    if (call.is_discarded())
        return Result<ExportArgs>::failure("<not JSON>");
    const auto args = call.is_object() ? call.find("args") : call.end();
    if (!call.is_object() || args == call.end())
        return Result<ExportArgs>::failure("<no args>");
    return deserialize_export_args(std::move(*args));
}

// The first difference between two JSON values, "" when there is none. Number types and a
// double's bits count, which nlohmann's == ignores (1, 1u and 1.0 are equal to it, so are 0.0 and
// -0.0).
inline std::string json_difference(const Json& a, const Json& b, const std::string& where = "$") {
    const auto shown = [](const Json& v) {
        return std::string(v.type_name()) + " " +
               v.dump(-1, ' ', false, Json::error_handler_t::replace);
    };
    if (a.type() != b.type())
        return where + ": " + shown(a) + " against " + shown(b);
    switch (a.type()) {
    case Json::value_t::object: {
        const auto& x = a.get_ref<const Json::object_t&>();
        const auto& y = b.get_ref<const Json::object_t&>();
        if (x.size() != y.size())
            return where + ": " + std::to_string(x.size()) + " members against " +
                   std::to_string(y.size());
        for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) {
            if (i->first != j->first)
                return where + ": key " + i->first + " against " + j->first;
            if (auto d = json_difference(i->second, j->second, where + "." + i->first); !d.empty())
                return d;
        }
        return "";
    }
    case Json::value_t::array: {
        if (a.size() != b.size())
            return where + ": " + std::to_string(a.size()) + " elements against " +
                   std::to_string(b.size());
        for (std::size_t i = 0; i < a.size(); ++i)
            if (auto d = json_difference(a[i], b[i], where + "[" + std::to_string(i) + "]");
                !d.empty())
                return d;
        return "";
    }
    case Json::value_t::number_float: {
        const double x = a.get<double>(), y = b.get<double>();
        return std::memcmp(&x, &y, sizeof x) == 0
                   ? ""
                   : where + ": " + shown(a) + " against " + shown(b);
    }
    default:
        return a == b ? "" : where + ": " + shown(a) + " against " + shown(b);
    }
}

inline std::string item_difference(const BookItem& a, const BookItem& b, const std::string& where) {
    if (a.title != b.title)
        return where + ".title";
    if (a.content != b.content)
        return where + ".content";
    if (a.suppress_heading != b.suppress_heading)
        return where + ".suppressHeading";
    return "";
}

inline std::string list_difference(const std::vector<BookItem>& a, const std::vector<BookItem>& b,
                                   const std::string& where) {
    if (a.size() != b.size())
        return where + ": " + std::to_string(a.size()) + " items against " +
               std::to_string(b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        if (auto d = item_difference(a[i], b[i], where + "[" + std::to_string(i) + "]"); !d.empty())
            return d;
    return "";
}

// The fast decoder's record against the exact decoder's, "" when they agree: the same texts, items
// and settings, except that when the fast one converted the cover's bytes, its settings hold an
// empty array where the exact ones hold the numbers, and its bytes are what bytes_from_json_numbers
// makes of those numbers.
inline std::string export_args_difference(const ExportArgs& fast, const ExportArgs& exact) {
    if (fast.title != exact.title)
        return "title";
    if (fast.author != exact.author)
        return "author";
    if (fast.path != exact.path)
        return "path";
    if (auto d = list_difference(fast.structure.front, exact.structure.front, "front"); !d.empty())
        return d;
    if (auto d = list_difference(fast.structure.body, exact.structure.body, "body"); !d.empty())
        return d;
    if (auto d = list_difference(fast.structure.back, exact.structure.back, "back"); !d.empty())
        return d;
    if (exact.cover_bytes)
        return "the exact decoder converted the cover's bytes";
    if (!fast.cover_bytes)
        return json_difference(fast.settings, exact.settings, "settings");
    const Json* numbers = nullptr;
    if (exact.settings.is_object() && exact.settings.contains("epub") &&
        exact.settings["epub"].is_object() && exact.settings["epub"].contains("coverImage") &&
        exact.settings["epub"]["coverImage"].is_object() &&
        exact.settings["epub"]["coverImage"].contains("bytes"))
        numbers = &exact.settings["epub"]["coverImage"]["bytes"];
    if (numbers == nullptr || !numbers->is_array())
        return "cover bytes converted where the settings hold no array of them";
    if (*fast.cover_bytes != bytes_from_json_numbers(*numbers))
        return "cover bytes";
    Json expected = exact.settings;
    expected["epub"]["coverImage"]["bytes"] = Json::array();
    return json_difference(fast.settings, expected, "settings");
}

} // namespace tw::args_testing
