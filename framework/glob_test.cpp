/*
 * Table tests for the two glob matchers. They cover whole-text matching with case, stars that
 * cross slashes, classes and unclosed brackets, and wildcards that count code points. They also
 * run a pattern that would blow up a backtracking matcher, and path patterns whose wildcards stay
 * within one level, with literal prefixes taking wildcard characters as written.
 */
#include "framework/glob.hpp"

#include <string>

#include <gtest/gtest.h>

namespace tw {
namespace {

// One row: a pattern, the text or path it is matched against, and the expected result.
struct Case {
    const char* pattern;
    const char* text;
    bool expected;
};

TEST(TextGlob, MatchesWholeTextWithCaseAndStarCrossingSlashes) {
    const Case cases[] = {
        {"main", "main", true},
        {"main", "Main", false},
        {"main", "main2", false},
        {"main", "xmain", false},
        {"main*", "main-2", true},
        {"*", "", true},
        {"", "", true},
        {"", "a", false},
        {"m?in", "main", true},
        {"m?in", "min", false},
        {"mailto:*", "mailto:someone@example.org", true},
        {"mailto:*", "MAILTO:someone@example.org", false},
        {"ms-windows-store://review/*", "ms-windows-store://review/?ProductId=9N", true},
        {"ms-windows-store://review/*", "ms-windows-store://review/a/b/c", true},
        {"ms-windows-store://review/*", "ms-windows-store://reviewer/", false},
        {"https://tomeweave.app/privacy", "https://tomeweave.app/privacy", true},
        {"https://tomeweave.app/privacy", "https://tomeweave.app/privacy/", false},
        {"[abc]x", "bx", true},
        {"[!abc]x", "bx", false},
        {"[!abc]x", "dx", true},
        {"[a-c]", "B", false},
        {"[]]", "]", true},
        {"[", "[", true},     // an unclosed class is a plain character
        {"a[b", "a[b", true}, // likewise in the middle
        {"?", "é", true},     // one character, not one byte
        {"??", "é", false},
        {"*a*b*c*", "xxaxxbxxcxx", true},
        {"*a*b*c*", "xxaxxcxxbxx", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(match_text_glob(c.pattern, c.text), c.expected) << c.pattern << " ~ " << c.text;
}

TEST(TextGlob, PathologicalPatternsFinishQuickly) {
    // A naive backtracking matcher needs exponential time here.
    std::string pattern;
    // The pattern has 40 stars, 40 letters and a final "b", 81 tokens in all, so each of the 5000
    // characters costs at most 81 token checks. No text character is "b", so the result is false.
    for (int i = 0; i < 40; ++i)
        pattern += "*a";
    pattern += "b";
    EXPECT_FALSE(match_text_glob(pattern, std::string(5000, 'a')));
}

TEST(PathGlob, FolderItselfDirectEntriesAndEverythingBelow) {
    const Case cases[] = {
        {"/d/app", "/d/app", true},
        {"/d/app", "/d/app/x", false},
        {"/d/app/*", "/d/app/x", true},
        {"/d/app/*", "/d/app", false},
        {"/d/app/*", "/d/app/x/y", false},
        {"/d/app/**", "/d/app/x", true},
        {"/d/app/**", "/d/app/x/y/z", true},
        {"/d/app/**", "/d/apps/x", false},
        {"/d/app/**", "/d/other/x", false},
        {"/d/app/**/z", "/d/app/z", true},
        {"/d/app/**/z", "/d/app/x/y/z", true},
        {"/d/app/**/z", "/d/app/x/y/zz", false},
        {"/d/**/app/*", "/d/a/b/app/f", true},
        {"/**", "/anything/at/all", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(match_path_glob(c.pattern, c.text), c.expected) << c.pattern << " ~ " << c.text;
}

TEST(PathGlob, LettersMatchWithCaseAndWildcardsStayWithinOneLevel) {
    // "/d/a\\bx" matches itself because a name without wildcards is compared as a literal. Against
    // a name holding a backslash, "*", "?" and the class "[\\]" all fail. "$APP" is a literal
    // first level with no root before it, and "a**b" is a glob within one level.
    const Case cases[] = {
        {"/home/a/Data/*", "/home/a/Data/book.json", true},
        {"/Home/A/Data/*", "/home/a/DATA/book.json", false},
        {"/home/a/data/*", "/home/a/Data/book.json", false},
        {"/d/É", "/d/é", false},
        {"/d/*", "/d/.hidden", true},
        {"/d/.*", "/d/.hidden", true},
        {"/d/*x", "/d/a\\bx", false},
        {"/d/?x", "/d/\\x", false},
        {"/d/[\\]x", "/d/\\x", false},
        {"/d/a\\bx", "/d/a\\bx", true},
        {"/d/[a-c].txt", "/d/b.txt", true},
        {"/d/[a-c].txt", "/d/B.txt", false},
        {"/d/[!a-c].txt", "/d/B.txt", true},
        {"/d/*.txt", "/d/b.TXT", false},
        {"/d/a**b", "/d/axxb", true}, // not a whole level: a plain star
        {"/d/a**b", "/d/ax/xb", false},
        {"$APP/**", "/d/x", false},
        {"$APP/**", "$APP/x", true},
        {"/d//app/", "/d/app", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(match_path_glob(c.pattern, c.text), c.expected) << c.pattern << " ~ " << c.text;
}

TEST(PathGlob, LiteralPrefixTakesWildcardCharactersAsWritten) {
    PathGlob g = PathGlob::with_literal_prefix("/home/a[1]/*data", "/**");
    EXPECT_TRUE(g.matches("/home/a[1]/*data/x/y"));
    EXPECT_FALSE(g.matches("/HOME/A[1]/*DATA/x"));
    EXPECT_FALSE(g.matches("/home/a1/*data/x"));
    EXPECT_FALSE(g.matches("/home/a[1]/my-data/x"));
    // An empty rest adds nothing, so the pattern matches the folder alone.
    EXPECT_TRUE(PathGlob::with_literal_prefix("/d/app", "").matches("/d/app"));
}

} // namespace
} // namespace tw
