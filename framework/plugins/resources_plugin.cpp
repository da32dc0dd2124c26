// "resources|close": ends a file or line reader that "fs" handed out.
#include "command_args.hpp"
#include "plugins.hpp"
#include "resource_table.hpp"

namespace tw {

namespace {

class ResourcesPlugin : public Plugin {
public:
    explicit ResourcesPlugin(std::shared_ptr<ResourceTable> table) : table_(std::move(table)) {}

    std::string name() const override { return "resources"; }

    // Only close is handled; any other command returns false, which the caller reports as not
    // found.
    bool handle(PluginCall& call) override {
        if (call.command != "close")
            return false;
        answer(*call.call.responder, close(call));
        return true;
    }

private:
    // A missing or invalid rid fails through args. Zero, negative, unknown and already closed ids
    // all fail as unknown, so closing the same id twice fails the second time.
    CommandResult close(PluginCall& call) {
        CommandArgs args(command_key("resources", call.command), call.call.payload);
        auto rid = args.integer("rid");
        if (!args.ok())
            return command_failure(args.error());
        // The sign is checked before the cast, since a negative rid would otherwise become a huge
        // unsigned id.
        if (rid <= 0 || !table_->close(static_cast<std::uint64_t>(rid)))
            return command_failure(unknown_resource_id(rid));
        return Json(nullptr);
    }

    std::shared_ptr<ResourceTable> table_;
};

} // namespace

// Uses the process-wide table from shared_resource_table.
std::unique_ptr<Plugin> make_resources_plugin() {
    return make_resources_plugin_with(shared_resource_table());
}

std::unique_ptr<Plugin> make_resources_plugin_with(std::shared_ptr<ResourceTable> table) {
    return std::make_unique<ResourcesPlugin>(std::move(table));
}

} // namespace tw
