#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config_types.hpp"
#include "ipc.hpp"
#include "permissions.hpp"

namespace tw {

class Gate;
class Platform;
class PathScope;

// What the application lends every plugin for the life of the application.
struct PluginContext {
    const AppConfig& config;
    const PackageInfo& package;
    const Gate& gate;
    Platform& platform;
    PathScope& paths; // the file-system scope with the paths picked in dialogs this run
};

// One granted call on its way into a plugin.
struct PluginCall {
    std::string_view command; // the part of the key after "|"
    CommandCall& call;
    const std::vector<const CommandGrant*>& grants; // the grants that admitted the call
    PluginContext& context;
};

// A namespace of plugin commands ("fs", "dialog", ...). The gate has admitted every call that
// reaches handle(); the plugin answers call.responder exactly once (now or later) and returns true,
// or returns false without answering when it does not implement the command.
class Plugin {
public:
    virtual ~Plugin() = default;
    virtual std::string name() const = 0;
    virtual bool handle(PluginCall& call) = 0;
    // Page scripts the plugin injects at document start into every frame.
    virtual std::vector<std::string> page_scripts() const { return {}; }
};

} // namespace tw
