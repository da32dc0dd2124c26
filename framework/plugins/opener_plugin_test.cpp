/*
 * Tests the opener and shell plugins through a harness that takes a command name and payload,
 * returns how the call was answered, and records each URL its platform was asked to open. The
 * table-driven tests pair arguments with either an exact refusal message or success. They then
 * check that exactly the accepted URLs reached the platform, in table order, and never with a
 * chosen program. Other tests check that a platform error becomes the rejection, that a non-string
 * url fails argument parsing, and that the click script is added only on request.
 */
#include <gtest/gtest.h>

#include "link_click_script.hpp"
#include "plugin_test_support.hpp"

namespace tw {
namespace {

using testing::Answer;
using testing::PluginHarness;

TEST(OpenerPlugin, OpensOnlyTheLinksOfItsScope) {
    PluginHarness h;
    struct Case {
        Json args;
        // Empty when the call must resolve with null, otherwise the exact text it must reject
        // with.
        std::optional<std::string> refusal;
    };
    // Against the harness's opener scope, the mail and store links pass while the https and file
    // links are refused. Control characters make a mail link fail even though its form matches.
    const Case cases[] = {
        {{{"url", "mailto:support@tomeweave.app?subject=Hi"}}, std::nullopt},
        {{{"url", "ms-windows-store://review/?ProductId=9N"}}, std::nullopt},
        {{{"url", "https://tomeweave.app/privacy"}},
         "Not allowed to open url https://tomeweave.app/privacy"},
        {{{"url", "file:///etc/passwd"}}, "Not allowed to open url file:///etc/passwd"},
        // In the scope's form, but a handler would read what follows the line break.
        {{{"url", "mailto:a@b.c\nX"}}, "Not allowed to open url mailto:a@b.c\nX"},
        {{{"url", "mailto:a@b.c\x7f"}}, "Not allowed to open url mailto:a@b.c\x7f"},
        // The scope names no application, so a chosen one is refused even for a mail link.
        {{{"url", "mailto:a@b.c"}, {"with", "/bin/sh"}},
         "Not allowed to open url mailto:a@b.c with /bin/sh"},
        {{{"url", "https://x.y"}, {"with", "firefox"}},
         "Not allowed to open url https://x.y with firefox"},
    };
    std::vector<std::string> expected_opened;
    for (const auto& c : cases) {
        // Attaches the case's arguments to any failure, since the rows otherwise look alike in the
        // output.
        SCOPED_TRACE(c.args.dump());
        Answer a = h.call("plugin:opener|open_url", c.args);
        if (c.refusal) {
            EXPECT_FALSE(a.resolved);
            EXPECT_EQ(a.value, *c.refusal);
        } else {
            EXPECT_TRUE(a.resolved) << a.value.dump();
            EXPECT_EQ(a.value, nullptr);
            // Accepted URLs in table order; the platform record must equal this, so a refused case
            // that still reached the platform fails at the end.
            expected_opened.push_back(c.args["url"]);
        }
    }
    std::vector<std::string> opened;
    // Two cases supplied a program, but both were refused before the platform, so every recorded
    // open has an empty with.
    for (const auto& [url, with] : h.platform.opened) {
        opened.push_back(url);
        EXPECT_FALSE(with);
    }
    EXPECT_EQ(opened, expected_opened);
}

TEST(OpenerPlugin, ReportsAFailingSystemHandler) {
    PluginHarness h;
    // With open_error set, the platform call fails and its message becomes the rejection
    // unchanged.
    h.platform.open_error = "Operation not supported";
    Answer a = h.call("plugin:opener|open_url", {{"url", "mailto:a@b.c"}});
    EXPECT_FALSE(a.resolved);
    EXPECT_EQ(a.value, "Operation not supported");
    // A url of 5 fails in argument parsing, before any scope check runs.
    EXPECT_EQ(h.call("plugin:opener|open_url", {{"url", 5}}).value,
              "invalid args for plugin:opener|open_url: `url` must be a string");
}

TEST(OpenerPlugin, AddsTheLinkClickScriptOnlyWhenAsked) {
    EXPECT_TRUE(make_opener_plugin(false)->page_scripts().empty());
    auto scripts = make_opener_plugin(true)->page_scripts();
    ASSERT_EQ(scripts.size(), 1u);
    // The plugin hands out the very same script text, not a variant of it.
    EXPECT_EQ(scripts[0], link_click_script());
}

TEST(ShellPlugin, OpensWebMailAndPhoneLinksOnly) {
    PluginHarness h;
    struct Case {
        Json args;
        std::optional<std::string> refusal;
    };
    const std::string only = "shell open only accepts http://, https://, mailto: and tel: URLs: ";
    // Scheme matching ignores case, so HTTP passes. Line breaks, next-line, a bidi override, a
    // space or an empty host are refused, as are a chosen program and a missing path.
    const Case cases[] = {
        {{{"path", "https://tomeweave.app"}}, std::nullopt},
        {{{"path", "HTTP://tomeweave.app/help"}}, std::nullopt},
        {{{"path", "mailto:a@b.c"}}, std::nullopt},
        {{{"path", "tel:+441234"}}, std::nullopt},
        {{{"path", "file:///etc/passwd"}}, only + "file:///etc/passwd"},
        {{{"path", "smb://server/share"}}, only + "smb://server/share"},
        {{{"path", "/usr/bin/xterm"}}, only + "/usr/bin/xterm"},
        {{{"path", "https://"}}, only + "https://"},
        {{{"path", "javascript:alert(1)"}}, only + "javascript:alert(1)"},
        {{{"path", "https://a.b/\n--help"}}, only + "https://a.b/\n--help"},
        {{{"path", "http://x\u0085y"}}, only + "http://x\u0085y"},
        {{{"path", "https://a.b/\u202egnp.exe"}}, only + "https://a.b/\u202egnp.exe"},
        {{{"path", "https://a b"}}, only + "https://a b"},
        {{{"path", "https://a.b"}, {"with", "sh"}},
         "shell open cannot choose the program to open with: sh"},
        {Json::object(), "invalid args for plugin:shell|open: `path` is missing"},
    };
    std::size_t opened = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.dump());
        Answer a = h.call("plugin:shell|open", c.args);
        if (c.refusal) {
            EXPECT_FALSE(a.resolved);
            EXPECT_EQ(a.value, *c.refusal);
        } else {
            EXPECT_TRUE(a.resolved) << a.value.dump();
            // Counting as each case runs ties each accepted case to exactly one new open rather
            // than only checking the total.
            ASSERT_EQ(h.platform.opened.size(), ++opened);
            EXPECT_EQ(h.platform.opened.back().first, c.args["path"]);
        }
    }
    EXPECT_EQ(h.platform.opened.size(), 4u);
}

} // namespace
} // namespace tw
