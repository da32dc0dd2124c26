#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets.hpp"
#include "config_types.hpp"
#include "gate.hpp"
#include "ipc.hpp"
#include "plugin.hpp"

namespace tw {

class App;
class Backend;

// The host's handler of plain command names, given the services plugins get too: true when it took
// the call over (it or a task it started answers it), false when the framework should answer
// "Command <name> not found".
using CommandHandler = std::function<bool(CommandCall&, PluginContext&)>;
using SetupHook = std::function<bool(App&)>;

// Everything start-up builds once and hands to the framework; read-only afterwards.
struct Context {
    AppConfig config;
    std::unique_ptr<AssetProvider> assets;
    Icon default_icon;
    PackageInfo package;
    std::unique_ptr<Gate> gate;
};

struct BuildError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class AppBuilder {
public:
    AppBuilder();
    // A plugin under a name already registered replaces the earlier one in its place.
    AppBuilder& plugin(std::unique_ptr<Plugin> plugin);
    AppBuilder& invoke_handler(CommandHandler handler);
    AppBuilder& setup(SetupHook hook);

    const std::vector<std::unique_ptr<Plugin>>& plugins() const { return plugins_; }
    bool has_invoke_handler() const { return static_cast<bool>(handler_); }
    bool has_setup_hook() const { return static_cast<bool>(setup_); }

    // Throws BuildError when the context cannot make an application (for example no window or no
    // gate). The core namespaces (app, path, window) are added by the framework itself.
    std::unique_ptr<App> build(Context context, Backend& backend);

private:
    std::vector<std::unique_ptr<Plugin>> plugins_;
    CommandHandler handler_;
    SetupHook setup_;
};

// The running application: the dispatcher behind every backend.
class App : public CommandDispatcher {
public:
    ~App() override;
    void dispatch(CommandCall call) override;

    const Context& context() const { return context_; }
    Backend& backend() { return backend_; }
    PluginContext& plugin_context() { return *plugin_context_; }
    std::vector<std::string> page_scripts() const;

    // Opens the configured windows, calls the setup hook and runs the main loop to its end.
    int run();

private:
    friend class AppBuilder;
    App(Context context, Backend& backend, std::vector<std::unique_ptr<Plugin>> plugins,
        CommandHandler handler, SetupHook setup);

    Context context_;
    Backend& backend_;
    std::vector<std::unique_ptr<Plugin>> plugins_;
    CommandHandler handler_;
    SetupHook setup_;
    std::unique_ptr<PathScope> paths_;
    std::unique_ptr<PluginContext> plugin_context_;
};

// A way of showing the front end: the GTK window with its web view, or the harness's HTTP server.
class Backend {
public:
    virtual ~Backend() = default;
    virtual Platform& platform() = 0;
    // Opens windows (or starts serving) for the app; throws BuildError when it cannot.
    virtual void start(App& app) = 0;
    // Runs the main loop until the application ends; returns the exit code.
    virtual int run_loop() = 0;
};

} // namespace tw
