/*
 * Builds the permission record for the one window. Each granted command is keyed
 * "plugin:<namespace>|<command>" and holds one or more grants, each limited to local origin and
 * the window "main". Two commands carry numeric scope references that must match keys filled later
 * in command_scopes. The file system also gets a global allow list, and checks_host_commands is
 * turned off.
 */
#include "config/permission_set.hpp"

#include <initializer_list>
#include <string>

namespace tw {
namespace {

// Scope ids shared by the grants that reference them and the command_scopes entries that define
// them.
constexpr std::uint64_t kRenameScope = 1;
constexpr std::uint64_t kOpenerScope = 2;

// Without a scope argument, the grant carries no scope reference.
CommandGrant main_window_grant(std::optional<std::uint64_t> scope = std::nullopt) {
    CommandGrant g;
    g.origin.local = true;
    g.window_patterns = {"main"};
    g.scope_ref = scope;
    return g;
}

// Assigning the key replaces any grants already under it, so a later call for the same command
// overwrites an earlier one.
void grant_each(PermissionSet& set, std::string_view ns, std::initializer_list<const char*> cmds,
                std::size_t grants_per_key = 1) {
    for (const char* cmd : cmds) {
        std::string key = "plugin:" + std::string(ns) + "|" + cmd;
        set.granted_commands[key] = std::vector<CommandGrant>(grants_per_key, main_window_grant());
    }
}

nlohmann::json path_entry(const char* path) {
    return nlohmann::json{{"path", path}};
}

std::vector<nlohmann::json> fs_global_allow() {
    // These first four entries are plain JSON strings, while every later entry is an object with a
    // "path" key.
    std::vector<nlohmann::json> allow = {"$APP/**", "$APP/*", "$APPDATA/**", "$APPDATA/*"};
    for (int twice = 0; twice < 2; ++twice)
        for (const char* p : {"$DOCUMENT", "$DOCUMENT/*", "$DOCUMENT", "$DOCUMENT/**"})
            allow.push_back(path_entry(p));
    // Each of the 4 suffixes adds a bare entry and a suffixed entry for 5 folders, so this loop
    // adds 40 entries. With the 4 strings and the 8 "$DOCUMENT" entries, the list holds 52.
    for (const char* suffix : {"/*", "/**", "/*", "/**"}) {
        for (const char* folder :
             {"$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE", "$APPLOG"}) {
            allow.push_back(path_entry(folder));
            allow.push_back(path_entry((std::string(folder) + suffix).c_str()));
        }
    }
    return allow;
}

} // namespace

PermissionSet make_permission_set() {
    PermissionSet set;

    grant_each(set, "app",
               {"bundle_type", "framework_version", "identifier", "name", "register_listener",
                "remove_listener", "version"});
    grant_each(set, "dialog", {"ask", "confirm", "message", "open", "save"});
    grant_each(set, "event", {"emit", "emit_to", "listen", "unlisten"});
    // These eight commands get five identical grants each, and those of the next call get four.
    grant_each(set, "fs",
               {"exists", "mkdir", "read_dir", "read_file", "read_text_file",
                "read_text_file_lines", "read_text_file_lines_next", "rename"},
               5);
    grant_each(set, "fs",
               {"copy_file", "create", "fstat", "ftruncate", "lstat", "open", "read", "remove",
                "seek", "stat", "truncate", "unwatch", "watch", "write", "write_file",
                "write_text_file"},
               4);
    // This must follow the call that creates the rename key: operator[] on a missing key would
    // make an empty vector, and back() would have no element. Only the last of rename's five
    // grants gets the scope.
    set.granted_commands["plugin:fs|rename"].back().scope_ref = kRenameScope;
    grant_each(set, "image", {"from_bytes", "from_path", "new", "rgba", "size"});
    grant_each(set, "menu",
               {"append",
                "create_default",
                "get",
                "insert",
                "is_checked",
                "is_enabled",
                "items",
                "new",
                "popup",
                "prepend",
                "remove",
                "remove_at",
                "set_accelerator",
                "set_as_app_menu",
                "set_as_help_menu_for_nsapp",
                "set_as_window_menu",
                "set_as_windows_menu_for_nsapp",
                "set_checked",
                "set_enabled",
                "set_icon",
                "set_text",
                "text"});
    // open_url gets a single grant that points at the opener scope.
    set.granted_commands["plugin:opener|open_url"] = {main_window_grant(kOpenerScope)};
    grant_each(set, "path",
               {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
                "resolve_directory"});
    grant_each(set, "resources", {"close"});
    grant_each(set, "shell", {"open"});
    grant_each(set, "tray",
               {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
                "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
                "set_visible"});
    grant_each(
        set, "webview",
        {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"});
    // Queries and the maximise toggle only: nothing that moves, resizes, retitles, shows, hides or
    // closes a window.
    grant_each(set, "window",
               {"available_monitors",
                "current_monitor",
                "cursor_position",
                "get_all_windows",
                "inner_position",
                "inner_size",
                "internal_toggle_maximize",
                "is_always_on_top",
                "is_closable",
                "is_decorated",
                "is_enabled",
                "is_focused",
                "is_fullscreen",
                "is_maximizable",
                "is_maximized",
                "is_minimizable",
                "is_minimized",
                "is_resizable",
                "is_visible",
                "monitor_from_point",
                "outer_position",
                "outer_size",
                "primary_monitor",
                "scale_factor",
                "theme",
                "title"});

    // Rename's scope allows only paths under $APPDATA and $APP, matched with the recursive "**"
    // pattern.
    set.command_scopes[kRenameScope].allow = {path_entry("$APPDATA/**"), path_entry("$APP/**")};
    set.command_scopes[kOpenerScope].allow = {
        nlohmann::json{{"url", "ms-windows-store://review/*"}},
        nlohmann::json{{"url", "mailto:*"}},
        nlohmann::json{{"url", std::string(kPrivacyPolicyUrl)}},
    };

    // The global fs list applies under the "fs" key, apart from the per-command scopes above.
    set.global_scopes["fs"].allow = fs_global_allow();
    set.checks_host_commands = false;
    return set;
}

} // namespace tw
