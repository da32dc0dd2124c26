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

// A handler could read the rest after a control character or a line separator as another link or
// argument, and direction marks show the writer another link than the one opened, so a scope entry
// that matches everything still does not admit them.
TEST(OpenerScope, RefusesHiddenCharactersWhateverTheEntriesSay) {
    const ScopeLists lists{{url("*"), url("mailto:*")}, {}};
    using namespace std::string_literals;
    struct Case {
        std::string link;
        bool allowed;
    };
    const Case cases[] = {
        {"mailto:a@b.c?subject=Hi there", true},
        {"mailto:a@b.c\nX"s, false},
        {"mailto:a@b.c\r\n--help"s, false},
        {"mailto:a@b.c\tX"s, false},
        {"mailto:a@b.c\0X"s, false},
        {"mailto:a@b.c\x1f"s, false},
        {"mailto:a@b.c\x7f"s, false},
        {"mailto:a@b.c\u0080"s, false}, // C1 controls
        {"mailto:a@b.c\u0085X"s, false},
        {"mailto:a@b.c\u009f"s, false},
        {"mailto:a@b.c\u2028X"s, false}, // line and paragraph separators
        {"mailto:a@b.c\u2029X"s, false},
        {"mailto:a@\u202eb.c"s, false}, // direction embeddings and overrides
        {"mailto:a@\u202ab.c"s, false},
        {"mailto:a@\u2066b.c"s, false}, // direction isolates
        {"mailto:a@\u2069b.c"s, false},
        // Their neighbours and other text beyond ASCII are what a link may hold.
        {"mailto:\u00e9@b.c"s, true},
        {"mailto:a@b.c?subject=\u00a0"s, true},
        {"mailto:a@b.c?subject=\u2027\u202f\u2065\u206a"s, true},
    };
    for (const Case& c : cases) {
        const auto checked = check_url(c.link, std::nullopt, lists);
        EXPECT_EQ(checked.ok(), c.allowed) << c.link;
        if (!c.allowed && !checked.ok())
            EXPECT_EQ(checked.error(), "Not allowed to open url " + c.link);
    }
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
