#include <libsoup/soup.h>

#include "framework/gtk/gtk_state.hpp"
#include "framework/ipc_transport.hpp"
#include "framework/main_thread.hpp"

namespace tw {

namespace {

constexpr const char* kWindowLabelKey = "tomeweave-window-label";
constexpr const char* kWebviewLabelKey = "tomeweave-webview-label";

std::string view_data(WebKitWebView* view, const char* key) {
    auto* text = view ? static_cast<const char*>(g_object_get_data(G_OBJECT(view), key)) : nullptr;
    return text ? text : "";
}

bool has_header(const HttpResponse& response, std::string_view name) {
    HttpRequest probe;
    probe.headers = response.headers;
    return probe.header(name).has_value();
}

void finish(WebKitURISchemeRequest* request, HttpResponse answer) {
    auto* body = new std::string(std::move(answer.body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, gint64(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, guint(answer.status), nullptr);
    if (!answer.content_type.empty())
        webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());

    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& h : answer.headers)
        soup_message_headers_append(headers, h.name.c_str(), h.value.c_str());
    // Only the program's own pages may read what the host answers.
    if (!has_header(answer, "Access-Control-Allow-Origin"))
        soup_message_headers_append(headers, "Access-Control-Allow-Origin",
                                    std::string(kPageOrigin).c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);

    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// Holds a request until its answer arrives; one that is dropped unanswered is still finished so
// that the page's fetch does not hang. WebKit objects and the call count are touched on the main
// thread only.
class PendingRequest {
public:
    PendingRequest(WebKitURISchemeRequest* request, PageCalls& calls)
        : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))), calls_(calls) {
        calls_.started();
    }
    PendingRequest(const PendingRequest&) = delete;
    PendingRequest& operator=(const PendingRequest&) = delete;
    ~PendingRequest() {
        run_on_main([request = request_, finished = finished_, calls = &calls_] {
            if (!finished) {
                finish(request, error_response("the command ended without an answer"));
                calls->ended();
            }
            g_object_unref(request);
        });
    }

    void answer(HttpResponse response) {
        if (finished_)
            return;
        finished_ = true;
        finish(request_, std::move(response));
        calls_.ended();
    }

private:
    WebKitURISchemeRequest* request_;
    PageCalls& calls_;
    bool finished_ = false;
};

// The room made at once for a body that does not fit its first piece. WebKit announces no length
// for a scheme request's body (no Content-Length among its headers, no size on its stream), and a
// string grown piece by piece touches twice an export's 12 MB in fresh pages, on the main thread.
// Room never written to costs no memory; a longer body still arrives whole.
constexpr std::size_t kBodyReserve = std::size_t(16) << 20;

std::optional<std::string> read_body(WebKitURISchemeRequest* request) {
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    if (!stream)
        return std::string();
    std::string body;
    char piece[64 * 1024];
    GError* error = nullptr;
    for (;;) {
        gssize n = g_input_stream_read(stream, piece, sizeof piece, nullptr, &error);
        if (n <= 0)
            break;
        if (body.empty() && std::size_t(n) == sizeof piece)
            body.reserve(kBodyReserve);
        body.append(piece, std::size_t(n));
    }
    g_object_unref(stream);
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    return body;
}

HttpRequest request_head(WebKitURISchemeRequest* request) {
    HttpRequest out;
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    out.method = method ? method : "GET";
    out.uri = webkit_uri_scheme_request_get_uri(request);
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request))
        soup_message_headers_foreach(
            headers,
            [](const char* name, const char* value, gpointer data) {
                static_cast<std::vector<Header>*>(data)->push_back({name, value});
            },
            &out.headers);
    return out;
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    auto& state = *static_cast<GtkBackend::State*>(data);
    App& app = *state.app;
    HttpRequest http = request_head(request);

    if (!is_ipc_request(http, kPageOrigin)) {
        const Context& context = app.context();
        finish(request, serve_asset(*context.assets, http.uri, kPageOrigin, context.config.csp));
        return;
    }

    auto pending = std::make_shared<PendingRequest>(request, state.calls);
    auto deliver = [pending](HttpResponse response) { pending->answer(std::move(response)); };
    // WebKit crashes the host when it hands over a Blob body, and a page of another origin can
    // post one: only the program's own pages get their body read. The others' calls are refused
    // by the gate all the same, for which the body does not matter.
    if (http.method != "GET" && http.method != "HEAD" && from_page_origin(http, kPageOrigin)) {
        auto body = read_body(request);
        if (!body)
            return deliver(error_response("the request body could not be read"));
        http.body = std::move(*body);
    }

    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    RequestSource source{std::string(kPageOrigin), view_data(view, kWindowLabelKey),
                         view_data(view, kWebviewLabelKey)};
    handle_ipc_request(std::move(http), source, app, std::move(deliver));
}

} // namespace

void register_page_scheme(WebKitWebContext* context, GtkBackend::State& state) {
    webkit_web_context_register_uri_scheme(context, std::string(kPageScheme).c_str(),
                                           on_scheme_request, &state, nullptr);
}

void set_view_labels(WebKitWebView* view, const std::string& window_label,
                     const std::string& webview_label) {
    g_object_set_data_full(G_OBJECT(view), kWindowLabelKey, g_strdup(window_label.c_str()), g_free);
    g_object_set_data_full(G_OBJECT(view), kWebviewLabelKey, g_strdup(webview_label.c_str()),
                           g_free);
}

} // namespace tw
