/*
 * Exercises the app, path and window plugins through a fresh PluginHarness per test. Its call
 * method sends a "plugin:<name>|<command>" string with JSON arguments and returns an Answer
 * holding the value and the resolved and not_found flags. A rejection comes back as an Answer
 * whose value is the error text, so the tests compare expected messages as plain strings. The
 * window tests also read what the harness's platform recorded, to see which calls reached the
 * backend.
 */
#include <gtest/gtest.h>

#include "plugin_test_support.hpp"

namespace tw {
namespace {

using testing::Answer;
using testing::PluginHarness;

// A command that resolves to null is not the same as a missing command. Here bundle_type resolves
// with a null value, while the listener commands are not found at all.
TEST(AppPlugin, ReportsTheProgramsIdentity) {
    PluginHarness h;
    EXPECT_EQ(h.call("plugin:app|version").value, "1.6.1");
    EXPECT_EQ(h.call("plugin:app|name").value, "Tomeweave");
    EXPECT_EQ(h.call("plugin:app|identifier").value, "com.tomeweave.desktop");
    EXPECT_EQ(h.call("plugin:app|framework_version").value, std::string(kFrameworkVersion));
    Answer bundle = h.call("plugin:app|bundle_type");
    EXPECT_TRUE(bundle.resolved);
    EXPECT_EQ(bundle.value, nullptr);
    EXPECT_TRUE(h.call("plugin:app|register_listener").not_found);
    EXPECT_TRUE(h.call("plugin:app|remove_listener").not_found);
}

TEST(PathPlugin, ResolvesBaseDirectories) {
    PluginHarness h;
    // Directory 14 is expected to resolve to the harness's app_data folder, and a given path is
    // appended to it.
    EXPECT_EQ(h.call("plugin:path|resolve_directory", {{"directory", 14}}).value,
              h.app_data().string());
    EXPECT_EQ(
        h.call("plugin:path|resolve_directory", {{"directory", 14}, {"path", "data/books.json"}})
            .value,
        (h.app_data() / "data/books.json").string());
    // Both 0 and 24 fall outside the accepted numbers, so the answer is the error text naming the
    // number.
    EXPECT_EQ(h.call("plugin:path|resolve_directory", {{"directory", 0}}).value,
              "unknown base directory: 0");
    EXPECT_EQ(h.call("plugin:path|resolve_directory", {{"directory", 24}}).value,
              "unknown base directory: 24");
}

TEST(PathPlugin, LexicalHelpers) {
    PluginHarness h;
    struct Case {
        const char* command;
        Json args;
        Json answer;
    };
    // These are pure string operations, so no path needs to exist. An ext equal to the whole name
    // is not stripped. A trailing slash is ignored by basename and dirname. extname gives only the
    // last extension, without its dot, and gives none for a dot file or a dot in a folder name.
    // normalize keeps a leading ".." on a relative path but drops it at the root. join skips empty
    // parts and then resolves "..". resolve starts over at each absolute part.
    const Case cases[] = {
        {"basename", {{"path", "/a/b/book.json"}}, "book.json"},
        {"basename", {{"path", "/a/b/book.json"}, {"ext", ".json"}}, "book"},
        {"basename", {{"path", "/a/b/"}}, "b"},
        {"basename", {{"path", ".json"}, {"ext", ".json"}}, ".json"},
        {"basename", {{"path", "/"}}, ""},
        {"dirname", {{"path", "/a/b/book.json"}}, "/a/b"},
        {"dirname", {{"path", "/a"}}, "/"},
        {"dirname", {{"path", "book.json"}}, "."},
        {"dirname", {{"path", "a/b/"}}, "a"},
        {"extname", {{"path", "/a/b/book.tomeweave"}}, "tomeweave"},
        {"extname", {{"path", "archive.tar.gz"}}, "gz"},
        {"extname", {{"path", ".bashrc"}}, ""},
        {"extname", {{"path", "/a.b/c"}}, ""},
        {"is_absolute", {{"path", "/x"}}, true},
        {"is_absolute", {{"path", "x/y"}}, false},
        {"normalize", {{"path", "/a//b/./c/../d/"}}, "/a/b/d"},
        {"normalize", {{"path", "../a/../../b"}}, "../../b"},
        {"normalize", {{"path", "/../a"}}, "/a"},
        {"normalize", {{"path", ""}}, "."},
        {"join", {{"paths", {"data", "content", "b1.json"}}}, "data/content/b1.json"},
        {"join", {{"paths", {"/data/", "", "../x"}}}, "/x"},
        {"join", {{"paths", Json::array()}}, "."},
        {"resolve", {{"paths", {"/root", "a", "/abs", "b/../c"}}}, "/abs/c"},
        {"join",
         {{"paths", "data"}},
         "invalid args for plugin:path|join: `paths` must be an array of strings"},
        {"dirname", Json::object(), "invalid args for plugin:path|dirname: `path` is missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
        EXPECT_EQ(h.call(std::string("plugin:path|") + c.command, c.args).value, c.answer);
    }
    // A lone relative part is resolved against the process's current directory, so the expected
    // value is built at run time instead of being stored in the table.
    Answer relative = h.call("plugin:path|resolve", {{"paths", {"x"}}});
    EXPECT_EQ(relative.value, (std::filesystem::current_path() / "x").string());
}

TEST(WindowPlugin, AsksTheBackendAboutTheCallersWindow) {
    PluginHarness h;
    // The platform answers only the commands listed here, and only for the main window.
    h.platform.window_answers["inner_size"] = {{"width", 800}, {"height", 600}};
    h.platform.window_answers["internal_toggle_maximize"] = nullptr;

    EXPECT_EQ(h.call("plugin:window|inner_size").value, Json({{"width", 800}, {"height", 600}}));
    EXPECT_TRUE(h.call("plugin:window|internal_toggle_maximize").resolved);
    Answer other = h.call("plugin:window|inner_size", {{"label", "settings"}});
    EXPECT_FALSE(other.resolved);
    EXPECT_EQ(other.value, "window command inner_size is not available for window settings");
    Answer unanswered = h.call("plugin:window|title");
    EXPECT_EQ(unanswered.value, "window command title is not available for window main");
    EXPECT_EQ(h.call("plugin:window|monitor_from_point", {{"x", "left"}, {"y", 1}}).value,
              "invalid args for plugin:window|monitor_from_point: `x` must be a number");

    // The test makes five calls, but only four reach the backend: inner_size and the maximize
    // toggle for main, inner_size for settings, and title for main. The monitor_from_point call
    // fails its argument check first. A call without a label goes to main.
    ASSERT_EQ(h.platform.window_calls.size(), 4u);
    EXPECT_EQ(std::get<0>(h.platform.window_calls[0]), "main");
    EXPECT_EQ(std::get<1>(h.platform.window_calls[1]), "internal_toggle_maximize");
    EXPECT_EQ(std::get<0>(h.platform.window_calls[2]), "settings");
}

TEST(WindowPlugin, BuildsNoCommandThatChangesAWindow) {
    PluginHarness h;
    // close is expected to be absent, and the empty call log shows that asking for it never
    // reaches the backend.
    EXPECT_TRUE(h.call("plugin:window|close").not_found);
    EXPECT_TRUE(h.platform.window_calls.empty());
}

} // namespace
} // namespace tw
