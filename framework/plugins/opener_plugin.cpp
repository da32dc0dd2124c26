// Opens links in the system's handlers, within the opener's URL scope.
#include "command_args.hpp"
#include "framework/gate.hpp"
#include "framework/opener_scope.hpp"
#include "framework/platform.hpp"
#include "link_click_script.hpp"
#include "plugins.hpp"

namespace tw {

namespace {

class OpenerPlugin : public Plugin {
public:
    explicit OpenerPlugin(bool link_click_script) : link_click_script_(link_click_script) {}

    std::string name() const override { return "opener"; }

    bool handle(PluginCall& call) override {
        if (call.command != "open_url")
            return false;
        answer(*call.call.responder, open_url(call));
        return true;
    }

    std::vector<std::string> page_scripts() const override {
        if (!link_click_script_)
            return {};
        return {std::string(link_click_script())};
    }

private:
    static CommandResult open_url(PluginCall& call) {
        CommandArgs args(command_key("opener", call.command), call.call.payload);
        std::string url = args.string("url");
        auto with = args.optional_string("with");
        if (!args.ok())
            return command_failure(args.error());
        auto allowed =
            check_url(url, with, call.context.gate.scope_lists_for("opener", call.grants));
        if (!allowed)
            return command_failure(allowed.error());
        // No scope entry names an application, so a link is only ever handed to the system's
        // default handler: a page-chosen program would be a program the page runs.
        if (with)
            return command_failure(check_url(url, with, ScopeLists{}).error());
        if (auto error = call.context.platform.open_url(url, with))
            return command_failure(*error);
        return Json(nullptr);
    }

    bool link_click_script_;
};

} // namespace

std::unique_ptr<Plugin> make_opener_plugin(bool link_click_script) {
    return std::make_unique<OpenerPlugin>(link_click_script);
}

} // namespace tw
