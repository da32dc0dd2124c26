/*
 * Tests for the subscription request helpers. rfc3339_utc is checked for its fixed date-time
 * layout, a fraction of 3, 6 or 9 digits chosen by exactness, the "+00:00" offset and the epoch.
 * contact_request_json is checked for compact output with members in their written order and for
 * escaping only the characters JSON requires.
 */
#include "src/lib/newsletter/contact_request.hpp"

#include <gtest/gtest.h>

namespace tw {
namespace {

using namespace std::chrono;

// Builds a time point from a calendar day and an offset since that midnight, so each case states
// its time of day directly.
UtcNanoseconds at(sys_days day, nanoseconds since_midnight) {
    return day + since_midnight;
}

TEST(Rfc3339Utc, WritesTheShortestExactFractionAndANumericOffset) {
    const sys_days day = 2024y / March / 5;
    // Each offset is chosen to hit one fraction width: 250 ms prints as ".250", not ".25", because
    // the width steps between 3, 6 and 9 digits.
    const struct {
        nanoseconds since_midnight;
        const char* expected;
    } cases[] = {
        {hours(7) + minutes(8) + seconds(9), "2024-03-05T07:08:09+00:00"},
        {seconds(1) + milliseconds(250), "2024-03-05T00:00:01.250+00:00"},
        {microseconds(125), "2024-03-05T00:00:00.000125+00:00"},
        {nanoseconds(100), "2024-03-05T00:00:00.000000100+00:00"},
        {hours(23) + minutes(59) + seconds(59) + nanoseconds(999'999'999),
         "2024-03-05T23:59:59.999999999+00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rfc3339_utc(at(day, c.since_midnight)), c.expected);
    }
    // A default-constructed time point is the Unix epoch; with zero nanoseconds no fraction is
    // written.
    EXPECT_EQ(rfc3339_utc(UtcNanoseconds{}), "1970-01-01T00:00:00+00:00");
}

TEST(ContactRequestJson, IsCompactWithMembersInTheirOrder) {
    EXPECT_EQ(
        contact_request_json("reader@example.com", "2024-03-05T07:08:09+00:00"),
        R"({"email":"reader@example.com","list_ids":[2],"attributes":{"SOURCE":"Tomeweave App",)"
        R"("SUBSCRIPTION_DATE":"2024-03-05T07:08:09+00:00"},"update_enabled":true})");
}

// Control characters below 0x20 are escaped, using the short forms where JSON has them, while '/',
// DEL, non-ASCII UTF-8, spaces and letter case pass through unchanged.
TEST(ContactRequestJson, EscapesOnlyWhatJsonRequires) {
    const struct {
        std::string email;
        std::string written;
    } cases[] = {
        {R"(a"b\c)", R"(a\"b\\c)"},
        {"\b\t\n\f\r", R"(\b\t\n\f\r)"},
        {std::string("\x00\x01\x1f", 3), R"(\u0000\u0001\u001f)"},
        {"a/b \x7f", "a/b \x7f"},
        {"  Jos\xC3\xA9@Example.COM ", "  Jos\xC3\xA9@Example.COM "},
        {"", ""},
    };
    for (const auto& c : cases) {
        const std::string body = contact_request_json(c.email, "t");
        // Compares only the prefix: 10 is the length of {"email":" and the extra character is the
        // closing quote, so the rest of the body does not matter here.
        EXPECT_EQ(body.substr(0, 10 + c.written.size() + 1), "{\"email\":\"" + c.written + "\"")
            << body;
    }
}

} // namespace
} // namespace tw
