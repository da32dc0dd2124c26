// When the page's web process ends (a crash, the memory limit), its view keeps the last picture and
// takes no input any more. The program's page is loaded again, which costs nothing that was saved:
// every book is on disk. A page that keeps ending is not reloaded in a loop; the writer is asked.

#include <algorithm>

#include "framework/gtk/gtk_state.hpp"

namespace tw {

namespace {

// Three ends within the span below bring the dialog instead of a reload. For example, ends at 0 s,
// 20 s and 50 s make three and ask the writer. If the third end comes at 70 s instead, the one at
// 0 s is dropped first, leaving two, so the page is reloaded.
constexpr std::size_t kEndsBeforeAsking = 3;
constexpr gint64 kEndsSpan = 60 * G_TIME_SPAN_SECOND;

constexpr const char* kStoppedTitle = "Tomeweave stopped working";
constexpr const char* kStoppedMessage =
    "The Tomeweave window stopped working three times within a minute, so it was not started "
    "again on its own. Your books are kept as they were last saved.\n\n"
    "Choose Reopen to try again, or Quit to close Tomeweave.";

// Turns the reason into words for the warnings; any reason other than the two named reads as "was
// ended".
const char* ending(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
        return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
        return "ran out of memory";
    default:
        return "was ended";
    }
}

// Sets asking before the dialog opens, so further ends of this window are ignored until the writer
// answers.
void ask_before_reloading(GtkBackend::State& state, BrowserWindow& window) {
    window.asking = true;
    MessageDialogRequest request;
    request.buttons = MessageDialogRequest::Buttons::OkCancel;
    request.title = kStoppedTitle;
    request.message = kStoppedMessage;
    request.kind = "error";
    request.ok_label = "_Reopen";
    request.cancel_label = "_Quit";
    request.window_label = window.label;
    std::string label = window.label;
    state.app->backend().platform().message_dialog(
        std::move(request), [state = &state, label](bool reopen) {
            // The window may have closed while the dialog was open, so it is looked up again by
            // label rather than kept by reference.
            BrowserWindow* w = state->find(label);
            if (!w)
                return;
            w->asking = false;
            // Either answer clears the counted ends, so the count after a Reopen starts from
            // nothing.
            w->page_ends.clear();
            if (reopen)
                webkit_web_view_load_uri(w->view, page_uri(w->config).c_str());
            else
                close_after_page_calls(*state, *w);
        });
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
    auto* ended = static_cast<WindowOfState*>(data);
    BrowserWindow& window = *ended->window;
    // A window being closed, or already waiting on the dialog, is neither reloaded nor counted.
    if (window.closing || window.asking)
        return;
    gint64 now = g_get_monotonic_time();
    auto& ends = window.page_ends;
    ends.erase(std::remove_if(ends.begin(), ends.end(),
                              [now](gint64 end) { return now - end > kEndsSpan; }),
               ends.end());
    // The current end counts toward the limit itself, after ends older than the span are dropped.
    ends.push_back(now);
    if (ends.size() >= kEndsBeforeAsking) {
        g_warning("the web process of the page %s, %zu times within a minute; asking the writer "
                  "before loading the page again",
                  ending(reason), ends.size());
        ask_before_reloading(*ended->state, window);
        return;
    }
    g_warning("the web process of the page %s; loading the page again (saved work is kept)",
              ending(reason));
    webkit_web_view_load_uri(view, page_uri(window.config).c_str());
}

} // namespace

void reload_after_web_process_ends(GtkBackend::State& state, BrowserWindow& window) {
    connect_with_state(window.view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                       state, window);
}

} // namespace tw
