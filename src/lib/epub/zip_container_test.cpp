/*
 * Checks dos_date_time on exact and out-of-range instants, and ZipContainer on duplicate names and
 * on deflate entries read back with the test ZIP reader. Also checks the UUID URNs of book
 * identifiers.
 */
#include <gtest/gtest.h>

#include "src/lib/epub/book_identifier.hpp"
#include "src/lib/epub/test_support/zip_reader.hpp"
#include "src/lib/epub/zip_container.hpp"

namespace tw {
namespace {

// Builds the instant of a UTC calendar time with timegm, the inverse of gmtime.
std::time_t utc(int year, int month, int day, int hour, int minute, int second) {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    return timegm(&parts);
}

struct DosCase {
    std::time_t instant;
    std::uint16_t date;
    std::uint16_t time;
};

// The limits 1980-01-01 and 2107-12-31 encode exactly, the latter with 58 seconds stored as 29.
// One second before 1980, 2108, the epoch and a day before the epoch all give 0x0021/0x0000.
TEST(EpubDosDateTime, EncodesUtcAndClampsOutOfRangeInstants) {
    const DosCase cases[] = {
        {utc(1980, 1, 1, 0, 0, 0), 0x0021, 0x0000},
        {utc(2024, 2, 29, 13, 45, 59), ((2024 - 1980) << 9) | (2 << 5) | 29,
         (13 << 11) | (45 << 5) | 29},
        {utc(2107, 12, 31, 23, 59, 58), (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},
        {utc(1979, 12, 31, 23, 59, 59), 0x0021, 0x0000},
        {utc(2108, 1, 1, 0, 0, 0), 0x0021, 0x0000},
        {0, 0x0021, 0x0000},
        {-86400, 0x0021, 0x0000},
    };
    for (const DosCase& c : cases) {
        const DosDateTime stamp = dos_date_time(c.instant);
        EXPECT_EQ(stamp.date, c.date) << c.instant;
        EXPECT_EQ(stamp.time, c.time) << c.instant;
    }
}

// The refused duplicate must leave the first entry intact and still let finish succeed.
TEST(EpubZipContainer, RefusesASecondEntryOfTheSameName) {
    ZipContainer zip;
    ASSERT_EQ(zip.open(), std::nullopt);
    EXPECT_EQ(zip.add("OEBPS/a.xhtml", std::string("one"), ZipMethod::deflate), std::nullopt);
    const auto failure = zip.add("OEBPS/a.xhtml", std::string("two"), ZipMethod::deflate);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->stage, ZipEntryFailure::Stage::start);
    EXPECT_FALSE(failure->cause.empty());

    std::string bytes;
    ASSERT_EQ(zip.finish(bytes), std::nullopt);
    const testing::ZipArchive archive = testing::read_zip(bytes);
    ASSERT_EQ(archive.entries.size(), 1u);
    EXPECT_EQ(testing::entry_content(archive.entries[0]), "one");
}

TEST(EpubZipContainer, KeepsIncompressibleDataAsDeflate) {
    ZipContainer zip;
    ASSERT_EQ(zip.open(), std::nullopt);
    std::vector<std::uint8_t> noise(5000);
    // A linear congruential generator seeded with 7 gives reproducible noise; its top byte is
    // kept.
    std::uint32_t seed = 7;
    for (auto& byte : noise) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(seed >> 24);
    }
    ASSERT_EQ(zip.add("noise.bin", noise, ZipMethod::deflate), std::nullopt);
    ASSERT_EQ(zip.add("empty.txt", std::string(), ZipMethod::deflate), std::nullopt);
    std::string bytes;
    ASSERT_EQ(zip.finish(bytes), std::nullopt);
    const testing::ZipArchive archive = testing::read_zip(bytes);
    ASSERT_EQ(archive.entries.size(), 2u);
    for (const auto& entry : archive.entries)
        EXPECT_EQ(entry.central.method, 8) << entry.central.name;
    const std::string content = testing::entry_content(archive.entries[0]);
    EXPECT_EQ(std::vector<std::uint8_t>(content.begin(), content.end()), noise);
    EXPECT_EQ(testing::entry_content(archive.entries[1]), "");
}

// Version and variant bits are forced. Byte 6 keeps its low nibble under a 4 (0xcd gives "4d"),
// and byte 8 keeps its low six bits under binary 10 (0x01 gives "81"). So all ones give "4fff" and
// "bfff".
TEST(EpubBookIdentifier, FormsAVersionFourUuid) {
    std::array<std::uint8_t, 16> ones;
    ones.fill(0xFF);
    EXPECT_EQ(uuid_urn_from_bytes(ones), "urn:uuid:ffffffff-ffff-4fff-bfff-ffffffffffff");
    EXPECT_EQ(uuid_urn_from_bytes({}), "urn:uuid:00000000-0000-4000-8000-000000000000");
    EXPECT_EQ(uuid_urn_from_bytes({0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0x01, 0x23, 0x45,
                                   0x67, 0x89, 0xab, 0xcd, 0xef}),
              "urn:uuid:01234567-89ab-4def-8123-456789abcdef");
    const BookIdentifier first = new_book_identifier();
    const BookIdentifier second = new_book_identifier();
    EXPECT_EQ(first.error, 0);
    // 45 characters: "urn:uuid:" (9) plus the 36 of the UUID.
    EXPECT_EQ(first.urn.size(), 45u);
    EXPECT_NE(first.urn, second.urn);
}

} // namespace
} // namespace tw
