#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tw {

// How a decoding message names the value it refused: "null", "boolean `true`", "integer `5`",
// "floating point `2.0`", "string \"a\\\"b\"", "sequence" or "map".
//
// The value is expected to come from nlohmann::json::parse, which keeps non-negative integers
// unsigned and negative ones signed; a signed zero can therefore only have been written "-0" and is
// described as the floating-point minus zero it denotes.
std::string describe_json_value(const nlohmann::json& value);

// The fewest significant digits that read back as the same double, in plain notation with at least
// one digit after the point while 1e-5 <= |value| < 1e16 (2.0, 0.001, -0.0), otherwise as
// <digit>[.<digits>]e<exponent> (1e21, 1.5e-7).
std::string format_shortest_double(double value);

// text between double quotes, with quotes, backslashes, control characters, unprintable characters
// and combining marks escaped so that the message stays readable on one line.
std::string quote_for_message(std::string_view text);

// The three forms every decoding failure takes.
std::string invalid_type_message(const nlohmann::json& value, std::string_view expected);
std::string invalid_length_message(std::size_t count, std::string_view expected);
std::string missing_field_message(std::string_view field);

} // namespace tw
