/*
 * Starts GTK and WebKit and opens the configured windows, each a GtkWindow holding one
 * WebKitWebView. start initializes GTK and claims the library, then builds a single web context
 * shared by every view, with its data manager, page scheme and download refusal. It then opens
 * each window marked create and watches quit signals, and run_loop runs gtk_main until the destroy
 * handler of the last open window quits it. State::windows owns every BrowserWindow and nothing
 * here removes one. A destroyed window keeps its entry with null window and view, which find,
 * run_loop and the destructor check.
 */
#include "framework/gtk/gtk_backend.hpp"

#include <algorithm>
#include <cstdlib>

#include "framework/gtk/gtk_state.hpp"

namespace tw {

namespace {

constexpr const char* kWebkitFolder = "webkit";

// Website data (local storage, caches) in a folder of the program's own, beside the user's books.
WebKitWebsiteDataManager* make_data_manager(const AppConfig& config, bool ephemeral) {
    // An ephemeral manager keeps nothing on disk; otherwise data and cache go to "<user data
    // dir>/<identifier>/webkit" and "<user cache dir>/<identifier>/webkit".
    if (ephemeral)
        return webkit_website_data_manager_new_ephemeral();
    gchar* data =
        g_build_filename(g_get_user_data_dir(), config.identifier.c_str(), kWebkitFolder, nullptr);
    gchar* cache =
        g_build_filename(g_get_user_cache_dir(), config.identifier.c_str(), kWebkitFolder, nullptr);
    auto* manager = webkit_website_data_manager_new("base-data-directory", data,
                                                    "base-cache-directory", cache, nullptr);
    g_free(data);
    g_free(cache);
    return manager;
}

// A WebDriver session asking for a view gets the first window whose view still exists, not a new
// one, and null once all are gone.
WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
    auto* state = static_cast<GtkBackend::State*>(data);
    for (auto& w : state->windows)
        if (w->view)
            return w->view;
    return nullptr;
}

// Reports the product name and its major, minor and patch version to the session, and routes its
// view requests to on_automation_create_web_view.
void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* state = static_cast<GtkBackend::State*>(data);
    const Context& context = state->app->context();
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, context.config.product_name.c_str());
    webkit_application_info_set_version(info, guint64(context.package.version.major),
                                        guint64(context.package.version.minor),
                                        guint64(context.package.version.patch));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), state);
}

// The page's own close destroys the window directly, so it skips the delete-event handler and with
// it request_close.
void on_view_close(WebKitWebView*, gpointer data) {
    auto* w = static_cast<BrowserWindow*>(data);
    if (w->window)
        gtk_widget_destroy(GTK_WIDGET(w->window));
}

// Keeps the latest maximized, fullscreen and similar state bits; FALSE lets other handlers see the
// event.
gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    static_cast<BrowserWindow*>(data)->state = event->new_window_state;
    return FALSE;
}

gboolean on_zoom_key(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* view = static_cast<BrowserWindow*>(data)->view;
    if (!view || !(event->state & GDK_CONTROL_MASK))
        return FALSE;
    double zoom = webkit_web_view_get_zoom_level(view);
    switch (event->keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
        zoom = std::min(zoom + 0.1, 5.0);
        break;
    case GDK_KEY_minus:
    case GDK_KEY_KP_Subtract:
        zoom = std::max(zoom - 0.1, 0.2);
        break;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
        zoom = 1.0;
        break;
    default:
        return FALSE;
    }
    webkit_web_view_set_zoom_level(view, zoom);
    return TRUE;
}

// The page gets to write what it has pending before its window goes.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* d = static_cast<WindowOfState*>(data);
    // TRUE stops GTK from destroying the window now; request_close decides when it goes.
    request_close(*d->state, *d->window);
    return TRUE;
}

void on_window_destroy(GtkWidget*, gpointer data) {
    auto* d = static_cast<WindowOfState*>(data);
    d->window->window = nullptr;
    d->window->view = nullptr;
    // The main loop quits only when no window remains open and a loop is running, so windows
    // destroyed before run_loop or by the destructor do not call gtk_main_quit.
    for (auto& w : d->state->windows)
        if (w->window)
            return;
    if (gtk_main_level() > 0)
        gtk_main_quit();
}

// Runs on realize, when the GDK window exists. With all four abilities allowed the window
// manager's defaults stay. Otherwise moving is always offered and maximizing also needs resizing,
// so closable false with the rest true gives move, resize, maximize and minimize.
void apply_window_functions(GtkWidget* widget, gpointer data) {
    const WindowConfig& c = static_cast<BrowserWindow*>(data)->config;
    if (c.maximizable && c.minimizable && c.closable && c.resizable)
        return;
    int functions = GDK_FUNC_MOVE;
    if (c.resizable)
        functions |= GDK_FUNC_RESIZE;
    if (c.maximizable && c.resizable)
        functions |= GDK_FUNC_MAXIMIZE;
    if (c.minimizable)
        functions |= GDK_FUNC_MINIMIZE;
    if (c.closable)
        functions |= GDK_FUNC_CLOSE;
    gdk_window_set_functions(gtk_widget_get_window(widget), GdkWMFunction(functions));
}

GdkPixbuf* icon_pixbuf(const Icon& icon) {
    // The bytes must be exactly width × height × 4 and the width nonzero, so a 16×16 icon needs
    // 1024 bytes. Anything else returns null and the window keeps no icon of its own.
    if (icon.rgba.size() != std::size_t(icon.width) * icon.height * 4 || icon.width == 0)
        return nullptr;
    // The pixbuf refers to the program's own bytes; nothing is copied or decoded.
    GBytes* bytes = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
    // The pixbuf is 8-bit RGB with alpha, with rows of width × 4 bytes and no padding; it holds
    // its own reference to the GBytes, so the local one is dropped.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(
        bytes, GDK_COLORSPACE_RGB, TRUE, 8, int(icon.width), int(icon.height), int(icon.width * 4));
    g_bytes_unref(bytes);
    return pixbuf;
}

// Each page script is injected into all frames at document start. The view holds the settings and
// content manager after construction, so the local references are released before returning.
WebKitWebView* make_view(GtkBackend::State& state, const WindowConfig& config) {
    WebKitUserContentManager* scripts = webkit_user_content_manager_new();
    for (const auto& source : state.app->page_scripts()) {
        WebKitUserScript* script =
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(scripts, script);
        webkit_user_script_unref(script);
    }

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_javascript(settings, !config.javascript_disabled);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", state.context,
                                              "user-content-manager", scripts, "settings", settings,
                                              "is-controlled-by-automation",
                                              gboolean(state.options.automation), nullptr));
    g_object_unref(settings);
    g_object_unref(scripts);
    return view;
}

void open_window(GtkBackend::State& state, const WindowConfig& config) {
    // The BrowserWindow is stored before any handler gets its pointer; the unique_ptr keeps that
    // address fixed when the vector grows.
    auto owned = std::make_unique<BrowserWindow>();
    BrowserWindow* w = owned.get();
    w->label = config.label;
    w->config = config;
    state.windows.push_back(std::move(owned));

    auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    w->window = window;
    gtk_window_set_title(window, config.title.c_str());
    gtk_window_set_default_size(window, int(config.width), int(config.height));
    gtk_window_set_resizable(window, config.resizable);
    // A fixed-size window also gets a size request, so its minimum equals the configured size.
    if (!config.resizable)
        gtk_widget_set_size_request(GTK_WIDGET(window), int(config.width), int(config.height));
    gtk_window_set_decorated(window, config.decorations);
    gtk_window_set_deletable(window, config.closable);
    gtk_window_set_focus_on_map(window, config.focus);
    gtk_window_set_keep_above(window, config.always_on_top);
    gtk_window_set_keep_below(window, config.always_on_bottom);
    gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
    if (config.visible_on_all_workspaces)
        gtk_window_stick(window);
    if (config.maximized)
        gtk_window_maximize(window);
    if (config.fullscreen)
        gtk_window_fullscreen(window);
    if (GdkPixbuf* icon = icon_pixbuf(state.app->context().default_icon)) {
        gtk_window_set_icon(window, icon);
        g_object_unref(icon);
    }

    WebKitWebView* view = make_view(state, config);
    w->view = view;
    // Both labels are the window's own label, since each window has a single view.
    set_view_labels(view, config.label, config.label);
    limit_view(view, state);
    reload_after_web_process_ends(state, *w);
    g_signal_connect(view, "close", G_CALLBACK(on_view_close), w);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

    g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), w);
    // GDK window functions can only be set once the GDK window exists, hence the realize signal.
    g_signal_connect(window, "realize", G_CALLBACK(apply_window_functions), w);
    if (config.zoom_hotkeys_enabled)
        g_signal_connect(window, "key-press-event", G_CALLBACK(on_zoom_key), w);
    // delete-event and destroy need the backend state as well, so they get a WindowOfState, freed
    // when the handler is disconnected.
    connect_with_state(window, "delete-event", G_CALLBACK(on_delete), state, *w);
    connect_with_state(window, "destroy", G_CALLBACK(on_window_destroy), state, *w);

    // The load starts only after every handler is connected.
    webkit_web_view_load_uri(view, page_uri(config).c_str());

    // A hidden window is still open, so run_loop still enters the main loop for it.
    if (config.visible) {
        gtk_widget_show_all(GTK_WIDGET(window));
        gtk_widget_grab_focus(GTK_WIDGET(view));
    }
}

} // namespace

std::string page_uri(const WindowConfig& config) {
    return std::string(kPageOrigin) + "/" + config.url;
}

void connect_with_state(gpointer instance, const char* signal, GCallback callback,
                        GtkBackend::State& state, BrowserWindow& window) {
    // The destroy notifier deletes the WindowOfState when the handler is disconnected, so each
    // connection owns its own copy.
    g_signal_connect_data(
        instance, signal, callback, new WindowOfState{&state, &window},
        [](gpointer data, GClosure*) { delete static_cast<WindowOfState*>(data); },
        GConnectFlags(0));
}

BrowserWindow* GtkBackend::State::find(std::string_view label) const {
    // Destroyed windows are skipped, and the first open window with the label wins.
    for (auto& w : windows)
        if (w->window && w->label == label)
            return w.get();
    return nullptr;
}

GtkBackend::GtkBackend(Options options) : state_(std::make_unique<State>()) {
    state_->options = options;
}

GtkBackend::~GtkBackend() {
    // Timers and signal watches are removed before any window is destroyed, and the web context
    // and library claim are released only after all windows are gone.
    for (guint source : state_->signal_watches)
        g_source_remove(source);
    if (state_->close_timer)
        g_source_remove(state_->close_timer);
    for (auto& w : state_->windows)
        if (w->close_request_timer)
            g_source_remove(w->close_request_timer);
    for (auto& w : state_->windows)
        if (w->window)
            gtk_widget_destroy(GTK_WIDGET(w->window));
    g_clear_object(&state_->context);
    release_library(*state_);
}

void GtkBackend::start(App& app) {
    State& state = *state_;
    state.app = &app;
    const AppConfig& config = app.context().config;

    // WebKit opens a remote-inspector port whenever this is set; only a WebDriver session that
    // started the program may have one.
    if (!state.options.automation)
        unsetenv("WEBKIT_INSPECTOR_SERVER");

    // Program and application names are set before GTK initializes.
    g_set_prgname(config.identifier.c_str());
    g_set_application_name(config.product_name.c_str());
    if (!gtk_init_check(nullptr, nullptr))
        throw BuildError("cannot open the display");
    // When another program already holds the library, start returns with no context and no window,
    // and run_loop then returns the exit code claim_library set.
    if (!claim_library(state))
        return;

    // The data manager belongs to the one shared context, so only the first configured window's
    // incognito choice counts.
    bool ephemeral = !config.windows.empty() && config.windows.front().incognito;
    WebKitWebsiteDataManager* data = make_data_manager(config, ephemeral);
    state.context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_web_context_set_sandbox_enabled(state.context, TRUE);
    register_page_scheme(state.context, state);
    refuse_downloads(state.context);
    if (state.options.automation) {
        webkit_web_context_set_automation_allowed(state.context, TRUE);
        g_signal_connect(state.context, "automation-started", G_CALLBACK(on_automation_started),
                         &state);
    }

    for (const auto& window : config.windows)
        if (window.create)
            open_window(state, window);
    // Every configured window may have create off, which would leave nothing to run.
    if (state.windows.empty())
        throw BuildError("the configuration opens no window at start");
    watch_quit_signals(state);
}

int GtkBackend::run_loop() {
    // gtk_main runs only when some window is still open; otherwise the exit code is returned at
    // once.
    for (auto& w : state_->windows)
        if (w->window) {
            gtk_main();
            break;
        }
    return state_->exit_code;
}

} // namespace tw
