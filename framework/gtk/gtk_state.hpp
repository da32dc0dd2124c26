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
    // What the page last answered when asked to write what it has pending (closing.cpp): how many
    // such asks still wait for their answer, when the last came, and how many changes it could not
    // write, with the reason.
    int flushes = 0;
    gint64 flushed = 0;
    int unwritten = 0;
    std::string unwritten_reason;
    // A close request first waits for that answer with the window still shown (up to the close
    // limit, by its timer), and asks the writer when some writing could not be saved.
    enum class CloseRequest { None, Waiting, Asking } close_request = CloseRequest::None;
    gint64 close_request_started = 0;
    guint close_request_timer = 0;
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
    // were asked for, and the quit signals that start a close.
    guint close_timer = 0;
    gint64 close_started = 0;
    gint64 close_requested = 0;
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

// A close request of the window (its close button): the page is asked to write what it has
// pending, and the window closes once it has, as close_after_page_calls does; when some writing
// could not be saved the window stays and the writer is asked whether to close anyway.
void request_close(GtkBackend::State& state, BrowserWindow& window);

// Hides the window at once, so that its page sees its document hidden, asks the page to write what
// it has pending (again while some could not be written), and destroys the window once the page
// has answered and its calls have gone quiet, or at the close limit counted from `since`.
void close_after_page_calls(GtkBackend::State& state, BrowserWindow& window,
                            gint64 since = g_get_monotonic_time());

// SIGTERM, SIGINT and SIGHUP close every window that way, without asking anyone.
void watch_quit_signals(GtkBackend::State& state);

// The labels the scheme handler reports as the source of a view's requests.
void set_view_labels(WebKitWebView* view, const std::string& window_label,
                     const std::string& webview_label);

} // namespace tw
