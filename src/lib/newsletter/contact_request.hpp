#pragma once

#include <chrono>
#include <string>

namespace tw {

using UtcNanoseconds = std::chrono::sys_time<std::chrono::nanoseconds>;

// "YYYY-MM-DDTHH:MM:SS[.fff|.ffffff|.fffffffff]+00:00": the shortest fraction that holds the
// reading exactly, none when it is a whole second.
std::string rfc3339_utc(UtcNanoseconds when);

// The compact JSON body of one subscription: email unchanged, list 2, the source and the stamp.
std::string contact_request_json(const std::string& email, const std::string& subscription_date);

} // namespace tw
