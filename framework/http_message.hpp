#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

struct Header {
    std::string name;
    std::string value;
};

// One request as a backend received it from the page: the custom scheme of the desktop web view
// or the harness's HTTP server. Backends fill it; nothing above them knows which one it was.
struct HttpRequest {
    std::string method;
    std::string uri; // the full URI, e.g. "tomeweave://localhost/__ipc/x" or "http://127.0.0.1:8/"
    std::vector<Header> headers;
    std::string body; // raw bytes

    // The first header of that name, compared without regard to ASCII case.
    std::optional<std::string> header(std::string_view name) const;
};

// One answer; a backend turns it into its own response object.
struct HttpResponse {
    int status = 200;
    std::string content_type;
    std::vector<Header> headers;
    std::string body;
};

} // namespace tw
