#include "command_router.hpp"

#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <glib.h>

#include "framework/gate.hpp"
#include "framework/path_scope.hpp"
#include "framework/runtime.hpp"
#include "src/lib/args/decode.hpp"
#include "src/lib/args/fast_export_args.hpp"
#include "src/lib/epub/export_epub.hpp"
#include "src/lib/mailing_list_settings.hpp"
#include "src/lib/newsletter/subscribe.hpp"

namespace tw {

namespace {

constexpr std::string_view kExportEpub = "export_epub";
constexpr std::string_view kSubscribeNewsletter = "subscribe_newsletter";
constexpr std::string_view kArgsKey = "args";

std::string invalid_args_text(std::string_view command, std::string_view cause) {
    std::string text = "invalid args `";
    text += kArgsKey;
    text += "` for command `";
    text += command;
    text += "`: ";
    text += cause;
    return text;
}

// The command's record from the value under "args" of a JSON payload, or the invalid-arguments
// text. The value is handed to decode as an rvalue: nothing reads the payload afterwards.
template <class Record, class Decode>
Result<Record> take_args(Json& payload, std::string_view command, Decode decode) {
    const std::string name(command);
    const std::string key(kArgsKey);
    const auto args = payload.is_object() ? payload.find(key) : payload.end();
    if (!payload.is_object() || args == payload.end())
        return Result<Record>::failure(
            invalid_args_text(command, "command " + name + " missing required key " + key));
    Result<Record> record = decode(std::move(*args));
    if (!record)
        return Result<Record>::failure(invalid_args_text(command, record.error()));
    return record;
}

// The same from the call as it arrived: a bytes payload is refused, a body text that is not JSON
// gets the transport's refusal of such a body.
template <class Record, class Decode>
Result<Record> take_args(CommandCall& call, std::string_view command, Decode decode) {
    if (std::holds_alternative<Bytes>(call.payload)) {
        const std::string name(command);
        const std::string key(kArgsKey);
        return Result<Record>::failure(
            invalid_args_text(command, "command " + name + " expected a value for key " + key +
                                           " but the IPC call used a bytes payload"));
    }
    if (auto refusal = materialize_json_payload(call))
        return Result<Record>::failure(std::move(*refusal));
    return take_args<Record>(std::get<Json>(call.payload), command, decode);
}

// The page's own shape of the record is read straight from the body text, without building the
// JSON value of the whole book; any other text goes the exact way, which words the refusals.
Result<ExportArgs> take_export_args(CommandCall& call) {
    if (const auto* body = std::get_if<JsonText>(&call.payload)) {
        if (auto args = fast_export_args(body->text))
            return std::move(*args);
    }
    return take_args<ExportArgs>(
        call, kExportEpub, [](Json&& value) { return deserialize_export_args(std::move(value)); });
}

void answer(Responder& responder, const std::optional<std::string>& error) {
    if (error)
        responder.reject(*error);
    else
        responder.resolve(nullptr);
}

void run_export_epub(CommandCall& call, PluginContext& context) {
    auto args = take_export_args(call);
    // The body (megabytes for a book with a cover) is no longer needed while the book is built.
    call.payload = Json();
    if (!args) {
        call.responder->reject(args.error());
        return;
    }
    // The page names the file to write; it must lie inside the file-system scope, like every
    // path the page's own file commands may write.
    const auto path = context.paths.check_path(args.value().path, std::nullopt,
                                               context.gate.scope_lists_for("fs", {}));
    if (!path) {
        call.responder->reject(path.error());
        return;
    }
    args.value().path = path.value().string();
    try {
        answer(*call.responder, export_epub(std::move(args.value())));
    } catch (const std::exception& e) {
        call.responder->reject(e.what());
    }
}

void run_subscribe_newsletter(CommandCall& call, const BaseDirectories& dirs) {
    auto args = take_args<SubscribeArgs>(
        call, kSubscribeNewsletter, [](Json&& value) { return deserialize_subscribe_args(value); });
    if (!args) {
        call.responder->reject(args.error());
        return;
    }
    const auto loaded = load_mailing_list_settings(dirs);
    if (!loaded.complete()) {
        std::string names;
        for (const auto& name : loaded.missing)
            names += (names.empty() ? "" : ", ") + name;
        g_warning("subscribe_newsletter: missing mailing list settings: %s", names.c_str());
        call.responder->reject("Mailing list service is not configured");
        return;
    }
    subscribe_newsletter(args.value(), loaded.settings,
                         [responder = call.responder](std::optional<std::string> error) {
                             answer(*responder, error);
                         });
}

} // namespace

bool command_router(CommandCall& call, PluginContext& context) {
    const std::string_view name = call.name;
    if (name.size() == kSubscribeNewsletter.size() && name == kSubscribeNewsletter) {
        spawn([call = std::move(call), dirs = context.paths.dirs()]() mutable {
            try {
                run_subscribe_newsletter(call, dirs);
            } catch (const std::exception& e) {
                call.responder->reject(e.what());
            }
        });
        return true;
    }
    if (name.size() == kExportEpub.size() && name == kExportEpub) {
        run_export_epub(call, context);
        return true;
    }
    return false;
}

} // namespace tw
