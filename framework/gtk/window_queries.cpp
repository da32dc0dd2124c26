/*
 * Answers the page's window queries, plus one maximize toggle, from GTK's live window state,
 * turning GTK's logical sizes into physical pixels by the scale factor. window_command first
 * handles the two listings, which need no label, then looks the window up by label and matches the
 * command by name. An unknown label, an unknown command or bad arguments give an empty optional.
 * Monitors are described by monitor_json, which returns JSON null for a missing one.
 */
#include "framework/gtk/gtk_state.hpp"

namespace tw {

namespace {

// Sizes and positions go to the page in physical pixels, as the window commands report them.
Json size_json(int width, int height, int scale) {
    // For example, 800 by 600 logical pixels at scale 2 become 1600 by 1200.
    return Json{{"width", width * scale}, {"height", height * scale}};
}

Json position_json(int x, int y, int scale) {
    return Json{{"x", x * scale}, {"y", y * scale}};
}

// A null monitor becomes JSON null, so lookups that may find none are passed straight in; the
// model serves as the name and may itself be null.
Json monitor_json(GdkMonitor* monitor) {
    if (!monitor)
        return nullptr;
    GdkRectangle geometry, work;
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &work);
    // The monitor's own scale is used here, not the window's, so each monitor in a list is
    // measured at its own factor.
    int scale = gdk_monitor_get_scale_factor(monitor);
    const char* model = gdk_monitor_get_model(monitor);
    return Json{{"name", model ? Json(model) : Json(nullptr)},
                {"size", size_json(geometry.width, geometry.height, scale)},
                {"position", position_json(geometry.x, geometry.y, scale)},
                {"workArea",
                 {{"size", size_json(work.width, work.height, scale)},
                  {"position", position_json(work.x, work.y, scale)}}},
                {"scaleFactor", double(scale)}};
}

// Dark when the application asks for the dark variant or the theme name ends in "-dark"; the theme
// string filled in by g_object_get is owned here and freed.
bool prefers_dark(GtkWidget* widget) {
    gboolean dark = FALSE;
    gchar* theme = nullptr;
    g_object_get(gtk_widget_get_settings(widget), "gtk-application-prefer-dark-theme", &dark,
                 "gtk-theme-name", &theme, nullptr);
    bool result = dark || (theme && g_str_has_suffix(theme, "-dark"));
    g_free(theme);
    return result;
}

} // namespace

std::optional<Json> GtkBackend::window_command(const std::string& label, const std::string& command,
                                               const Json& args) {
    const State& state = *state_;
    // Both listings skip entries without a GTK window. Each webview entry carries the window's
    // label in both fields.
    if (command == "get_all_windows" || command == "get_all_webviews") {
        Json labels = Json::array();
        for (auto& w : state.windows)
            if (w->window)
                labels.push_back(command == "get_all_windows"
                                     ? Json(w->label)
                                     : Json{{"windowLabel", w->label}, {"label", w->label}});
        return labels;
    }

    BrowserWindow* w = state.find(label);
    if (!w)
        return std::nullopt;
    GtkWindow* window = w->window;
    GtkWidget* widget = GTK_WIDGET(window);
    GdkWindow* gdk = gtk_widget_get_window(widget);
    GdkDisplay* display = gtk_widget_get_display(widget);
    int scale = gtk_widget_get_scale_factor(widget);

    if (command == "inner_size") {
        int width = 0, height = 0;
        gtk_window_get_size(window, &width, &height);
        return size_json(width, height, scale);
    }
    // Before the window is realized there is no GdkWindow: the outer size falls back to the inner
    // size, and the outer position stays 0,0.
    if (command == "outer_size" || command == "outer_position") {
        GdkRectangle frame{0, 0, 0, 0};
        if (gdk)
            gdk_window_get_frame_extents(gdk, &frame);
        else
            gtk_window_get_size(window, &frame.width, &frame.height);
        return command == "outer_size" ? size_json(frame.width, frame.height, scale)
                                       : position_json(frame.x, frame.y, scale);
    }
    if (command == "inner_position") {
        int x = 0, y = 0;
        // Without a GdkWindow the inner position is reported as 0,0.
        if (gdk)
            gdk_window_get_origin(gdk, &x, &y);
        return position_json(x, y, scale);
    }
    if (command == "webview_size") {
        GtkAllocation a;
        gtk_widget_get_allocation(GTK_WIDGET(w->view), &a);
        return size_json(a.width, a.height, scale);
    }
    // Always the origin, whatever the scale.
    if (command == "webview_position")
        return position_json(0, 0, scale);
    if (command == "scale_factor")
        return Json(double(scale));
    if (command == "title")
        return Json(gtk_window_get_title(window) ? gtk_window_get_title(window) : "");
    if (command == "is_visible")
        return Json(bool(gtk_widget_get_visible(widget)));
    if (command == "is_focused")
        return Json(bool(gtk_window_is_active(window)));
    if (command == "is_maximized")
        return Json(bool(gtk_window_is_maximized(window)));
    // Minimized and fullscreen are read from the flags kept in w->state rather than asked of GTK.
    if (command == "is_minimized")
        return Json((w->state & GDK_WINDOW_STATE_ICONIFIED) != 0);
    if (command == "is_fullscreen")
        return Json((w->state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
    // True when either the window's state flags or its config say so.
    if (command == "is_always_on_top")
        return Json((w->state & GDK_WINDOW_STATE_ABOVE) != 0 || w->config.always_on_top);
    if (command == "is_decorated")
        return Json(bool(gtk_window_get_decorated(window)));
    if (command == "is_resizable")
        return Json(bool(gtk_window_get_resizable(window)));
    // Needs resizable as well, the same pair internal_toggle_maximize checks.
    if (command == "is_maximizable")
        return Json(w->config.maximizable && w->config.resizable);
    if (command == "is_minimizable")
        return Json(w->config.minimizable);
    if (command == "is_closable")
        return Json(bool(gtk_window_get_deletable(window)));
    if (command == "is_enabled")
        return Json(bool(gtk_widget_get_sensitive(widget)));
    if (command == "theme")
        return Json(prefers_dark(widget) ? "dark" : "light");
    if (command == "current_monitor")
        return gdk ? monitor_json(gdk_display_get_monitor_at_window(display, gdk)) : Json(nullptr);
    if (command == "primary_monitor") {
        GdkMonitor* primary = gdk_display_get_primary_monitor(display);
        // Without a primary monitor the first one stands in; if that is missing too, monitor_json
        // gives null.
        return monitor_json(primary ? primary : gdk_display_get_monitor(display, 0));
    }
    if (command == "available_monitors") {
        Json all = Json::array();
        for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
            all.push_back(monitor_json(gdk_display_get_monitor(display, i)));
        return all;
    }
    if (command == "monitor_from_point") {
        if (!args.is_object() || !args.contains("x") || !args.contains("y") ||
            !args["x"].is_number() || !args["y"].is_number())
            return std::nullopt;
        // The point arrives in physical pixels and is divided back to logical ones: x 3000 at
        // scale 2 looks up 1500. The int conversion truncates any fraction.
        int x = int(args["x"].get<double>() / scale), y = int(args["y"].get<double>() / scale);
        return monitor_json(gdk_display_get_monitor_at_point(display, x, y));
    }
    if (command == "cursor_position") {
        int x = 0, y = 0;
        // Without a seat or a pointer the cursor is reported at 0,0.
        if (GdkSeat* seat = gdk_display_get_default_seat(display))
            if (GdkDevice* pointer = gdk_seat_get_pointer(seat))
                gdk_device_get_position(pointer, nullptr, &x, &y);
        return position_json(x, y, scale);
    }
    if (command == "internal_toggle_maximize") {
        // Does nothing unless the window is both resizable and maximizable, and answers null
        // either way.
        if (w->config.resizable && w->config.maximizable) {
            if (gtk_window_is_maximized(window))
                gtk_window_unmaximize(window);
            else
                gtk_window_maximize(window);
        }
        return Json(nullptr);
    }
    // An unknown command gives the same empty answer as an unknown label.
    return std::nullopt;
}

} // namespace tw
