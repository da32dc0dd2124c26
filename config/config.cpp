/*
 * Builds the program's fixed configuration from constants. main_window sets every field of the one
 * WindowConfig, labelled "main", at 800 by 600, resizable and decorated. app_config wraps it with
 * identity, the shared content-security policy, dev and dist paths and bundle icons. package_info
 * repeats the name and version, the version as a structured SemanticVersion. Each call returns a
 * fresh record, so a caller may change its copy freely.
 */
#include "config/config.hpp"

namespace tw {

namespace {

WindowConfig main_window() {
    WindowConfig w;
    w.label = "main";
    w.create = true;
    w.url = "index.html";
    w.title = "Tomeweave";
    w.width = 800.0;
    w.height = 600.0;
    w.resizable = true;
    w.maximizable = true;
    w.minimizable = true;
    w.closable = true;
    w.fullscreen = false;
    w.maximized = false;
    w.focus = true;
    w.visible = true;
    w.decorations = true;
    w.shadow = true;
    w.transparent = false;
    w.always_on_top = false;
    w.always_on_bottom = false;
    w.visible_on_all_workspaces = false;
    w.content_protected = false;
    w.skip_taskbar = false;
    w.drag_drop_enabled = true;
    w.zoom_hotkeys_enabled = false;
    w.browser_extensions_enabled = false;
    w.use_https_scheme = false;
    w.incognito = false;
    w.javascript_disabled = false;
    w.allow_link_preview = true;
    return w;
}

} // namespace

AppConfig app_config() {
    AppConfig config;
    config.product_name = "Tomeweave";
    config.version = "1.6.1";
    config.identifier = "com.tomeweave.desktop";
    config.windows.push_back(main_window());
    // Copies the shared constant, so the served policy and this record hold the same text.
    config.csp = std::string(kContentSecurityPolicy);
    config.freeze_prototype = false;
    config.dev_url = "http://localhost:5173/";
    config.frontend_dist = "../dist";
    config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                           "icons/icon.icns", "icons/icon.ico"};
    return config;
}

PackageInfo package_info() {
    PackageInfo info;
    info.name = "Tomeweave";
    // Must stay equal to the version string above; the configuration test joins these parts with
    // dots and compares them.
    info.version = SemanticVersion{1, 6, 1};
    info.authors = "Orvandel";
    info.description = "Tomeweave - Draft, Edit, Publish Manuscripts";
    info.crate_name = "app";
    return info;
}

} // namespace tw
