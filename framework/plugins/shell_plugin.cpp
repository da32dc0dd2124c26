// "shell|open": web, mail and phone links only, each handed to the system's default handler.
#include <array>

#include "command_args.hpp"
#include "framework/ascii_text.hpp"
#include "framework/opener_scope.hpp"
#include "framework/platform.hpp"
#include "plugins.hpp"

namespace tw {

namespace {

// A link of one of the admitted schemes with something after the scheme, and neither a hidden
// character nor a blank, which no URL holds.
bool openable(std::string_view link) {
    static constexpr std::array<std::string_view, 4> prefixes = {"mailto:", "tel:", "http://",
                                                                 "https://"};
    if (has_hidden_link_character(link) || link.find(' ') != std::string_view::npos)
        return false;
    for (auto prefix : prefixes)
        if (starts_with_ignoring_case(link, prefix) && link.size() > prefix.size())
            return true;
    return false;
}

class ShellPlugin : public Plugin {
public:
    std::string name() const override { return "shell"; }

    bool handle(PluginCall& call) override {
        if (call.command != "open")
            return false;
        answer(*call.call.responder, open(call));
        return true;
    }

private:
    static CommandResult open(PluginCall& call) {
        CommandArgs args(command_key("shell", call.command), call.call.payload);
        std::string link = args.string("path");
        auto with = args.optional_string("with");
        if (!args.ok())
            return command_failure(args.error());
        if (!openable(link))
            return command_failure(
                "shell open only accepts http://, https://, mailto: and tel: URLs: " + link);
        // Naming the program would let the page choose what runs; the default handler decides.
        if (with)
            return command_failure("shell open cannot choose the program to open with: " + *with);
        if (auto error = call.context.platform.open_url(link, std::nullopt))
            return command_failure(*error);
        return Json(nullptr);
    }
};

} // namespace

std::unique_ptr<Plugin> make_shell_plugin() {
    return std::make_unique<ShellPlugin>();
}

} // namespace tw
