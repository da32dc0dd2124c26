// What the page may do with the view it runs in. The main frame shows the program's own pages
// only: any other document there (another site, a dropped local file, about:blank, WebKit's error
// page) would replace the program, and the book being edited with it, until it is restarted.
// Links meant for the system go through the opener instead; frames inside the page may show what
// the page puts in them. Nothing in the program opens windows or downloads, and its context menu
// offers editing, not browsing.

#include <cstring>

#include "framework/gtk/gtk_state.hpp"
#include "framework/ipc_transport.hpp"

namespace tw {

namespace {

bool is_own(const char* uri) {
    return uri && origin_of(uri) == kPageOrigin;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    return nullptr;
}

// A navigation's decision does not say which frame navigates. One whose document is fetched is
// decided again when its response arrives, which does say (refused_response); about:srcdoc is
// only ever a frame; any other leaves the program in every frame.
bool refused_navigation(WebKitPolicyDecision* decision) {
    auto* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!uri)
        return true;
    if (is_own(uri) || std::strcmp(uri, "about:srcdoc") == 0)
        return false;
    for (const char* scheme : {"http:", "https:", "data:", "blob:"})
        if (g_ascii_strncasecmp(uri, scheme, std::strlen(scheme)) == 0)
            return false;
    return true;
}

bool refused_response(WebKitPolicyDecision* decision) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    return webkit_response_policy_decision_is_main_frame_main_resource(response) &&
           !is_own(
               webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response)));
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
    bool refuse =
        type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
        (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && refused_navigation(decision)) ||
        (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE && refused_response(decision));
    if (!refuse)
        return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// A load of another site that fails before any response (no such host, no connection, a
// certificate that is not trusted) never reaches the response decision; WebKit would show its
// error page in the program's place. Handled here, the page stays as it was.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent event, gchar* uri, GError* error,
                        gpointer) {
    if (event != WEBKIT_LOAD_STARTED || is_own(uri))
        return FALSE;
    g_message("the page stays: %.200s could not be loaded (%s)", uri, error ? error->message : "");
    return TRUE;
}

bool kept_in_context_menu(WebKitContextMenuAction action, bool automation) {
    switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION: // separators
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD:
        return true;
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
        return automation;
    default:
        return false;
    }
}

// Keeps the entries that edit or copy. The others leave the program's page (back, forward, reload,
// open link), open windows that never come or download. A menu left with nothing is not shown.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                         gpointer data) {
    bool automation = static_cast<const GtkBackend::State*>(data)->options.automation;
    GList* items = g_list_copy(webkit_context_menu_get_items(menu));
    bool after_entry = false; // a separator is kept only between two entries
    WebKitContextMenuItem* separator = nullptr;
    for (GList* i = items; i; i = i->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(i->data);
        if (webkit_context_menu_item_is_separator(item)) {
            if (!after_entry || separator)
                webkit_context_menu_remove(menu, item);
            else
                separator = item;
            continue;
        }
        if (!kept_in_context_menu(webkit_context_menu_item_get_stock_action(item), automation)) {
            webkit_context_menu_remove(menu, item);
            continue;
        }
        after_entry = true;
        separator = nullptr;
    }
    if (separator)
        webkit_context_menu_remove(menu, separator);
    g_list_free(items);
    return webkit_context_menu_get_n_items(menu) == 0;
}

// A page's download would be written outside the folders the page may write, without a dialog.
void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    webkit_download_cancel(download);
    WebKitURIRequest* request = webkit_download_get_request(download);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    // Only the scheme: a data: address holds what would have been written.
    char* scheme = uri ? g_uri_parse_scheme(uri) : nullptr;
    g_message("refused a download of a %s: address", scheme ? scheme : "page");
    g_free(scheme);
}

} // namespace

void limit_view(WebKitWebView* view, GtkBackend::State& state) {
    g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), &state);
}

void refuse_downloads(WebKitWebContext* context) {
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

} // namespace tw
