/*
 * Shared decoding of argument records. A record type lists its fields as FieldRule entries, and
 * read_record applies them to a JSON value given either as an object or as an array. The helpers
 * below turn one field's decoding into the Failure form that the rules return. The first failure
 * ends decoding and becomes the Result's error.
 */
#pragma once

#include <algorithm>
#include <array>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>

#include "describe.hpp"
#include "framework/ipc.hpp"
#include "framework/result.hpp"

namespace tw::args_detail {

// The message of a field that failed to decode, or nothing.
using Failure = std::optional<std::string>;

// name is the object key, and the rule's index in the array is the field's position in the array
// form. read fills the record and returns a message when the value does not fit.
template <class Record> struct FieldRule {
    std::string_view name;
    bool required;
    Failure (*read)(const Json& value, Record& into);
};

// The one reading of every argument record: by key from an object, by position from an array,
// refused otherwise; see describe.hpp for the message forms.
template <class Record, std::size_t N>
Result<Record> read_record(const Json& value, std::string_view record_name,
                           const std::array<FieldRule<Record>, N>& fields) {
    Record record{};
    if (value.is_object()) {
        // Members are read in name order, not declaration order, so when several fields fail the
        // message is the alphabetically first one. For example, title 5 with author null reports
        // author's null.
        std::array<std::size_t, N> order;
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::sort(order.begin(), order.end(),
                  [&](std::size_t a, std::size_t b) { return fields[a].name < fields[b].name; });
        std::array<bool, N> filled{};
        for (std::size_t i : order) {
            const auto member = value.find(std::string(fields[i].name));
            if (member == value.end())
                continue;
            if (Failure failure = fields[i].read(*member, record))
                return Result<Record>::failure(std::move(*failure));
            filled[i] = true;
        }
        // Required fields are checked only after every present field has decoded, so a type error
        // is reported before a missing field.
        for (std::size_t i = 0; i < N; ++i)
            if (fields[i].required && !filled[i])
                return Result<Record>::failure(missing_field_message(fields[i].name));
        return record;
    }
    if (value.is_array()) {
        const std::size_t size = value.size();
        for (std::size_t i = 0; i < N; ++i) {
            // A short array may leave out trailing optional fields, but a required field past the
            // end reports its index. For example, [] for SubscribeArgs gives "invalid length 0,
            // expected struct SubscribeArgs with 1 element".
            if (size <= i) {
                if (!fields[i].required)
                    continue;
                return Result<Record>::failure(invalid_length_message(
                    i, "struct " + std::string(record_name) + " with " + std::to_string(N) +
                           (N == 1 ? " element" : " elements")));
            }
            if (Failure failure = fields[i].read(value[i], record))
                return Result<Record>::failure(std::move(*failure));
        }
        if (size > N)
            return Result<Record>::failure(invalid_length_message(size, "fewer elements in array"));
        return record;
    }
    return Result<Record>::failure(
        invalid_type_message(value, "struct " + std::string(record_name)));
}

inline Failure read_text(const Json& value, std::string& into) {
    if (!value.is_string())
        return invalid_type_message(value, "a string");
    into = value.get_ref<const std::string&>();
    return std::nullopt;
}

inline Failure read_flag(const Json& value, bool& into) {
    if (!value.is_boolean())
        return invalid_type_message(value, "a boolean");
    into = value.get<bool>();
    return std::nullopt;
}

template <class T> Failure take(Result<T> decoded, T& into) {
    if (!decoded)
        return decoded.error();
    into = std::move(decoded.value());
    return std::nullopt;
}

} // namespace tw::args_detail
