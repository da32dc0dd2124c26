/*
 * Pins down the front end's resolved permissions and shows how the gate and the scope checkers
 * apply them. The first tests read the PermissionSet directly: command counts per namespace,
 * grants per command, which grants point at a command scope, and the exact order of every scope
 * value. The gate tests then run whole command keys against the own page and against other
 * callers. The FileScope fixture takes the fs lists from Gate::scope_lists_for and feeds them to a
 * PathScope built over a temporary home. Each PathScope keeps its own picked paths, so a fresh one
 * stands for a restart.
 */
#include "config/permission_set.hpp"

#include <map>

#include <gtest/gtest.h>

#include "framework/gate.hpp"
#include "framework/opener_scope.hpp"
#include "framework/path_scope.hpp"
#include "framework/test_home.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testing::TempHome;

// The application identifier, which the fixture expects as the last folder of the data, config and
// cache directories under the home.
constexpr const char* kId = "com.tomeweave.desktop";

// Origin, local flag, window label and web-view label of the page the set is written for. Every
// grant names window "main" and no web-view pattern, so of the two labels only the window label is
// matched.
const Caller kOwnPage{"tomeweave://localhost", true, "main", "main"};

TEST(PermissionSet, GrantsEachNamespaceItsCommandsToTheMainWindowOnly) {
    const PermissionSet set = make_permission_set();
    // 119 is the sum of the per-namespace counts expected below: 7+5+4+24+5+22+1+8+1+1+11+4+26.
    EXPECT_EQ(set.granted_commands.size(), 119u);
    EXPECT_TRUE(set.refused_commands.empty());
    // Host commands are not listed in the set one by one; the host-command tests further down show
    // how the gate still treats them.
    EXPECT_FALSE(set.checks_host_commands);

    std::map<std::string, int> per_namespace;
    for (const auto& [key, grants] : set.granted_commands) {
        ASSERT_EQ(key.rfind("plugin:", 0), 0u) << key;
        // Seven is the length of "plugin:". For "plugin:fs|rename" the bar sits at index 9, so the
        // namespace is the 9-7=2 characters "fs".
        std::string ns = key.substr(7, key.find('|') - 7);
        ++per_namespace[ns];
        for (const CommandGrant& g : grants) {
            EXPECT_TRUE(g.origin.local) << key;
            // Every grant admits only a local origin in the window labelled exactly "main".
            EXPECT_EQ(g.window_patterns, std::vector<std::string>{"main"}) << key;
            EXPECT_TRUE(g.webview_patterns.empty()) << key;
        }
        // Every namespace but fs has exactly one grant per command; the fs counts are checked
        // separately below.
        if (ns != "fs")
            EXPECT_EQ(grants.size(), 1u) << key;
    }
    const std::map<std::string, int> expected = {
        {"app", 7},   {"dialog", 5},  {"event", 4},  {"fs", 24},       {"image", 5},
        {"menu", 22}, {"opener", 1},  {"path", 8},   {"resources", 1}, {"shell", 1},
        {"tray", 11}, {"webview", 4}, {"window", 26}};
    EXPECT_EQ(per_namespace, expected);

    // Eight fs commands carry five grants each.
    for (const char* five : {"exists", "mkdir", "read_dir", "read_file", "read_text_file",
                             "read_text_file_lines", "read_text_file_lines_next", "rename"})
        EXPECT_EQ(set.granted_commands.at(std::string("plugin:fs|") + five).size(), 5u) << five;
    int four = 0;
    for (const auto& [key, grants] : set.granted_commands)
        four += key.rfind("plugin:fs|", 0) == 0 && grants.size() == 4;
    // The other sixteen fs commands carry four grants each, so 8+16 covers all 24 commands in the
    // namespace.
    EXPECT_EQ(four, 16);

    // Exactly two grants name a command scope.
    std::vector<std::pair<std::string, std::uint64_t>> scoped;
    // scope_ref is a key into command_scopes, and the number after # is the grant's position in
    // its list. So rename's fifth grant is the one tied to scope 1, and open_url's only grant is
    // tied to scope 2.
    for (const auto& [key, grants] : set.granted_commands)
        for (std::size_t i = 0; i < grants.size(); ++i)
            if (grants[i].scope_ref)
                scoped.emplace_back(key + "#" + std::to_string(i), *grants[i].scope_ref);
    EXPECT_EQ(scoped, (std::vector<std::pair<std::string, std::uint64_t>>{
                          {"plugin:fs|rename#4", 1}, {"plugin:opener|open_url#0", 2}}));
}

TEST(PermissionSet, ScopeValuesInTheirOrder) {
    const PermissionSet set = make_permission_set();
    // p and u build the objects the scope lists hold: a path or a url, each under its own key.
    auto p = [](const char* s) { return nlohmann::json{{"path", s}}; };
    auto u = [](std::string_view s) { return nlohmann::json{{"url", s}}; };
    // Command scopes are keyed by the numbers the grants' scope_ref fields carry, here 1 and 2.
    ASSERT_EQ(set.command_scopes.size(), 2u);
    EXPECT_EQ(set.command_scopes.at(1).allow,
              (std::vector<nlohmann::json>{p("$APPDATA/**"), p("$APP/**")}));
    EXPECT_EQ(set.command_scopes.at(2).allow,
              (std::vector<nlohmann::json>{u("ms-windows-store://review/*"), u("mailto:*"),
                                           u(kPrivacyPolicyUrl)}));
    EXPECT_TRUE(set.command_scopes.at(1).deny.empty());
    EXPECT_TRUE(set.command_scopes.at(2).deny.empty());
    // With none of the glob characters *, ? or [ in it, the privacy URL can match only itself, as
    // the opener cases below confirm.
    EXPECT_EQ(kPrivacyPolicyUrl.find_first_of("*?["), std::string_view::npos);

    // The only global scope belongs to fs.
    ASSERT_EQ(set.global_scopes.size(), 1u);
    const ScopeLists& global = set.global_scopes.at("fs");
    EXPECT_TRUE(global.deny.empty());
    // The global fs list keeps every value in the order its sources give, duplicates included. The
    // first four values are bare strings and the rest are path objects.
    const std::vector<nlohmann::json> allow = {"$APP/**",          "$APP/*",
                                               "$APPDATA/**",      "$APPDATA/*",
                                               p("$DOCUMENT"),     p("$DOCUMENT/*"),
                                               p("$DOCUMENT"),     p("$DOCUMENT/**"),
                                               p("$DOCUMENT"),     p("$DOCUMENT/*"),
                                               p("$DOCUMENT"),     p("$DOCUMENT/**"),
                                               p("$APPCONFIG"),    p("$APPCONFIG/*"),
                                               p("$APPDATA"),      p("$APPDATA/*"),
                                               p("$APPLOCALDATA"), p("$APPLOCALDATA/*"),
                                               p("$APPCACHE"),     p("$APPCACHE/*"),
                                               p("$APPLOG"),       p("$APPLOG/*"),
                                               p("$APPCONFIG"),    p("$APPCONFIG/**"),
                                               p("$APPDATA"),      p("$APPDATA/**"),
                                               p("$APPLOCALDATA"), p("$APPLOCALDATA/**"),
                                               p("$APPCACHE"),     p("$APPCACHE/**"),
                                               p("$APPLOG"),       p("$APPLOG/**"),
                                               p("$APPCONFIG"),    p("$APPCONFIG/*"),
                                               p("$APPDATA"),      p("$APPDATA/*"),
                                               p("$APPLOCALDATA"), p("$APPLOCALDATA/*"),
                                               p("$APPCACHE"),     p("$APPCACHE/*"),
                                               p("$APPLOG"),       p("$APPLOG/*"),
                                               p("$APPCONFIG"),    p("$APPCONFIG/**"),
                                               p("$APPDATA"),      p("$APPDATA/**"),
                                               p("$APPLOCALDATA"), p("$APPLOCALDATA/**"),
                                               p("$APPCACHE"),     p("$APPCACHE/**"),
                                               p("$APPLOG"),       p("$APPLOG/**")};
    EXPECT_EQ(global.allow, allow);
}

TEST(PermissionGate, GrantedAndRefusedKeysForTheOwnPage) {
    const Gate gate(make_permission_set());
    const char* granted[] = {"plugin:shell|open",
                             "plugin:fs|write_text_file",
                             "plugin:fs|read_text_file_lines_next",
                             "plugin:dialog|save",
                             "plugin:opener|open_url",
                             "plugin:window|internal_toggle_maximize",
                             "plugin:window|title",
                             "plugin:app|version",
                             "plugin:app|framework_version",
                             "plugin:resources|close"};
    // Each key is checked as it stands: namespace, bar and command name.
    for (const char* key : granted)
        EXPECT_TRUE(gate.check_plugin_command(key, kOwnPage).allowed) << key;

    // The refused keys cover commands outside the grants, a namespace with no grants, another
    // letter case, a trailing space, keys with missing parts, another prefix, a bare host name and
    // the empty key.
    const char* refused[] = {"plugin:fs|size",
                             "plugin:window|close",
                             "plugin:window|set_title",
                             "plugin:window|set_size",
                             "plugin:window|set_position",
                             "plugin:window|hide",
                             "plugin:window|show",
                             "plugin:window|destroy",
                             "plugin:window|minimize",
                             "plugin:shell|execute",
                             "plugin:shell|spawn",
                             "plugin:shell|kill",
                             "plugin:opener|open_path",
                             "plugin:opener|reveal_item_in_dir",
                             "plugin:log|log",
                             "plugin:fs|Write_text_file",
                             "plugin:fs|write_text_file ",
                             "plugin:fs|",
                             "plugin:shell",
                             "plugin:",
                             "core:window|title",
                             "fs|write_text_file",
                             "export_epub",
                             ""};
    for (const char* key : refused) {
        auto d = gate.check_plugin_command(key, kOwnPage);
        EXPECT_FALSE(d.allowed) << key;
        // Every refusal carries the same text, built from the key exactly as given.
        EXPECT_EQ(d.refusal, std::string("Command ") + key + " not allowed by ACL");
    }
}

TEST(PermissionGate, EveryCommandRefusedToOtherPagesAndWindows) {
    const Gate gate(make_permission_set());
    // The first three callers have origins that are remote or not given, none of them local. The
    // next three have the local origin but a window label other than "main", even when the only
    // difference is case. The last has web-view label "main" and is still refused, because grants
    // match on the window label.
    const Caller strangers[] = {
        {"https://tomeweave.app", false, "main", "main"},        // a remote page in main
        {"https://ads.example", false, "main", "main"},          // an iframe of another origin
        {"", false, "main", "main"},                             // origin not told
        {"tomeweave://localhost", true, "settings", "settings"}, // another window
        {"tomeweave://localhost", true, "Main", "Main"},
        {"tomeweave://localhost", true, "", ""},
        {"tomeweave://localhost", true, "main-2", "main"}, // web-view label is no help
    };
    for (const Caller& c : strangers) {
        // Every key the set grants is tried, so no grant may reach any of these callers.
        for (const auto& [key, grants] : gate.permissions().granted_commands) {
            auto d = gate.check_plugin_command(key, c);
            EXPECT_FALSE(d.allowed) << key << " from " << c.origin << " in " << c.window_label;
        }
        // Host commands are refused to these callers with the same text, even though
        // checks_host_commands is false.
        for (const char* host : {"export_epub", "subscribe_newsletter"}) {
            auto d = gate.check_host_command(host, c);
            EXPECT_FALSE(d.allowed) << host << " from " << c.origin << " in " << c.window_label;
            EXPECT_EQ(d.refusal, std::string("Command ") + host + " not allowed by ACL");
        }
    }
    // The own page still reaches the host command.
    EXPECT_TRUE(gate.check_host_command("export_epub", kOwnPage).allowed);
}

// The file commands' scope under a temporary home, as the plugin applies it.
struct FileScope : ::testing::Test {
    TempHome t;
    Gate gate{make_permission_set()};
    // These fields mirror where the test expects BaseDirectories to put the app's folders under
    // the temporary home: data, config and cache in per-identifier folders, documents in
    // Documents.
    fs::path data = t.home() / ".local/share" / kId;
    fs::path config = t.home() / ".config" / kId;
    fs::path cache = t.home() / ".cache" / kId;
    fs::path docs = t.home() / "Documents";

    // Asserts that the gate admits key for the own page, then returns the fs scope lists for the
    // grants that the decision carried.
    ScopeLists lists_for(const char* key) const {
        auto d = gate.check_plugin_command(key, kOwnPage);
        EXPECT_TRUE(d.allowed) << key;
        return gate.scope_lists_for("fs", d.grants);
    }
    // With a nullopt base directory the path is checked as given, so only absolute paths can pass,
    // as the relative-path cases show.
    static bool allowed(const PathScope& scope, const fs::path& p, const ScopeLists& lists) {
        return scope.check_path(p.string(), std::nullopt, lists).ok();
    }
};

TEST_F(FileScope, ScopeFoldersThemselvesTheirEntriesAndEverythingBelow) {
    // Only some folders exist on disk; config, cache and the deeper paths do not, so admission
    // does not depend on a path existing.
    fs::create_directories(data / "books");
    fs::create_directories(docs);
    PathScope scope{BaseDirectories(kId)};
    for (const char* key : {"plugin:fs|write_text_file", "plugin:fs|rename"}) {
        const ScopeLists lists = lists_for(key);
        // Each folder is admitted itself, with its direct entries and at any depth. This holds for
        // write_text_file, whose grants carry no command scope, and for rename, whose fifth grant
        // does.
        for (const fs::path& folder : {data, config, cache, data / "logs", docs}) {
            for (const fs::path& p : {folder, folder / "entry.json", folder / "a/b/c/deep.json"})
                EXPECT_TRUE(allowed(scope, p, lists)) << key << " " << p;
        }
        // The "-evil" folder shares the identifier as a string prefix but not as a whole folder
        // name. "$APP" under home is literal text, not the variable.
        const fs::path refused[] = {
            t.home() / "notes.txt",
            t.home() / ".local/share/other.app/x",
            t.home() / ".local/share" / (std::string(kId) + "-evil") / "x",
            t.home() / "Downloads/x",
            t.home() / "$APP/x", // "$APP" is a folder name here, not a variable
            t.root() / "tmp/x",
            "/etc/passwd",
        };
        // Relative paths with no base directory fail with "forbidden path: " followed by the path
        // as given, even when they start with a variable's name.
        for (const fs::path& p : refused)
            EXPECT_FALSE(allowed(scope, p, lists)) << key << " " << p;
        // Relative paths, whatever their first folder is called, admit nothing.
        for (const char* rel : {"$APP/x", "$APP", "$APPDATA/x", "x"})
            EXPECT_EQ(scope.check_path(rel, std::nullopt, lists).error(),
                      std::string("forbidden path: ") + rel);
    }
}

TEST_F(FileScope, BaseDirectoryJoinAndFoldersInOtherCapitals) {
    PathScope scope{BaseDirectories(kId)};
    const ScopeLists lists = lists_for("plugin:fs|write_text_file");
    // check_path joins a relative path onto the base directory the number selects. The expected
    // value shows that 14 lands in the data folder.
    auto r = scope.check_path("books/b1/index.json", 14, lists);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.value(), data / "books/b1/index.json");
    EXPECT_TRUE(scope.check_path("books", 15, lists).ok());
    EXPECT_FALSE(scope.check_path("x", 21, lists).ok()); // the home folder itself is no scope
    // Other folders on a file system that tells letter case apart.
    EXPECT_FALSE(allowed(scope, t.home() / ".local/share/COM.TomeWeave.Desktop/b.json", lists));
    // Matching is case-sensitive, so folders that differ from the scoped ones only in capitals
    // count as other folders.
    EXPECT_FALSE(allowed(scope, t.home() / ".LOCAL/share" / kId / "b.json", lists));
    EXPECT_FALSE(allowed(scope, t.home() / "DOCUMENTS/b.json", lists));
    EXPECT_FALSE(allowed(scope, t.home() / "documents/private.txt", lists));
}

TEST_F(FileScope, EscapesThroughDotsAndLinksAreRefused) {
    fs::create_directories(data);
    const fs::path outside = t.root() / "outside";
    TempHome::write(outside / "secret.txt");
    // A link inside the data folder points out of it. Paths through it are refused, even for a
    // file that does not exist yet, so a path under the data folder cannot reach outside through
    // the link.
    fs::create_symlink(outside, data / "escape");
    PathScope scope{BaseDirectories(kId)};
    const ScopeLists lists = lists_for("plugin:fs|write_text_file");
    for (const char* rel :
         {"../x", "books/../../x", "..", "escape/secret.txt", "escape/new.txt", "escape"}) {
        auto r = scope.check_path(rel, 14, lists);
        ASSERT_FALSE(r.ok()) << rel;
        // The error quotes the relative path as passed, not the joined one.
        EXPECT_EQ(r.error(), std::string("forbidden path: ") + rel);
    }
    // An absolute path that climbs out with .. segments is refused, even though its text starts
    // with the data folder.
    EXPECT_FALSE(allowed(scope, data.string() + "/../../../../etc/passwd", lists));
}

TEST_F(FileScope, PickedPathAdmitsOnlyItselfAndOnlyThisRun) {
    const fs::path exports = t.root() / "exports";
    fs::create_directories(exports);
    // The picked name contains *, [ and ], which a glob would read as patterns.
    const fs::path picked = exports / "draft*[1].tomeweave";
    const ScopeLists lists = lists_for("plugin:fs|write_text_file");
    {
        PathScope scope{BaseDirectories(kId)};
        EXPECT_FALSE(allowed(scope, picked, lists));
        // Admits the picked file by its exact path, for this PathScope only.
        scope.allow_picked_path(picked);
        EXPECT_TRUE(allowed(scope, picked, lists));
        // Creating the file between checks does not change the answer.
        TempHome::write(picked); // written, then written again in the same run
        EXPECT_TRUE(allowed(scope, picked, lists));
        // These cover names the picked text would match as a glob, another case, and a longer
        // name. They stay refused, and so does the folder the picked file sits in.
        for (const char* other : {"draft-x1.tomeweave", "draft*1.tomeweave", "draftA[1].tomeweave",
                                  "DRAFT*[1].tomeweave", "draft*[1].tomeweave.bak"})
            EXPECT_FALSE(allowed(scope, exports / other, lists)) << other;
        EXPECT_FALSE(allowed(scope, exports, lists));
    }
    // A fresh PathScope knows nothing of earlier picks, so the file is forbidden again.
    PathScope after_restart{BaseDirectories(kId)};
    EXPECT_EQ(after_restart.check_path(picked.string(), std::nullopt, lists).error(),
              "forbidden path: " + picked.string());
}

TEST(OpenerGate, OpensMailStoreReviewAndThePrivacyPageOnly) {
    const Gate gate(make_permission_set());
    auto d = gate.check_plugin_command("plugin:opener|open_url", kOwnPage);
    ASSERT_TRUE(d.allowed);
    // The opener's lists come from open_url's one grant, tied to scope 2: mail links, the
    // store-review pattern and the privacy URL.
    const ScopeLists lists = gate.scope_lists_for("opener", d.grants);
    const std::string privacy(kPrivacyPolicyUrl);
    struct Case {
        std::string url;
        bool allowed;
    };
    // Any mailto link passes, even an empty one. The privacy URL passes only exactly: not with a
    // slash, a query, a suffix or another scheme.
    const Case cases[] = {
        {"mailto:support@tomeweave.app", true},
        {"mailto:", true},
        {"ms-windows-store://review/?ProductId=9NBLGGH4NNS1", true},
        {privacy, true},
        {privacy + "/", false},
        {privacy + "?x=1", false},
        {privacy + "-terms", false},
        {"http://tomeweave.app/privacy", false},
        {"https://tomeweave.app/", false},
        {"https://example.org/", false},
        {"ms-windows-store://pdp/?ProductId=9N", false},
        {"file:///etc/passwd", false},
        {"tel:+4912345", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(check_url(c.url, std::nullopt, lists).ok(), c.allowed) << c.url;
    // The refusal names the URL and, when a program is given, adds it after "with".
    EXPECT_EQ(check_url("https://example.org/", std::nullopt, lists).error(),
              "Not allowed to open url https://example.org/");
    EXPECT_EQ(check_url("https://example.org/", std::string("firefox"), lists).error(),
              "Not allowed to open url https://example.org/ with firefox");
}

} // namespace
} // namespace tw
