/*
 * Turns 16 random bytes into a version-4 UUID URN. new_book_identifier fills the array from
 * getrandom, retrying after interruptions and short reads, then passes it to uuid_urn_from_bytes.
 */
#include "src/lib/epub/book_identifier.hpp"

#include <cerrno>
#include <sys/random.h>

namespace tw {

std::string uuid_urn_from_bytes(std::array<std::uint8_t, 16> bytes) {
    // Byte 6 keeps its low four bits under a high nibble of 4, so the thirteenth hex digit is
    // always 4; byte 8 keeps six bits under the bits 10, so its first digit is 8, 9, a or b.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // variant 10
    static constexpr char hex[] = "0123456789abcdef";
    std::string urn = "urn:uuid:";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Hyphens go before bytes 4, 6, 8 and 10, giving digit groups of 8-4-4-4-12.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            urn += '-';
        urn += hex[bytes[i] >> 4];
        urn += hex[bytes[i] & 0x0F];
    }
    return urn;
}

BookIdentifier new_book_identifier() {
    std::array<std::uint8_t, 16> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return {"", errno};
        }
        filled += static_cast<std::size_t>(got);
    }
    return {uuid_urn_from_bytes(bytes), 0};
}

} // namespace tw
