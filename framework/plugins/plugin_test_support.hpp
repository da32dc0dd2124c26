/*
 * Runs plugin commands in tests the way the application would. PluginHarness builds a gate from a
 * permission set, a path scope, one resource table and eight plugins. Each call first asks the
 * gate, and only an allowed call goes to the plugin named in its key. FakePlatform fills in for
 * the platform: it answers dialogs from queues the test fills, records links and window commands,
 * and can hold dialog answers until release_held. Answers reach a shared Answer through the call's
 * responder, so a test reads them after call returns or after releasing held answers.
 */
#pragma once
// Test-only: drives the plugins as the application does (gate first, then the plugin) with a fake
// platform and a real path scope over a temporary HOME.

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <glib.h>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "framework/gate.hpp"
#include "framework/path_scope.hpp"
#include "framework/platform.hpp"
#include "framework/test_home.hpp"
#include "plugins.hpp"
#include "resource_table.hpp"

namespace tw::testing {

// Dialogs answer from scripted queues; opened links and window commands are recorded.
class FakePlatform : public Platform {
public:
    // Consumed front first, one entry per file_dialog call; when the queue is empty the callback
    // receives nullopt.
    std::deque<std::optional<std::vector<std::string>>> file_answers;
    // One entry per message_dialog call; when the queue is empty the callback receives false.
    std::deque<bool> message_answers;
    // Copies of each request, in call order, kept whether or not an answer was scripted.
    std::vector<FileDialogRequest> file_requests;
    std::vector<MessageDialogRequest> message_requests;
    // Each open_url call as (url, with), in order, recorded even when open_error makes the call
    // fail.
    std::vector<std::pair<std::string, std::optional<std::string>>> opened;
    // Returned by every open_url call: nullopt means success, and a string is the error the
    // calling plugin reports.
    std::optional<std::string> open_error;
    // Every window_command call as (label, command, args), including those answered with nullopt.
    std::vector<std::tuple<std::string, std::string, Json>> window_calls;
    std::map<std::string, Json> window_answers; // by command; others cannot be answered
    // When set, dialog answers wait here until the test sends them (as a real dialog would).
    bool hold_answers = false;
    // Completions parked by settle while hold_answers is true, run in order by release_held.
    std::vector<std::function<void()>> held;

    // The scripted answer is taken from the queue now, not when released, so answers pair with
    // dialogs in call order even while held.
    void file_dialog(FileDialogRequest request,
                     std::function<void(std::optional<std::vector<std::string>>)> done) override {
        file_requests.push_back(request);
        std::optional<std::vector<std::string>> picked;
        if (!file_answers.empty()) {
            picked = file_answers.front();
            file_answers.pop_front();
        }
        // picked is captured by value, so later changes to file_answers cannot alter a held
        // answer.
        settle([done = std::move(done), picked] { done(picked); });
    }
    void message_dialog(MessageDialogRequest request, std::function<void(bool)> done) override {
        message_requests.push_back(request);
        bool confirmed = false;
        if (!message_answers.empty()) {
            confirmed = message_answers.front();
            message_answers.pop_front();
        }
        settle([done = std::move(done), confirmed] { done(confirmed); });
    }
    std::optional<std::string> open_url(const std::string& url,
                                        const std::optional<std::string>& with) override {
        opened.emplace_back(url, with);
        return open_error;
    }
    std::optional<Json> window_command(const std::string& label, const std::string& command,
                                       const Json& args) override {
        window_calls.emplace_back(label, command, args);
        auto it = window_answers.find(command);
        // Only the window labelled main gets answers; any other label gets nullopt even for a
        // command in window_answers.
        if (label != "main" || it == window_answers.end())
            return std::nullopt;
        return it->second;
    }

    void release_held() {
        // Moving the list out first means a callback that opens another dialog while holding is on
        // queues into a fresh held list; that entry waits for the next release instead of joining
        // this loop.
        auto pending = std::move(held);
        // A moved-from vector is valid but unspecified, so clear makes it empty for certain.
        held.clear();
        for (auto& fn : pending)
            fn();
    }

private:
    // Either runs the completion at once, inside the dialog call, or parks it in held.
    void settle(std::function<void()> fn) {
        if (hold_answers)
            held.push_back(std::move(fn));
        else
            fn();
    }
};

// What a call was answered with: status 200 (resolved) or 400 (rejected), or not at all.
struct Answer {
    // Set only by the responder, so it stays false while a held dialog answer has not been
    // released.
    bool answered = false;
    // True only for status 200; any other status, including the gate's refusal, leaves it false.
    bool resolved = false;
    // The response body parsed as JSON.
    Json value;
    bool not_found = false; // the plugin declined the command
};

// Serves both as the configured identifier and as the input to BaseDirectories, so the folders the
// path scope resolves follow from it.
inline constexpr const char* kIdentifier = "com.tomeweave.desktop";

// A file that cannot be opened reads as an empty string.
inline std::string read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every name in the folder, sorted, so that a stray temporary file shows up.
inline std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The scope entries the front end's permission set gives the file commands and the opener.
inline PermissionSet test_permissions() {
    PermissionSet set;
    // Every grant is limited to the window main; scope, when given, is the key of an entry in
    // command_scopes.
    auto grant = [](std::optional<std::uint64_t> scope = std::nullopt) {
        CommandGrant g;
        g.window_patterns = {"main"};
        g.scope_ref = scope;
        return g;
    };
    // Each of these file commands gets one unscoped grant.
    for (const char* cmd : {"copy_file",
                            "create",
                            "exists",
                            "fstat",
                            "ftruncate",
                            "lstat",
                            "mkdir",
                            "open",
                            "read",
                            "read_dir",
                            "read_file",
                            "read_text_file",
                            "read_text_file_lines",
                            "read_text_file_lines_next",
                            "remove",
                            "seek",
                            "stat",
                            "truncate",
                            "unwatch",
                            "watch",
                            "write",
                            "write_file",
                            "write_text_file"})
        set.granted_commands[std::string("plugin:fs|") + cmd] = {grant()};
    // rename has two grants, one unscoped and one tied to command scope 1.
    set.granted_commands["plugin:fs|rename"] = {grant(), grant(1)};
    // open_url has only the grant tied to scope 2, so its allowed links come from those URL
    // patterns.
    set.granted_commands["plugin:opener|open_url"] = {grant(2)};
    set.granted_commands["plugin:shell|open"] = {grant()};
    set.granted_commands["plugin:resources|close"] = {grant()};
    for (const char* cmd : {"ask", "confirm", "message", "open", "save"})
        set.granted_commands[std::string("plugin:dialog|") + cmd] = {grant()};
    for (const char* cmd : {"bundle_type", "identifier", "name", "register_listener",
                            "remove_listener", "version", "framework_version"})
        set.granted_commands[std::string("plugin:app|") + cmd] = {grant()};
    for (const char* cmd : {"basename", "dirname", "extname", "is_absolute", "join", "normalize",
                            "resolve", "resolve_directory"})
        set.granted_commands[std::string("plugin:path|") + cmd] = {grant()};
    for (const char* cmd : {"inner_size", "is_maximized", "internal_toggle_maximize", "title",
                            "monitor_from_point", "get_all_windows"})
        set.granted_commands[std::string("plugin:window|") + cmd] = {grant()};
    set.granted_commands["plugin:window|close"] = {
        grant()}; // granted here only to show it is not built

    // Command scope 1, used by rename's second grant: paths below $APPDATA and $APP.
    set.command_scopes[1].allow = {{{"path", "$APPDATA/**"}}, {{"path", "$APP/**"}}};
    set.command_scopes[2].allow = {{{"url", "ms-windows-store://review/*"}}, {{"url", "mailto:*"}}};
    auto& fs = set.global_scopes["fs"];
    // The global fs scope holds patterns both as plain strings and, through the loop below, as
    // objects with a path key.
    fs.allow = {"$APP/**", "$APPDATA/**", "$APPDATA/*"};
    for (const char* p : {"$DOCUMENT", "$DOCUMENT/*", "$DOCUMENT/**", "$APPDATA", "$APPLOCALDATA",
                          "$APPLOCALDATA/**", "$APPCONFIG", "$APPCONFIG/**"})
        fs.allow.push_back({{"path", p}});
    return set;
}

// One application's worth of plugins over a temporary HOME, under the given permission set.
class PluginHarness {
public:
    // Members are built in declaration order, so home_ has set HOME before paths_ is built from
    // BaseDirectories. The fs and resources plugins get the same table_, so an id that fs hands
    // out can be closed through resources.
    explicit PluginHarness(PermissionSet permissions = test_permissions())
        : gate_(std::move(permissions)), paths_(BaseDirectories(kIdentifier)),
          table_(std::make_shared<ResourceTable>()), context_{config_, package_, gate_, platform,
                                                              paths_} {
        config_.product_name = "Tomeweave";
        config_.version = "1.6.1";
        config_.identifier = kIdentifier;
        plugins_.push_back(make_fs_plugin_with(table_));
        plugins_.push_back(make_dialog_plugin());
        plugins_.push_back(make_shell_plugin());
        plugins_.push_back(make_opener_plugin(true));
        plugins_.push_back(make_app_plugin());
        plugins_.push_back(make_path_plugin());
        plugins_.push_back(make_window_plugin());
        plugins_.push_back(make_resources_plugin_with(table_));
        // The folders are created up front so tests can write into them without creating them
        // first.
        std::filesystem::create_directories(app_data());
        std::filesystem::create_directories(documents());
    }

    FakePlatform platform;

    std::filesystem::path app_data() const { return *paths_.dirs().resolve(14); }
    std::filesystem::path documents() const { return *paths_.dirs().resolve(6); }
    const std::filesystem::path& root() const { return home_.root(); }
    ResourceTable& resources() { return *table_; }
    // Linear search by the namespace part of a command key; throws runtime_error when no plugin
    // has that name.
    Plugin& plugin(std::string_view name) {
        for (auto& p : plugins_)
            if (p->name() == name)
                return *p;
        throw std::runtime_error("no plugin " + std::string(name));
    }

    // Calls key ("plugin:<ns>|<command>") from the main window of the program's own page.
    std::shared_ptr<Answer> call_async(const std::string& key, Json args,
                                       std::string window = "main") {
        return call_payload(key, Payload(std::move(args)), std::move(window));
    }

    std::shared_ptr<Answer> call_payload(const std::string& key, Payload payload,
                                         std::string window = "main") {
        // Shared with the responder, so a held answer still lands in the same object after the
        // call returns.
        auto answer = std::make_shared<Answer>();
        CommandCall call;
        call.name = key;
        call.payload = std::move(payload);
        // The window argument fills both window fields of the caller; the grants from
        // test_permissions name only main.
        call.caller = Caller{"tomeweave://localhost", true, window, window};
        call.responder = std::make_shared<Responder>([answer](HttpResponse r) {
            answer->answered = true;
            answer->resolved = r.status == 200;
            answer->value = Json::parse(r.body);
        });
        // The gate is asked before any plugin, and a refused call never reaches one.
        auto decision = gate_.check_plugin_command(key, call.caller);
        if (!decision.allowed) {
            // A refusal is answered at once; not_found stays false.
            call.responder->reject(decision.refusal);
            return answer;
        }
        // Skips the seven characters of "plugin:". For "plugin:fs|read", rest is "fs|read", bar is
        // 2, the plugin is "fs" and the command is "read".
        auto rest = std::string_view(key).substr(7);
        auto bar = rest.find('|');
        PluginCall plugin_call{rest.substr(bar + 1), call, decision.grants, context_};
        // handle returns false when the plugin has no such command, as with window|close, which is
        // granted but not built. An unknown namespace throws from plugin().
        answer->not_found = !plugin(rest.substr(0, bar)).handle(plugin_call);
        return answer;
    }

    // Returns a copy taken when the call returns, so an answer still held by FakePlatform shows
    // answered as false.
    Answer call(const std::string& key, Json args = Json::object(), std::string window = "main") {
        return *call_async(key, std::move(args), std::move(window));
    }

private:
    // Owning the main context, as the running application's main thread does, lets answers be
    // delivered at once instead of waiting for a main loop.
    struct MainContextOwner {
        // Acquiring with nullptr takes the global default main context for this thread, for the
        // harness's lifetime.
        MainContextOwner() { g_main_context_acquire(nullptr); }
        ~MainContextOwner() { g_main_context_release(nullptr); }
    } main_context_owner_;
    TempHome home_; // first: the folders below are read from the environment it sets
    AppConfig config_;
    PackageInfo package_;
    Gate gate_;
    PathScope paths_;
    // One table shared by the fs and resources plugins.
    std::shared_ptr<ResourceTable> table_;
    PluginContext context_;
    std::vector<std::unique_ptr<Plugin>> plugins_;
};

} // namespace tw::testing
