// Closing a window without losing the page's last writes: the page saves a while after the last
// keystroke and writes what is pending at once when its document is hidden, but a save is several
// calls in a row. A closing window is therefore hidden first, its page asked to write what it has
// pending, and the window destroyed only once the page has answered and its calls have gone quiet,
// or after a limit however busy the page still is.
//
// The page answers how many changes it could not write (a full disk). A close request of the
// writer's then keeps the window and asks; a quit signal, with no one to ask, has the page try
// again until the limit and logs how many changes were lost.

#include <glib-unix.h>

#include <algorithm>
#include <climits>
#include <csignal>

#include "framework/gtk/gtk_state.hpp"

namespace tw {

namespace {

// No call in flight and none started or ended for this long: the page has nothing left to write.
constexpr gint64 kQuietSpan = 300 * G_TIME_SPAN_MILLISECOND;
// A page that keeps calling never keeps the program from closing longer than this.
constexpr gint64 kCloseLimit = 3 * G_TIME_SPAN_SECOND;
constexpr guint kCheckIntervalMs = 50;
// A closing page that could not write everything is asked again after this pause.
constexpr gint64 kRetryPause = 200 * G_TIME_SPAN_MILLISECOND;

// Resolves, once the page's pending writes have ended, with what they left unwritten. A page
// without the hook (not the program's editor, or one still loading) answers null at once, and the
// quiet span alone decides.
constexpr const char* kFlushPage =
    "return typeof window.tomeweaveFlush === 'function' ? await window.tomeweaveFlush() : null;";

constexpr const char* kNotSavedTitle = "Writing not saved";
constexpr const char* kNotSavedStart = "Some of your writing could not be saved";
constexpr const char* kNotSavedChoice =
    "Keep the window open and Tomeweave goes on trying to save it, for example once there is room "
    "on the disk again. If you close it anyway, what was not saved is lost.";
constexpr const char* kKeepOpen = "_Keep Window Open";
constexpr const char* kCloseAnyway = "_Close Anyway";

std::string not_saved_message(const std::string& reason) {
    std::string message = kNotSavedStart;
    if (!reason.empty()) {
        message += ": " + reason;
        if (reason.back() != '.')
            message += '.';
    } else {
        message += '.';
    }
    return message + "\n\n" + kNotSavedChoice;
}

// "2 changes (No space left on device)", for the log.
std::string unwritten_changes(const BrowserWindow& window) {
    int count = window.unwritten;
    return std::to_string(count) + (count == 1 ? " change (" : " changes (") +
           (window.unwritten_reason.empty() ? "no reason given" : window.unwritten_reason) + ")";
}

// The page's answer: {unwritten: number, reason: string | null}; anything else reports nothing.
void read_flush_answer(JSCValue* value, BrowserWindow& window) {
    window.unwritten = 0;
    window.unwritten_reason.clear();
    if (!value || !jsc_value_is_object(value))
        return;
    JSCValue* count = jsc_value_object_get_property(value, "unwritten");
    if (jsc_value_is_number(count))
        window.unwritten = int(std::clamp(jsc_value_to_double(count), 0.0, double(INT_MAX)));
    g_object_unref(count);
    JSCValue* reason = jsc_value_object_get_property(value, "reason");
    if (jsc_value_is_string(reason)) {
        gchar* text = jsc_value_to_string(reason);
        window.unwritten_reason = text;
        g_free(text);
    }
    g_object_unref(reason);
}

using Answered = void (*)(GtkBackend::State&, BrowserWindow&);

struct FlushCall {
    GtkBackend::State* state;
    BrowserWindow* window;
    Answered answered;
};

void on_page_flushed(GObject* view, GAsyncResult* result, gpointer data) {
    auto* call = static_cast<FlushCall*>(data);
    BrowserWindow& window = *call->window;
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view),
                                                                            result, &error);
    // A page that could not be asked (its web process gone, a page being loaded) reports nothing
    // and leaves the decision to the quiet span.
    read_flush_answer(value, window);
    g_clear_object(&value);
    g_clear_error(&error);
    --window.flushes;
    window.flushed = g_get_monotonic_time();
    if (call->answered && window.window)
        call->answered(*call->state, window);
    delete call;
}

void flush_page(GtkBackend::State& state, BrowserWindow& window, Answered answered = nullptr) {
    ++window.flushes;
    webkit_web_view_call_async_javascript_function(window.view, kFlushPage, -1, nullptr, nullptr,
                                                   nullptr, nullptr, on_page_flushed,
                                                   new FlushCall{&state, &window, answered});
}

bool may_close(const GtkBackend::State& state, gint64 now) {
    if (now - state.close_started >= kCloseLimit)
        return true;
    // The page needs a moment to learn it was hidden before its first write starts.
    gint64 quiet_since = std::max(state.calls.last_change, state.close_requested);
    for (const auto& w : state.windows) {
        if (!w->window || !w->closing)
            continue;
        if (w->flushes > 0 || w->unwritten > 0)
            return false;
        quiet_since = std::max(quiet_since, w->flushed);
    }
    return state.calls.in_flight == 0 && now - quiet_since >= kQuietSpan;
}

// Room may come back at any moment (another program freeing space): a closing page that could not
// write everything tries again until the limit.
void flush_unwritten_again(GtkBackend::State& state, gint64 now) {
    for (auto& w : state.windows)
        if (w->window && w->closing && w->flushes == 0 && w->unwritten > 0 &&
            now - w->flushed >= kRetryPause)
            flush_page(state, *w);
}

gboolean on_close_check(gpointer data) {
    auto& state = *static_cast<GtkBackend::State*>(data);
    gint64 now = g_get_monotonic_time();
    if (!may_close(state, now)) {
        flush_unwritten_again(state, now);
        return G_SOURCE_CONTINUE;
    }
    state.close_timer = 0;
    for (auto& w : state.windows) {
        if (!w->window || !w->closing)
            continue;
        // The count only: the text itself stays out of the log.
        if (w->unwritten > 0)
            g_warning("closing with %s that could not be saved: lost",
                      unwritten_changes(*w).c_str());
        gtk_widget_destroy(GTK_WIDGET(w->window));
    }
    return G_SOURCE_REMOVE;
}

gboolean on_quit_signal(gpointer data) {
    auto& state = *static_cast<GtkBackend::State*>(data);
    for (auto& w : state.windows)
        if (w->window)
            close_after_page_calls(state, *w);
    return G_SOURCE_CONTINUE;
}

void end_close_request(BrowserWindow& window) {
    window.close_request = BrowserWindow::CloseRequest::None;
    if (window.close_request_timer) {
        g_source_remove(window.close_request_timer);
        window.close_request_timer = 0;
    }
}

void ask_before_closing(GtkBackend::State& state, BrowserWindow& window) {
    window.close_request = BrowserWindow::CloseRequest::Asking;
    g_warning("%s could not be saved; asking the writer before closing",
              unwritten_changes(window).c_str());
    MessageDialogRequest request;
    request.buttons = MessageDialogRequest::Buttons::OkCancel;
    request.title = kNotSavedTitle;
    request.message = not_saved_message(window.unwritten_reason);
    request.kind = "warning";
    request.ok_label = kCloseAnyway;
    request.cancel_label = kKeepOpen;
    request.cancel_is_default = true;
    request.window_label = window.label;
    std::string label = window.label;
    state.app->backend().platform().message_dialog(
        std::move(request), [state = &state, label](bool close_anyway) {
            BrowserWindow* w = state->find(label);
            if (!w || w->close_request != BrowserWindow::CloseRequest::Asking)
                return;
            w->close_request = BrowserWindow::CloseRequest::None;
            // Kept open, the page goes on retrying its writes by itself; a later close asks again.
            if (close_anyway)
                close_after_page_calls(*state, *w);
        });
}

void on_close_request_answered(GtkBackend::State& state, BrowserWindow& window) {
    if (window.closing || window.close_request != BrowserWindow::CloseRequest::Waiting)
        return;
    end_close_request(window);
    if (window.unwritten > 0)
        ask_before_closing(state, window);
    else
        close_after_page_calls(state, window);
}

// The page has not answered within the close limit: the window closes as if it had.
gboolean on_close_request_timeout(gpointer data) {
    auto* d = static_cast<WindowOfState*>(data);
    BrowserWindow& window = *d->window;
    window.close_request_timer = 0;
    gint64 started = window.close_request_started;
    end_close_request(window);
    close_after_page_calls(*d->state, window, started);
    return G_SOURCE_REMOVE;
}

} // namespace

void request_close(GtkBackend::State& state, BrowserWindow& window) {
    if (!window.window || window.closing ||
        window.close_request != BrowserWindow::CloseRequest::None)
        return;
    window.close_request = BrowserWindow::CloseRequest::Waiting;
    window.close_request_started = g_get_monotonic_time();
    window.close_request_timer =
        g_timeout_add_full(G_PRIORITY_DEFAULT, guint(kCloseLimit / G_TIME_SPAN_MILLISECOND),
                           on_close_request_timeout, new WindowOfState{&state, &window},
                           [](gpointer data) { delete static_cast<WindowOfState*>(data); });
    flush_page(state, window, on_close_request_answered);
}

void close_after_page_calls(GtkBackend::State& state, BrowserWindow& window, gint64 since) {
    if (!window.window || window.closing)
        return;
    end_close_request(window);
    window.closing = true;
    gtk_widget_hide(GTK_WIDGET(window.window));
    if (std::all_of(state.windows.begin(), state.windows.end(),
                    [](const auto& w) { return !w->window || w->closing; }))
        stop_answering_later_starts(state);
    state.close_requested = g_get_monotonic_time();
    flush_page(state, window);
    if (state.close_timer == 0) {
        state.close_started = since;
        state.close_timer = g_timeout_add(kCheckIntervalMs, on_close_check, &state);
    }
}

void watch_quit_signals(GtkBackend::State& state) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        state.signal_watches.push_back(g_unix_signal_add(signal, on_quit_signal, &state));
}

} // namespace tw
