#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tw {

// "urn:uuid:" and a version-4 UUID in lower-case hyphenated form, formed from 16 bytes.
std::string uuid_urn_from_bytes(std::array<std::uint8_t, 16> bytes);

// A new identifier from the system's cryptographic random source; the system error code when
// the source cannot be read.
struct BookIdentifier {
    std::string urn;
    int error = 0;
};
BookIdentifier new_book_identifier();

} // namespace tw
