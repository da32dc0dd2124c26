// Native open, save and message dialogs. Answers arrive later, when the user closes the dialog.
#include <filesystem>
#include <map>
#include <mutex>

#include "command_args.hpp"
#include "framework/path_scope.hpp"
#include "framework/platform.hpp"
#include "plugins.hpp"

namespace tw {

namespace {

// Where the file dialog's settings are read: under "options", or at the top level when the call
// passes them flat.
std::string options_member(CommandArgs& args, std::string_view name) {
    std::string dotted = "options.";
    dotted.append(name);
    // The mere presence of "options" picks the dotted form, so a call holding both "options" and a
    // flat "title" reads only "options.title". A non-object "options" still selects the dotted
    // names, and file_dialog rejects it.
    return args.value("options") ? dotted : std::string(name);
}

// An absent member yields an empty list and no error. Each element must be an object with
// "extensions" as an array of strings, and "name" must be a string, null or absent. The first bad
// element stops the scan and records one failure. For example, {"name": "JSON", "extensions":
// "json"} fails because extensions is not an array. The partial list returned then is never sent,
// because file_dialog rejects first.
std::vector<FileFilter> read_filters(CommandArgs& args, const std::string& name) {
    std::vector<FileFilter> filters;
    const Json* list = args.value(name);
    if (!list)
        return filters;
    bool valid = list->is_array();
    for (std::size_t i = 0; valid && i < list->size(); ++i) {
        const Json& f = (*list)[i];
        valid = f.is_object() && f.contains("extensions") && f["extensions"].is_array();
        if (!valid)
            break;
        FileFilter filter;
        auto n = f.find("name");
        if (n != f.end() && n->is_string())
            filter.name = n->get<std::string>();
        else if (n != f.end() && !n->is_null())
            valid = false;
        for (const auto& e : f["extensions"]) {
            valid = valid && e.is_string();
            if (valid)
                filter.extensions.push_back(e.get<std::string>());
        }
        filters.push_back(std::move(filter));
    }
    if (!valid)
        args.fail(name, "must be an array of {name, extensions: string[]}");
    return filters;
}

// This is the base-directory number handed to BaseDirectories::resolve to get the fallback start
// folder of a save dialog.
constexpr int kDocumentFolder = 6;

// The folder a save dialog starts in when the page names only a file (the exporter's
// "<title>.epub"): the folder saved to last in this run, else the Documents folder, rather than
// wherever the program happened to be started.
class SaveFolder {
public:
    std::optional<std::string> start_path(const std::optional<std::string>& default_path,
                                          const BaseDirectories& dirs) const {
        namespace fs = std::filesystem;
        // Only a bare file name is placed in a folder. An absent or empty default, an absolute
        // path, or a path like "drafts/Book.epub" is returned unchanged.
        if (!default_path || default_path->empty() || default_path->find('/') != std::string::npos)
            return default_path;
        std::optional<fs::path> folder;
        {
            // The lock covers only the copy of last_, so the directory checks below run without
            // holding it.
            std::lock_guard lock(mutex_);
            folder = last_;
        }
        std::error_code ec;
        // The remembered folder is checked on every call because it may have been removed. Next
        // the Documents fallback is checked, and if neither exists the bare name is returned.
        // Example: with last_ as "/x/Exports" and that folder still present, "Book.epub" becomes
        // "/x/Exports/Book.epub".
        if (!folder || !fs::is_directory(*folder, ec))
            folder = dirs.resolve(kDocumentFolder);
        if (!folder || !fs::is_directory(*folder, ec))
            return default_path;
        return (*folder / *default_path).string();
    }

    // This runs from a dialog's answer, which may arrive after handle has returned, so last_ is
    // written under the mutex.
    void saved_to(const std::string& path) {
        std::lock_guard lock(mutex_);
        last_ = std::filesystem::path(path).parent_path();
    }

private:
    mutable std::mutex mutex_;
    std::optional<std::filesystem::path> last_;
};

// save_folder: where a save dialog starts; none for an open dialog.
void file_dialog(PluginCall& call, CommandArgs& args, FileDialogRequest::Kind kind,
                 const std::shared_ptr<SaveFolder>& save_folder) {
    // Failures are only recorded at this stage and reading goes on. The call is rejected as a
    // whole at the args.ok() check, before any dialog is shown.
    if (const Json* options = args.value("options"); options && !options->is_object())
        args.fail("options", "must be an object");
    FileDialogRequest request;
    request.kind = kind;
    request.title = args.optional_string(options_member(args, "title")).value_or("");
    request.filters = read_filters(args, options_member(args, "filters"));
    request.default_path = args.optional_string(options_member(args, "defaultPath"));
    // multiple and directory are read only for an open dialog; a save dialog ignores them even
    // when they are passed.
    if (kind == FileDialogRequest::Kind::Open) {
        request.multiple = args.boolean(options_member(args, "multiple"), false);
        request.directory = args.boolean(options_member(args, "directory"), false);
    }
    request.window_label = call.call.caller.window_label;
    if (!args.ok())
        return call.call.responder->reject(Json(args.error()));

    // Only the save command passes a SaveFolder. An open dialog therefore keeps its default path
    // as given, and its picks do not move the save start folder.
    if (save_folder)
        request.default_path =
            save_folder->start_path(request.default_path, call.context.paths.dirs());
    // The flag is copied out because request is moved into the platform call below.
    bool multiple = request.multiple;
    // The callback may run after this function returns. It therefore holds the responder and
    // save_folder by shared pointer and the path scope by address, so that scope must outlive the
    // open dialog. An absent or empty pick means the user cancelled, and it resolves to null.
    // Otherwise every picked path is allowed and the first is remembered. The answer is the whole
    // list when multiple was asked for, and only the first path otherwise.
    call.context.platform.file_dialog(
        std::move(request), [responder = call.call.responder, paths = &call.context.paths, multiple,
                             save_folder](std::optional<std::vector<std::string>> picked) {
            if (!picked || picked->empty())
                return responder->resolve(nullptr);
            // The page may use what the user picked as soon as it has the answer.
            for (const auto& p : *picked)
                paths->allow_picked_path(p);
            if (save_folder)
                save_folder->saved_to(picked->front());
            if (multiple)
                return responder->resolve(Json(*picked));
            responder->resolve(Json(picked->front()));
        });
}

void message_dialog(PluginCall& call, CommandArgs& args, MessageDialogRequest::Buttons buttons) {
    MessageDialogRequest request;
    request.buttons = buttons;
    // The message is required. The title falls back to the configured product name, and the kind
    // falls back to "info", which is one of the three accepted kinds.
    request.message = args.string("message");
    request.title = args.optional_string("title").value_or(call.context.config.product_name);
    request.kind = args.optional_string("kind").value_or("info");
    if (request.kind != "info" && request.kind != "warning" && request.kind != "error")
        args.fail("kind", "must be \"info\", \"warning\" or \"error\"");
    request.ok_label = args.optional_string("okLabel");
    // A cancel label is read only for the two-button kinds.
    if (buttons != MessageDialogRequest::Buttons::Ok)
        request.cancel_label = args.optional_string("cancelLabel");
    request.window_label = call.call.caller.window_label;
    if (!args.ok())
        return call.call.responder->reject(Json(args.error()));

    bool is_message = buttons == MessageDialogRequest::Buttons::Ok;
    // A plain message always resolves to the string "Ok", whatever the backend reports. ask and
    // confirm resolve to the user's choice as a boolean.
    call.context.platform.message_dialog(
        std::move(request), [responder = call.call.responder, is_message](bool confirmed) {
            if (is_message)
                return responder->resolve("Ok");
            responder->resolve(confirmed);
        });
}

// Routes the five dialog commands to file_dialog or message_dialog, and owns the one SaveFolder
// that all of its save dialogs share.
class DialogPlugin : public Plugin {
public:
    std::string name() const override { return "dialog"; }

    bool handle(PluginCall& call) override {
        using Kind = FileDialogRequest::Kind;
        using Buttons = MessageDialogRequest::Buttons;
        using Folder = const std::shared_ptr<SaveFolder>&;
        // The table is built once, on first use. Its entries are captureless lambdas so they fit a
        // plain function pointer, and the folder is passed in on each call instead of being
        // captured.
        static const std::map<std::string_view, void (*)(PluginCall&, CommandArgs&, Folder)>
            commands = {
                {"open", [](PluginCall& c, CommandArgs& a,
                            Folder) { file_dialog(c, a, Kind::Open, nullptr); }},
                {"save",
                 [](PluginCall& c, CommandArgs& a, Folder f) { file_dialog(c, a, Kind::Save, f); }},
                {"message",
                 [](PluginCall& c, CommandArgs& a, Folder) { message_dialog(c, a, Buttons::Ok); }},
                {"ask", [](PluginCall& c, CommandArgs& a,
                           Folder) { message_dialog(c, a, Buttons::YesNo); }},
                {"confirm", [](PluginCall& c, CommandArgs& a,
                               Folder) { message_dialog(c, a, Buttons::OkCancel); }},
            };
        auto it = commands.find(call.command);
        // An unknown command returns false, and this plugin leaves the call unanswered.
        if (it == commands.end())
            return false;
        CommandArgs args(command_key("dialog", call.command), call.call.payload);
        // The handler answers through the responder, possibly later. Returning true only means
        // that the command belongs to this plugin.
        it->second(call, args, save_folder_);
        return true;
    }

private:
    // Shared with the answers of dialogs still open.
    std::shared_ptr<SaveFolder> save_folder_ = std::make_shared<SaveFolder>();
};

} // namespace

// Each plugin made here has its own SaveFolder, so the remembered folder is not shared between
// instances.
std::unique_ptr<Plugin> make_dialog_plugin() {
    return std::make_unique<DialogPlugin>();
}

} // namespace tw
