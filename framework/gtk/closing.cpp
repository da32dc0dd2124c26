// Closing a window without losing the page's last writes: the page saves a while after the last
// keystroke and writes what is pending at once when its document is hidden, but a save is several
// calls in a row. A closing window is therefore hidden first, its page asked to write what it has
// pending, and the window destroyed only once the page has answered and its calls have gone quiet,
// or after a limit however busy the page still is.

#include <glib-unix.h>

#include <algorithm>
#include <csignal>

#include "framework/gtk/gtk_state.hpp"

namespace tw {

namespace {

// No call in flight and none started or ended for this long: the page has nothing left to write.
constexpr gint64 kQuietSpan = 300 * G_TIME_SPAN_MILLISECOND;
// A page that keeps calling never keeps the program from closing longer than this.
constexpr gint64 kCloseLimit = 3 * G_TIME_SPAN_SECOND;
constexpr guint kCheckIntervalMs = 50;

// Resolves once the page's pending writes have ended. A page without the hook (not the program's
// editor, or one still loading) answers at once, and the quiet span alone decides.
constexpr const char* kFlushPage =
    "if (typeof window.tomeweaveFlush === 'function') await window.tomeweaveFlush(); return null;";

bool may_close(const GtkBackend::State& state, gint64 now) {
    if (now - state.close_started >= kCloseLimit)
        return true;
    if (state.pages_flushing > 0)
        return false;
    // The page needs a moment to learn it was hidden before its first write starts.
    gint64 quiet_since =
        std::max({state.calls.last_change, state.close_requested, state.pages_flushed});
    return state.calls.in_flight == 0 && now - quiet_since >= kQuietSpan;
}

void on_page_flushed(GObject* view, GAsyncResult* result, gpointer data) {
    auto& state = *static_cast<GtkBackend::State*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view),
                                                                            result, &error);
    g_clear_object(&value);
    // A page that could not be asked (its web process gone, a page being loaded) leaves the
    // decision to the quiet span.
    g_clear_error(&error);
    --state.pages_flushing;
    state.pages_flushed = g_get_monotonic_time();
}

gboolean on_close_check(gpointer data) {
    auto& state = *static_cast<GtkBackend::State*>(data);
    if (!may_close(state, g_get_monotonic_time()))
        return G_SOURCE_CONTINUE;
    state.close_timer = 0;
    for (auto& w : state.windows)
        if (w->window && w->closing)
            gtk_widget_destroy(GTK_WIDGET(w->window));
    return G_SOURCE_REMOVE;
}

gboolean on_quit_signal(gpointer data) {
    auto& state = *static_cast<GtkBackend::State*>(data);
    for (auto& w : state.windows)
        if (w->window)
            close_after_page_calls(state, *w);
    return G_SOURCE_CONTINUE;
}

} // namespace

void close_after_page_calls(GtkBackend::State& state, BrowserWindow& window) {
    if (!window.window || window.closing)
        return;
    window.closing = true;
    gtk_widget_hide(GTK_WIDGET(window.window));
    if (std::all_of(state.windows.begin(), state.windows.end(),
                    [](const auto& w) { return !w->window || w->closing; }))
        stop_answering_later_starts(state);
    state.close_requested = g_get_monotonic_time();
    ++state.pages_flushing;
    webkit_web_view_call_async_javascript_function(window.view, kFlushPage, -1, nullptr, nullptr,
                                                   nullptr, nullptr, on_page_flushed, &state);
    if (state.close_timer == 0) {
        state.close_started = state.close_requested;
        state.close_timer = g_timeout_add(kCheckIntervalMs, on_close_check, &state);
    }
}

void watch_quit_signals(GtkBackend::State& state) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        state.signal_watches.push_back(g_unix_signal_add(signal, on_quit_signal, &state));
}

} // namespace tw
