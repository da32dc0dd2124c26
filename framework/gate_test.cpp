/*
 * Tests Gate against one sample PermissionSet. They cover a table of plugin keys and callers with
 * the expected decisions, the fixed rule for host commands, and how scope lists join global and
 * command scopes. For every refused case, the test also checks that no grants come back and that
 * the refusal text is built from the key.
 */
#include "framework/gate.hpp"

#include <gtest/gtest.h>

namespace tw {
namespace {

// Window patterns come first, and web-view patterns and a command-scope id are optional, so most
// grants here match by window label only.
CommandGrant grant(GrantOrigin origin, std::vector<std::string> windows,
                   std::vector<std::string> webviews = {},
                   std::optional<std::uint64_t> scope = std::nullopt) {
    return CommandGrant{std::move(origin), std::move(windows), std::move(webviews), scope};
}

// The empty pattern is never read, because origin_fits returns on the local flag first.
const GrantOrigin kLocal{true, ""};

Caller local_main() {
    // The fields are the origin, the local flag, the window label and the web-view label, in that
    // order, as the cases below rely on.
    return Caller{"tomeweave://localhost", true, "main", "main"};
}

// A small set that uses every kind of grant the gate understands.
PermissionSet sample_set() {
    PermissionSet set;
    set.granted_commands["plugin:fs|read_file"] = {grant(kLocal, {"main"})};
    // One grant names no scope and the other names scope 1, so rename's scope lists gain scope 1's
    // entries only.
    set.granted_commands["plugin:fs|rename"] = {grant(kLocal, {"main"}),
                                                grant(kLocal, {"main"}, {}, 1)};
    set.granted_commands["plugin:web|fetch"] = {
        grant(GrantOrigin{false, "https://docs.example.org/*"}, {"help-*"})};
    set.granted_commands["plugin:view|zoom"] = {grant(kLocal, {}, {"preview"})};
    // The star admits every window, but the refusal below fits the settings window, so remove is
    // refused there and granted elsewhere.
    set.granted_commands["plugin:fs|remove"] = {grant(kLocal, {"*"})};
    set.refused_commands["plugin:fs|remove"] = {grant(kLocal, {"settings"})};
    set.command_scopes[1].allow = {"/renames/**"};
    set.command_scopes[1].deny = {"/renames/locked"};
    // Every fs command gets this allow list ahead of its command scopes.
    set.global_scopes["fs"].allow = {"/data/**"};
    return set;
}

TEST(Gate, DecidesByKeyOriginAndLabels) {
    const Gate gate(sample_set());
    struct Case {
        const char* key;
        Caller caller;
        bool allowed;
    };
    // Labels match with case and as whole text, so "Main" and "main2" fail the pattern "main". An
    // origin with extra text after the host fails because the pattern needs "/" right after the
    // host. An empty origin and a local caller both fail the remote grant.
    const Case cases[] = {
        {"plugin:fs|read_file", local_main(), true},
        {"plugin:fs|size", local_main(), false}, // not granted at all
        {"plugin:fs|read_file", {"https://evil.example", false, "main", "main"}, false},
        {"plugin:fs|read_file", {"tomeweave://localhost", true, "Main", "Main"}, false},
        {"plugin:fs|read_file", {"tomeweave://localhost", true, "main2", "main2"}, false},
        // The web-view pattern alone admits a call from another window.
        {"plugin:view|zoom", {"tomeweave://localhost", true, "other", "preview"}, true},
        {"plugin:view|zoom", {"tomeweave://localhost", true, "preview", "other"}, false},
        // A remote grant needs a remote page whose URL its pattern matches.
        {"plugin:web|fetch", {"https://docs.example.org/guide", false, "help-1", "help-1"}, true},
        {"plugin:web|fetch", {"https://docs.example.org.evil/", false, "help-1", "help-1"}, false},
        {"plugin:web|fetch", {"", false, "help-1", "help-1"}, false},
        {"plugin:web|fetch", {"https://docs.example.org/guide", true, "help-1", "help-1"}, false},
        // A refusal wins where it fits; elsewhere the grant stands.
        {"plugin:fs|remove", {"tomeweave://localhost", true, "settings", "settings"}, false},
        {"plugin:fs|remove", local_main(), true},
    };
    // A refused decision must carry no grants: a fitting refusal returns before grants are filled,
    // and otherwise the refusal is set only when the fitting list is empty.
    for (const Case& c : cases) {
        auto d = gate.check_plugin_command(c.key, c.caller);
        EXPECT_EQ(d.allowed, c.allowed) << c.key << " from " << c.caller.window_label;
        if (c.allowed) {
            EXPECT_FALSE(d.grants.empty());
        } else {
            EXPECT_TRUE(d.grants.empty());
            EXPECT_EQ(d.refusal, std::string("Command ") + c.key + " not allowed by ACL");
        }
    }
}

TEST(Gate, HostCommandsOnlyFromTheOwnPageInMain) {
    const Gate gate(sample_set());
    EXPECT_TRUE(gate.check_host_command("export_epub", local_main()).allowed);
    // Two remote origins and a local page in another window: each fails the local-and-main test,
    // whatever the set holds.
    const Caller refused[] = {
        {"https://evil.example", false, "main", "main"},
        {"https://frame.example", false, "main", "main"}, // an iframe of another origin
        {"tomeweave://localhost", true, "settings", "settings"},
    };
    for (const Caller& c : refused) {
        auto d = gate.check_host_command("export_epub", c);
        EXPECT_FALSE(d.allowed) << c.origin << " " << c.window_label;
        EXPECT_EQ(d.refusal, "Command export_epub not allowed by ACL");
    }
}

TEST(Gate, ScopeListsJoinGlobalListsWithTheScopesOfTheFittingGrants) {
    const Gate gate(sample_set());
    auto rename = gate.check_plugin_command("plugin:fs|rename", local_main());
    ASSERT_TRUE(rename.allowed);
    ScopeLists lists = gate.scope_lists_for("fs", rename.grants);
    EXPECT_EQ(lists.allow, (std::vector<nlohmann::json>{"/data/**", "/renames/**"}));
    EXPECT_EQ(lists.deny, (std::vector<nlohmann::json>{"/renames/locked"}));

    auto read = gate.check_plugin_command("plugin:fs|read_file", local_main());
    EXPECT_EQ(gate.scope_lists_for("fs", read.grants).allow,
              (std::vector<nlohmann::json>{"/data/**"}));
    // A namespace without global lists gets only its command scopes.
    EXPECT_EQ(gate.scope_lists_for("opener", rename.grants).allow,
              (std::vector<nlohmann::json>{"/renames/**"}));
    // read_file's grant names no scope and "opener" has no global lists, so nothing remains.
    EXPECT_TRUE(gate.scope_lists_for("opener", read.grants).allow.empty());
}

} // namespace
} // namespace tw
