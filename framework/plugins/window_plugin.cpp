// "window": the queries of a window's state and the maximise toggle, answered by the backend.
#include <set>

#include "command_args.hpp"
#include "framework/platform.hpp"
#include "plugins.hpp"

namespace tw {

namespace {

// Nothing here moves, resizes, retitles, shows, hides or closes a window.
const std::set<std::string_view>& window_commands() {
    // Only commands in this set are handled; for any other, such as close, handle returns false
    // and the call reports not found.
    static const std::set<std::string_view> commands = {"available_monitors",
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
                                                        "title"};
    return commands;
}

class WindowPlugin : public Plugin {
public:
    std::string name() const override { return "window"; }

    bool handle(PluginCall& call) override {
        // Membership is checked before any argument parsing, so an unlisted command never touches
        // the platform.
        if (!window_commands().count(call.command))
            return false;
        answer(*call.call.responder, run(call));
        return true;
    }

private:
    // Arguments are checked here; the platform computes the value returned.
    static CommandResult run(PluginCall& call) {
        CommandArgs args(command_key("window", call.command), call.call.payload);
        // Without a label argument, the command targets the window that made the call.
        std::string label = args.optional_string("label").value_or(call.call.caller.window_label);
        if (call.command == "monitor_from_point") {
            // monitor_from_point needs numeric x and y. Each bad axis is recorded on args, and the
            // failure is reported once through args.error().
            for (auto axis : {"x", "y"}) {
                const Json* v = args.value(axis);
                if (!v || !v->is_number())
                    args.fail(axis, "must be a number");
            }
        }
        if (!args.ok())
            return command_failure(args.error());
        std::string command(call.command);
        // The whole argument object is passed on, along with the label that was chosen.
        auto value = call.context.platform.window_command(label, command, args.object());
        // A platform answer of nullopt becomes a failure naming the command and the label; the
        // fake platform gives nullopt for any label other than main.
        if (!value)
            return command_failure("window command " + command + " is not available for window " +
                                   label);
        return *value;
    }
};

} // namespace

// The plugin holds no state, so each instance behaves the same.
std::unique_ptr<Plugin> make_window_plugin() {
    return std::make_unique<WindowPlugin>();
}

} // namespace tw
