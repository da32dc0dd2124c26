/*
 * Turns HTTP requests made to the page origin's IPC path into command calls for a
 * CommandDispatcher. is_ipc_request picks such requests out. handle_ipc_request checks the method,
 * percent-decodes the command name from the path, and records the caller's claimed origin and
 * whether it is exactly the page's. It then picks the payload form from the Content-Type and hands
 * the call, with a shared Responder wrapping deliver, to the dispatcher. A malformed request is
 * answered at once through deliver and never dispatched.
 */
#include "ipc_transport.hpp"

#include <optional>
#include <utility>

#include "ascii_text.hpp"

namespace tw {

namespace {

std::string_view path_of(std::string_view uri, std::string_view origin) {
    uri.remove_prefix(origin.size());
    auto end = uri.find_first_of("?#");
    return uri.substr(0, end);
}

std::optional<std::string> percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // A "%" needs two more characters: "ab%4" ends too early, and the whole name is refused
        // rather than kept partly decoded.
        if (i + 2 >= text.size())
            return std::nullopt;
        int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += char(hi * 16 + lo);
        i += 2;
    }
    return out;
}

// Only the part before any ";" parameter, with trailing blanks cut and lower-cased, so
// "Application/Octet-Stream; x=1" compares as "application/octet-stream"; a missing header gives
// "".
std::string media_type(const HttpRequest& request) {
    std::string type = request.header("Content-Type").value_or("");
    type = type.substr(0, type.find(';'));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t'))
        type.pop_back();
    for (auto& c : type)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return type;
}

// The whole origin, compared byte for byte: an origin that merely starts like the page's is
// another host.
bool is_page_origin(std::string_view origin, std::string_view page_origin) {
    return !origin.empty() && origin == page_origin;
}

Caller caller_of(const HttpRequest& request, const RequestSource& source) {
    Caller caller;
    caller.origin = caller_origin(request);
    caller.local = is_page_origin(caller.origin, source.page_origin);
    caller.window_label = source.window_label;
    caller.webview_label = source.webview_label;
    return caller;
}

} // namespace

std::string origin_of(std::string_view url) {
    auto scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos || scheme_end == 0)
        return {};
    auto host_end = url.find_first_of("/?#", scheme_end + 3);
    return std::string(url.substr(0, host_end));
}

std::string caller_origin(const HttpRequest& request) {
    // An Origin header wins whenever present, even "null" or empty, and the Referer is then not
    // consulted.
    if (auto origin = request.header("Origin"))
        return *origin;
    if (auto referer = request.header("Referer"))
        return origin_of(*referer);
    return {};
}

bool from_page_origin(const HttpRequest& request, std::string_view page_origin) {
    return is_page_origin(caller_origin(request), page_origin);
}

bool is_ipc_request(const HttpRequest& request, std::string_view page_origin) {
    std::string_view uri = request.uri;
    return uri.substr(0, page_origin.size()) == page_origin &&
           path_of(uri, page_origin).substr(0, kIpcPathPrefix.size()) == kIpcPathPrefix;
}

void handle_ipc_request(const HttpRequest& request, const RequestSource& source,
                        CommandDispatcher& dispatcher, Responder::Deliver deliver) {
    handle_ipc_request(HttpRequest(request), source, dispatcher, std::move(deliver));
}

void handle_ipc_request(HttpRequest&& request, const RequestSource& source,
                        CommandDispatcher& dispatcher, Responder::Deliver deliver) {
    if (request.method != "POST")
        return deliver(error_response("IPC calls must use POST"));

    // Relies on the uri having passed is_ipc_request, since origin and prefix are skipped by
    // length: "plugin%3Afs%7Cexists" is left and decodes to "plugin:fs|exists".
    auto encoded = path_of(request.uri, source.page_origin).substr(kIpcPathPrefix.size());
    auto name = percent_decode(encoded);
    if (!name || name->empty())
        return deliver(error_response("invalid IPC command name"));

    CommandCall call;
    call.name = std::move(*name);
    call.caller = caller_of(request, source);

    // Not parsed here: the gate may refuse the call first, and the host's commands decode their
    // large arguments from the text itself (see parse_json_text for everyone else).
    if (media_type(request) == "application/octet-stream")
        call.payload = Bytes(request.body.begin(), request.body.end());
    else if (request.body.empty())
        call.payload = Json::object();
    else
        call.payload = JsonText{std::move(request.body)};

    // Shared, so the answer can still be sent after this function has returned.
    call.responder = std::make_shared<Responder>(std::move(deliver));
    dispatcher.dispatch(std::move(call));
}

} // namespace tw
