// The least a WebKitGTK program does to show the front end: one window, one web view, the
// embedded page served from the same scheme. Page calls get an empty answer. The yardstick that
// the benchmark holds the desktop program's start-up against.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "config/config.hpp"
#include "framework/assets.hpp"

namespace {

const char* kOrigin = "tomeweave://localhost";

// Serves every request on the custom scheme: any URI containing "/__ipc/" gets a 200 JSON answer
// of "null", and every other URI goes to the embedded assets with the page's origin and
// content-security policy.
void on_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* assets = static_cast<tw::AssetProvider*>(data);
    std::string uri = webkit_uri_scheme_request_get_uri(request);
    tw::HttpResponse answer{200, "application/json", {}, "null"};
    if (uri.find("/__ipc/") == std::string::npos)
        answer = tw::serve_asset(*assets, uri, kOrigin, tw::kContentSecurityPolicy);
    // The body bytes are wrapped in a memory stream, and the response's length is the body size.
    GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, answer.body.size());
    webkit_uri_scheme_response_set_status(response, answer.status, nullptr);
    webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& h : answer.headers)
        soup_message_headers_append(headers, h.name.c_str(), h.value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    // Drops this function's own references once the request has been finished with the response.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

} // namespace

int main() {
    gtk_init(nullptr, nullptr);
    auto assets = tw::make_asset_provider(tw::embedded_asset_table());
    WebKitWebContext* context = webkit_web_context_new();
    // The asset provider is passed as user data with no destroy function; it stays owned by main's
    // smart pointer, which lives until gtk_main returns.
    webkit_web_context_register_uri_scheme(context, "tomeweave", on_request, assets.get(), nullptr);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    // The view is created on the context that already has the scheme registered, so the first load
    // below can use it.
    GtkWidget* view = webkit_web_view_new_with_context(context);
    gtk_container_add(GTK_CONTAINER(window), view);
    // Closing the window ends gtk_main, and main then returns.
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "tomeweave://localhost/index.html");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
