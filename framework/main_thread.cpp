#include "main_thread.hpp"

#include <glib.h>

namespace tw {

void run_on_main(std::function<void()> fn) {
    GMainContext* main_context = g_main_context_default();
    if (g_main_context_is_owner(main_context)) {
        fn();
        return;
    }
    // Queued rather than run under a briefly acquired context: from a worker thread the function
    // must never run on that thread, even before the main loop has started.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(fn)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source, main_context);
    g_source_unref(source);
}

} // namespace tw
