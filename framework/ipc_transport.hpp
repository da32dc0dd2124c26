#pragma once

#include <string>
#include <string_view>

#include "ipc.hpp"

namespace tw {

// Where a request came from, as the backend knows it (never as the page says it).
struct RequestSource {
    std::string
        page_origin; // the program's own origin under this backend, e.g. "tomeweave://localhost"
    std::string window_label;  // the window whose web view sent the request
    std::string webview_label; // that web view's label
};

inline constexpr std::string_view kIpcPathPrefix = "/__ipc/";

// True when the request addresses the IPC endpoint of page_origin ("<origin>/__ipc/...").
bool is_ipc_request(const HttpRequest& request, std::string_view page_origin);

// The scheme, host and port of a URL ("http://a:1/x?y" -> "http://a:1"); "" when it has none.
std::string origin_of(std::string_view url);

// The origin a request says it comes from: its Origin header, else the origin of its Referer; ""
// when it has neither.
std::string caller_origin(const HttpRequest& request);

// True when caller_origin is exactly page_origin, compared as a whole: an origin that only starts
// like it ("http://127.0.0.1:8.evil.example" for "http://127.0.0.1:8"), "null" and "" are others.
bool from_page_origin(const HttpRequest& request, std::string_view page_origin);

// Decodes one IPC request and hands the call to the dispatcher, or answers at once when the request
// is malformed. The caller's origin is caller_origin(request); a call that is not
// from_page_origin (another origin, or an unknown one) is still decoded and dispatched with
// Caller::local false, so that the gate refuses it and nothing runs. A JSON body reaches the
// dispatcher unparsed, as JsonText (an empty one as an empty JSON object).
void handle_ipc_request(const HttpRequest& request, const RequestSource& source,
                        CommandDispatcher& dispatcher, Responder::Deliver deliver);
// The same, taking over the request's body instead of copying it (an export's body is megabytes).
void handle_ipc_request(HttpRequest&& request, const RequestSource& source,
                        CommandDispatcher& dispatcher, Responder::Deliver deliver);

} // namespace tw
