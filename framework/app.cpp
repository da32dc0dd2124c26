/*
 * Assembles and runs the application and routes each command call from the page. AppBuilder
 * collects plugins, the host's handler and a setup hook. build checks the Context, puts the
 * framework's namespace plugins ahead of the registered ones and hands everything to App.
 * App::dispatch asks the Gate first, then sends "plugin:" keys to the plugin named by the
 * namespace and plain names to the host handler; when nobody takes the call it answers "not
 * found". run starts the backend before the setup hook and the main loop.
 */
#include "app.hpp"

#include <algorithm>

#include "path_scope.hpp"
#include "platform.hpp"
#include "plugins/plugins.hpp"

namespace tw {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

std::string not_found_text(const std::string& name) {
    return "Command " + name + " not found";
}

// A plugin whose name is already present replaces the earlier one in place, keeping its position;
// a new name goes to the end.
void add_or_replace(std::vector<std::unique_ptr<Plugin>>& plugins, std::unique_ptr<Plugin> plugin) {
    auto same = std::find_if(plugins.begin(), plugins.end(),
                             [&](const auto& p) { return p->name() == plugin->name(); });
    if (same != plugins.end())
        *same = std::move(plugin);
    else
        plugins.push_back(std::move(plugin));
}

} // namespace

AppBuilder::AppBuilder() = default;

AppBuilder& AppBuilder::plugin(std::unique_ptr<Plugin> plugin) {
    add_or_replace(plugins_, std::move(plugin));
    return *this;
}

AppBuilder& AppBuilder::invoke_handler(CommandHandler handler) {
    handler_ = std::move(handler);
    return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
    setup_ = std::move(hook);
    return *this;
}

std::unique_ptr<App> AppBuilder::build(Context context, Backend& backend) {
    // App dereferences the gate and reads the window list and identifier, so a context without
    // them is refused before anything is built.
    if (!context.gate)
        throw BuildError("the application context holds no command gate");
    if (!context.assets)
        throw BuildError("the application context holds no asset provider");
    if (context.config.windows.empty())
        throw BuildError("the configuration names no window");
    if (context.config.identifier.empty())
        throw BuildError("the configuration names no application identifier");

    // The framework's own namespaces come first; a registered plugin of the same name replaces one.
    std::vector<std::unique_ptr<Plugin>> plugins;
    // The order is app, path, window, resources; a registered plugin with one of these names takes
    // that slot.
    for (auto* make :
         {make_app_plugin, make_path_plugin, make_window_plugin, make_resources_plugin})
        add_or_replace(plugins, make());
    for (auto& p : plugins_)
        add_or_replace(plugins, std::move(p));
    // Drops the moved-from null pointers, so a second build on this builder gets only the
    // framework's plugins.
    plugins_.clear();

    return std::unique_ptr<App>(new App(std::move(context), backend, std::move(plugins),
                                        std::move(handler_), std::move(setup_)));
}

App::App(Context context, Backend& backend, std::vector<std::unique_ptr<Plugin>> plugins,
         CommandHandler handler, SetupHook setup)
    : context_(std::move(context)), backend_(backend), plugins_(std::move(plugins)),
      handler_(std::move(handler)), setup_(std::move(setup)),
      paths_(std::make_unique<PathScope>(BaseDirectories(context_.config.identifier))) {
    // The plugin context refers to the gate, the backend's platform and the path scope, so it is
    // built after paths_ exists.
    plugin_context_.reset(new PluginContext{context_.config, context_.package, *context_.gate,
                                            backend_.platform(), *paths_});
}

App::~App() = default;

std::vector<std::string> App::page_scripts() const {
    std::vector<std::string> scripts;
    for (const auto& p : plugins_)
        for (auto& s : p->page_scripts())
            scripts.push_back(std::move(s));
    return scripts;
}

void App::dispatch(CommandCall call) {
    const Gate& gate = *context_.gate;
    std::string_view name = call.name;

    // For example, "plugin:fs|rename" passes the prefix test and the gate, then splits after the
    // prefix into namespace "fs" and command "rename". A key with no bar ends as "not found".
    if (name.substr(0, kPluginPrefix.size()) == kPluginPrefix) {
        auto decision = gate.check_plugin_command(name, call.caller);
        if (!decision.allowed)
            return call.responder->reject(decision.refusal);
        // Plugins read Json (or Bytes); only an admitted call's body is worth parsing.
        if (auto refusal = materialize_json_payload(call))
            return call.responder->reject(*refusal);
        auto rest = name.substr(kPluginPrefix.size());
        auto bar = rest.find('|');
        if (bar != std::string_view::npos) {
            auto ns = rest.substr(0, bar);
            for (auto& plugin : plugins_) {
                if (plugin->name() != ns)
                    continue;
                PluginCall plugin_call{rest.substr(bar + 1), call, decision.grants,
                                       *plugin_context_};
                if (plugin->handle(plugin_call))
                    return;
                // A plugin that declines the call ends the search; the call is answered as not
                // found.
                break;
            }
        }
        return call.responder->reject(not_found_text(call.name));
    }

    // Plain names also pass the gate before the host handler sees them. A missing handler, or one
    // returning false, leads to "not found".
    auto decision = gate.check_host_command(name, call.caller);
    if (!decision.allowed)
        return call.responder->reject(decision.refusal);
    // The host's commands get a JSON body as text and parse it themselves.
    if (handler_ && handler_(call, *plugin_context_))
        return;
    call.responder->reject(not_found_text(call.name));
}

int App::run() {
    // The backend opens windows or starts serving before the setup hook runs; run_loop then blocks
    // until the application ends.
    backend_.start(*this);
    if (setup_)
        setup_(*this);
    return backend_.run_loop();
}

} // namespace tw
