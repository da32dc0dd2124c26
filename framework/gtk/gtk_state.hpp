#pragma once

// What the GTK backend's files share; GTK and WebKit types stay inside framework/gtk/.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "framework/gtk/gtk_backend.hpp"

namespace tw {

struct BrowserWindow {
    std::string label;
    WindowConfig config;
    GtkWindow* window = nullptr; // null once destroyed
    WebKitWebView* view = nullptr;
    GdkWindowState state = GdkWindowState(0);
};

struct GtkBackend::State {
    Options options;
    App* app = nullptr;
    WebKitWebContext* context = nullptr;
    std::vector<std::unique_ptr<BrowserWindow>> windows;
    int exit_code = 0;

    // The open window with that label, or null.
    BrowserWindow* find(std::string_view label) const;
};

// Serves the embedded front end and the IPC endpoint under kPageScheme for every web view of
// context; app must outlive the context's requests.
void register_page_scheme(WebKitWebContext* context, App& app);

// The labels the scheme handler reports as the source of a view's requests.
void set_view_labels(WebKitWebView* view, const std::string& window_label,
                     const std::string& webview_label);

} // namespace tw
