#include "framework/opener_scope.hpp"

#include <gtest/gtest.h>

namespace tw {
namespace {

nlohmann::json url(const char* pattern) {
    return nlohmann::json{{"url", pattern}};
}

TEST(OpenerScope, DenyBeforeAllowOverWholeUrls) {
    const ScopeLists lists{{url("https://example.org/*"), url("mailto:*"), "https://plain/*"},
                           {url("https://example.org/private/*")}};
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://example.org/a/b?c#d", true},
        {"https://example.org/private/x", false},
        {"https://example.org", false},
        {"xhttps://example.org/a", false},
        {"HTTPS://example.org/a", false},
        {"mailto:a@b.c", true},
        {"https://plain/x", false}, // entries are objects with "url"; a bare string is no entry
    };
    for (const Case& c : cases)
        EXPECT_EQ(check_url(c.url, std::nullopt, lists).ok(), c.allowed) << c.url;
}

// A handler could read the rest after a control character as another link or argument, so a scope
// entry that matches everything still does not admit one.
TEST(OpenerScope, RefusesControlCharactersWhateverTheEntriesSay) {
    const ScopeLists lists{{url("*"), url("mailto:*")}, {}};
    EXPECT_TRUE(check_url("mailto:a@b.c?subject=Hi there", std::nullopt, lists).ok());
    using namespace std::string_literals;
    for (const std::string& link :
         {"mailto:a@b.c\nX"s, "mailto:a@b.c\r\n--help"s, "mailto:a@b.c\tX"s, "mailto:a@b.c\0X"s,
          "mailto:a@b.c\x1f"s, "mailto:a@b.c\x7f"s}) {
        const auto refused = check_url(link, std::nullopt, lists);
        ASSERT_FALSE(refused.ok()) << link;
        EXPECT_EQ(refused.error(), "Not allowed to open url " + link);
    }
    // Bytes above ASCII are not control characters here: a link may hold UTF-8.
    EXPECT_TRUE(check_url("mailto:\xC3\xA9@b.c", std::nullopt, lists).ok());
}

TEST(OpenerScope, RefusalNamesTheUrlAndTheApplication) {
    const ScopeLists lists{{url("mailto:*")}, {}};
    EXPECT_EQ(check_url("https://x.org/", std::nullopt, lists).error(),
              "Not allowed to open url https://x.org/");
    EXPECT_EQ(check_url("https://x.org/", std::string("firefox"), lists).error(),
              "Not allowed to open url https://x.org/ with firefox");
    EXPECT_TRUE(check_url("mailto:a@b.c", std::string("mail-client"), lists).ok());
    EXPECT_FALSE(check_url("mailto:a@b.c", std::nullopt, ScopeLists{}).ok());
}

} // namespace
} // namespace tw
