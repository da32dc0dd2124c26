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

// Decodes one IPC request and hands the call to the dispatcher, or answers at once when the request
// is malformed. The caller's origin comes from the Origin header, else from the Referer; a call
// from any other origin than the page's (or from an unknown one) is still decoded and dispatched
// with Caller::local false, so that the gate refuses it and nothing runs. A JSON body reaches the
// dispatcher unparsed, as JsonText (an empty one as an empty JSON object).
void handle_ipc_request(const HttpRequest& request, const RequestSource& source,
                        CommandDispatcher& dispatcher, Responder::Deliver deliver);
// The same, taking over the request's body instead of copying it (an export's body is megabytes).
void handle_ipc_request(HttpRequest&& request, const RequestSource& source,
                        CommandDispatcher& dispatcher, Responder::Deliver deliver);

} // namespace tw
