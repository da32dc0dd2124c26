#include "src/lib/newsletter/contact_request.hpp"

#include <cstdint>
#include <cstdio>
#include <map>

#include <nlohmann/json.hpp>

namespace tw {

std::string rfc3339_utc(UtcNanoseconds when) {
    using namespace std::chrono;
    const auto day = floor<days>(when);
    const year_month_day date{day};
    const hh_mm_ss<nanoseconds> time{when - day};

    char text[64];
    int length = std::snprintf(
        text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
        static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
        static_cast<int>(time.seconds().count()));
    const long long ns = time.subseconds().count();
    if (ns == 0) {
        // a whole second: no fraction
    } else if (ns % 1'000'000 == 0) {
        length += std::snprintf(text + length, sizeof text - length, ".%03lld", ns / 1'000'000);
    } else if (ns % 1'000 == 0) {
        length += std::snprintf(text + length, sizeof text - length, ".%06lld", ns / 1'000);
    } else {
        length += std::snprintf(text + length, sizeof text - length, ".%09lld", ns);
    }
    return std::string(text, length) + "+00:00";
}

std::string contact_request_json(const std::string& email, const std::string& subscription_date) {
    // The outer members keep their written order; attributes is a plain map, so its keys come out
    // in ascending byte order.
    const std::map<std::string, nlohmann::ordered_json> attributes{
        {"SOURCE", "Tomeweave App"},
        {"SUBSCRIPTION_DATE", subscription_date},
    };
    nlohmann::ordered_json body;
    body["email"] = email;
    body["list_ids"] = nlohmann::ordered_json::array({std::int64_t{2}});
    body["attributes"] = attributes;
    body["update_enabled"] = true;
    // The address came out of a JSON text, so it is valid UTF-8; replace rather than throw if a
    // caller ever hands in something else.
    return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace tw
