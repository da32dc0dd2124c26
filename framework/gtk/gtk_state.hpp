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
    bool closing = false; // hidden, waiting for its page's calls to go quiet
    // When the page's web process ended lately (web_process.cpp), and whether the writer is being
    // asked what to do after too many ends.
    std::vector<gint64> page_ends;
    bool asking = false;
};

// The data of a window's signal handler that needs the backend's state too.
struct WindowOfState {
    GtkBackend::State* state;
    BrowserWindow* window;
};

// The page's IPC calls: how many still wait for their answer, and when one last started or ended.
struct PageCalls {
    int in_flight = 0;
    gint64 last_change = 0; // g_get_monotonic_time()

    void started() {
        ++in_flight;
        last_change = g_get_monotonic_time();
    }
    void ended() {
        --in_flight;
        last_change = g_get_monotonic_time();
    }
};

struct GtkBackend::State {
    Options options;
    App* app = nullptr;
    WebKitWebContext* context = nullptr;
    std::vector<std::unique_ptr<BrowserWindow>> windows;
    int exit_code = 0;
    PageCalls calls;
    // The wait of closing windows (closing.cpp): its timer, when the first and the latest close
    // were asked for, how many closing pages have not yet answered that their writes ended and when
    // the last did, and the quit signals that start a close.
    guint close_timer = 0;
    gint64 close_started = 0;
    gint64 close_requested = 0;
    int pages_flushing = 0;
    gint64 pages_flushed = 0;
    std::vector<guint> signal_watches;
    // The one program on its library (single_instance.cpp): the application that answers later
    // starts over the session bus, the lock of the data folder and the socket that answers them
    // without a bus.
    GtkApplication* application = nullptr;
    int library_lock = -1;
    GSocketService* later_starts = nullptr;

    // The open window with that label, or null.
    BrowserWindow* find(std::string_view label) const;
};

// The address of the window's page under kPageOrigin.
std::string page_uri(const WindowConfig& config);

// Connects callback to the instance's signal with a WindowOfState of state and window as its data.
void connect_with_state(gpointer instance, const char* signal, GCallback callback,
                        GtkBackend::State& state, BrowserWindow& window);

// Keeps the view to the program's pages: no other site, local file or error page in its main
// frame, no new windows, only the editing entries in its context menu.
void limit_view(WebKitWebView* view, GtkBackend::State& state);

// Nothing the page asks to download is written.
void refuse_downloads(WebKitWebContext* context);

// Loads the window's page again when its web process ends; asks the writer after repeated ends.
void reload_after_web_process_ends(GtkBackend::State& state, BrowserWindow& window);

// Makes this start the one program on the user's library, or hands it to the program already
// there: true when this start goes on to open its window, false when another program was asked to
// bring its window forward (state.exit_code says whether that reached it).
bool claim_library(GtkBackend::State& state);

// A program whose windows are closing no longer answers later starts: they wait for it to end and
// then start themselves.
void stop_answering_later_starts(GtkBackend::State& state);

// Gives up what claim_library holds.
void release_library(GtkBackend::State& state);

// Serves the embedded front end and the IPC endpoint under kPageScheme for every web view of
// context, counting the IPC calls in state.calls; state must outlive the context's requests.
void register_page_scheme(WebKitWebContext* context, GtkBackend::State& state);

// Hides the window at once, so that its page sees its document hidden, asks the page to write what
// it has pending, and destroys the window once the page has answered and its calls have gone quiet.
void close_after_page_calls(GtkBackend::State& state, BrowserWindow& window);

// SIGTERM, SIGINT and SIGHUP close every window that way.
void watch_quit_signals(GtkBackend::State& state);

// The labels the scheme handler reports as the source of a view's requests.
void set_view_labels(WebKitWebView* view, const std::string& window_label,
                     const std::string& webview_label);

} // namespace tw
