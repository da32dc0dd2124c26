// "path": the base directories and the lexical path helpers of the page.
#include <filesystem>
#include <map>

#include "command_args.hpp"
#include "framework/path_scope.hpp"
#include "path_names.hpp"
#include "plugins.hpp"

namespace tw {

namespace {

// Maps a numeric base directory code to its folder, optionally with a path joined on. Because join
// concatenates before normalizing, an absolute path is appended rather than substituted: folder
// "/h" with "/etc" gives "/h/etc".
CommandResult resolve_directory(PluginCall& call, CommandArgs& args) {
    auto directory = args.integer("directory");
    auto path = args.optional_string("path");
    if (!args.ok())
        return command_failure(args.error());
    // The range test rejects values the int cast could truncate. Codes outside it fail with the
    // same message as codes the resolver does not know.
    bool in_range = directory > 0 && directory < 1000;
    auto folder =
        in_range ? call.context.paths.dirs().resolve(static_cast<int>(directory)) : std::nullopt;
    if (!folder)
        return command_failure(unknown_base_directory(directory));
    // An absent or empty path returns the folder unnormalized.
    if (!path || path->empty())
        return Json(folder->string());
    return Json(path_names::join({folder->string(), *path}));
}

// Shared by the helpers that take one path string and return a string.
CommandResult single_path(CommandArgs& args, std::string (*fn)(std::string_view)) {
    std::string path = args.string("path");
    if (!args.ok())
        return command_failure(args.error());
    return Json(fn(path));
}

using PathHandler = CommandResult (*)(PluginCall&, CommandArgs&);

const std::map<std::string_view, PathHandler>& path_commands() {
    // Built once on first use. Every key is a string literal, so the string_view keys never
    // dangle.
    static const std::map<std::string_view, PathHandler> commands = {
        {"resolve_directory", resolve_directory},
        {"basename",
         [](PluginCall&, CommandArgs& args) -> CommandResult {
             std::string path = args.string("path");
             auto ext = args.optional_string("ext");
             if (!args.ok())
                 return command_failure(args.error());
             return Json(path_names::basename(path, ext));
         }},
        {"dirname",
         [](PluginCall&, CommandArgs& args) {
             // A captureless lambda converts to the plain function pointer that single_path takes.
             return single_path(args, [](std::string_view p) { return path_names::dirname(p); });
         }},
        {"extname",
         [](PluginCall&, CommandArgs& args) {
             return single_path(args, [](std::string_view p) { return path_names::extname(p); });
         }},
        {"normalize",
         [](PluginCall&, CommandArgs& args) {
             return single_path(args, [](std::string_view p) { return path_names::normalize(p); });
         }},
        {"is_absolute",
         [](PluginCall&, CommandArgs& args) -> CommandResult {
             std::string path = args.string("path");
             if (!args.ok())
                 return command_failure(args.error());
             return Json(path_names::is_absolute(path));
         }},
        {"join",
         [](PluginCall&, CommandArgs& args) -> CommandResult {
             auto parts = args.strings("paths");
             if (!args.ok())
                 return command_failure(args.error());
             return Json(path_names::join(parts));
         }},
        {"resolve",
         [](PluginCall&, CommandArgs& args) -> CommandResult {
             auto parts = args.strings("paths");
             if (!args.ok())
                 return command_failure(args.error());
             // The error-code overload keeps a failing current_path from throwing; "/" stands in
             // as cwd instead.
             std::error_code ec;
             auto cwd = std::filesystem::current_path(ec);
             return Json(path_names::resolve(parts, ec ? "/" : cwd.string()));
         }},
    };
    return commands;
}

class PathPlugin : public Plugin {
public:
    std::string name() const override { return "path"; }

    bool handle(PluginCall& call) override {
        // An unknown command returns false and leaves the call unanswered here.
        auto it = path_commands().find(call.command);
        if (it == path_commands().end())
            return false;
        CommandArgs args(command_key("path", call.command), call.call.payload);
        // Every handler returns a result, so each known command is answered exactly once, with
        // either a value or a failure.
        answer(*call.call.responder, it->second(call, args));
        return true;
    }
};

} // namespace

std::unique_ptr<Plugin> make_path_plugin() {
    return std::make_unique<PathPlugin>();
}

} // namespace tw
