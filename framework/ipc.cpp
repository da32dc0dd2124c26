/*
 * Builds JSON answers for page calls and turns body text into JSON: Responder::answer lets only
 * its first answer through and posts delivery to the main thread, and materialize_json_payload
 * swaps a JsonText payload for its parsed value.
 */
#include "ipc.hpp"

#include "main_thread.hpp"

namespace tw {

namespace {
HttpResponse json_response(int status, const Json& value) {
    return HttpResponse{
        status, "application/json", {}, value.dump(-1, ' ', false, Json::error_handler_t::replace)};
}
} // namespace

void Responder::answer(int status, const Json& value) {
    // exchange checks and marks in one step, so two threads answering at once deliver only one
    // response.
    if (answered_.exchange(true))
        return;
    run_on_main([deliver = deliver_, response = json_response(status, value)]() mutable {
        deliver(std::move(response));
    });
}

HttpResponse error_response(const std::string& text) {
    return json_response(400, Json(text));
}

Result<Json> parse_json_text(const JsonText& body, std::string_view command) {
    Json value = Json::parse(body.text, nullptr, false);
    if (value.is_discarded()) {
        std::string text = "invalid IPC body: the argument of ";
        text.append(command).append(" is not valid JSON");
        return Result<Json>::failure(std::move(text));
    }
    return value;
}

std::optional<std::string> materialize_json_payload(CommandCall& call) {
    const auto* body = std::get_if<JsonText>(&call.payload);
    if (body == nullptr)
        return std::nullopt;
    auto value = parse_json_text(*body, call.name);
    if (!value)
        return value.error();
    call.payload = std::move(value.value());
    return std::nullopt;
}

} // namespace tw
