// "app": the identity the front end asks the framework for.
#include "command_args.hpp"
#include "plugins.hpp"

namespace tw {

namespace {

class AppPlugin : public Plugin {
public:
    std::string name() const override { return "app"; }

    bool handle(PluginCall& call) override {
        const AppConfig& config = call.context.config;
        Json value;
        if (call.command == "version")
            value = config.version;
        else if (call.command == "name")
            value = config.product_name;
        else if (call.command == "identifier")
            value = config.identifier;
        else if (call.command == "framework_version")
            value = std::string(kFrameworkVersion);
        else if (call.command == "bundle_type")
            value = nullptr; // run from where it was built or copied, never from a package format
        else
            return false;
        call.call.responder->resolve(value);
        return true;
    }
};

} // namespace

std::unique_ptr<Plugin> make_app_plugin() {
    return std::make_unique<AppPlugin>();
}

} // namespace tw
