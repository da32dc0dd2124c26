#pragma once

#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

namespace tw {

// One byte for each element that is a plain integer from 0 to 255, in order; every other element
// is skipped. The EPUB export applies it to settings.epub.coverImage.bytes; the fast argument
// decoder applies the same rule to the array as written (ExportArgs::cover_bytes).
std::vector<std::uint8_t> bytes_from_json_numbers(const nlohmann::json& elements);

} // namespace tw
