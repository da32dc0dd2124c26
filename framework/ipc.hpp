#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "http_message.hpp"
#include "result.hpp"

namespace tw {

using Json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// A JSON body as the page sent it, not parsed yet: a command that reads a large argument can
// decode it straight from the text instead of building a JSON value first.
struct JsonText {
    std::string text;
};

// The argument of a page call: a JSON value, raw bytes when the page sent a byte body, or the
// text of a JSON body. The transport hands every non-empty JSON body over as JsonText; the
// application parses it (parse_json_text) before a plugin sees the call, so plugins only ever get
// Json or Bytes, while the host's command handler gets the text as it came.
using Payload = std::variant<Json, Bytes, JsonText>;

// Answers one page call, at most once. It may be used from any thread; the answer always reaches
// the backend on the main thread. resolve() becomes status 200, reject() status 400, both with the
// JSON text of the value, so the page's promise resolves or rejects with that bare value.
class Responder {
public:
    using Deliver = std::function<void(HttpResponse)>;
    explicit Responder(Deliver deliver) : deliver_(std::move(deliver)) {}
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;

    void resolve(const Json& value) { answer(200, value); }
    void reject(const Json& value) { answer(400, value); }
    bool answered() const { return answered_.load(); }

private:
    void answer(int status, const Json& value);

    Deliver deliver_;
    std::atomic<bool> answered_{false};
};

// Who made a call. The transport fills it from the web view (desktop) or the server (harness);
// nothing in it comes from what the page sends.
struct Caller {
    std::string origin;        // origin of the calling document, "" when it could not be told
    bool local = false;        // the origin is the program's own page origin
    std::string window_label;  // label of the window whose web view made the request
    std::string webview_label; // label of that web view
};

// One command call from the page.
struct CommandCall {
    std::string name;
    Payload payload;
    Caller caller;
    std::shared_ptr<Responder> responder;
};

// Takes every call the transport decoded: the application's gate, plugins and command handler.
class CommandDispatcher {
public:
    virtual ~CommandDispatcher() = default;
    virtual void dispatch(CommandCall call) = 0;
};

// Answers a refused or failed call in a way the page's invoke() reports as a rejection.
HttpResponse error_response(const std::string& text);

// The JSON value of a call's body text, or the text that refuses the call named `command` because
// its body is not valid JSON.
Result<Json> parse_json_text(const JsonText& body, std::string_view command);

// Replaces a JsonText payload of the call by its JSON value; the refusal text when it is not valid
// JSON (the payload is left as it was). Json and Bytes payloads are left alone.
std::optional<std::string> materialize_json_payload(CommandCall& call);

} // namespace tw
