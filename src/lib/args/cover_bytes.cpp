#include "cover_bytes.hpp"

namespace tw {

std::vector<std::uint8_t> bytes_from_json_numbers(const nlohmann::json& elements) {
    std::vector<std::uint8_t> bytes;
    if (!elements.is_array())
        return bytes;
    bytes.reserve(elements.size());
    for (const nlohmann::json& element : elements) {
        // The parser keeps integers written without a minus sign unsigned, so a signed value came
        // with one ("-0" included). Positive signed values only arise from values built in code.
        if (const auto* value = element.get_ptr<const nlohmann::json::number_unsigned_t*>()) {
            if (*value <= 255)
                bytes.push_back(static_cast<std::uint8_t>(*value));
        } else if (const auto* value = element.get_ptr<const nlohmann::json::number_integer_t*>()) {
            if (*value > 0 && *value <= 255)
                bytes.push_back(static_cast<std::uint8_t>(*value));
        }
    }
    return bytes;
}

} // namespace tw
