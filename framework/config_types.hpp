#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tw {

// The settings of one window the framework opens at start.
struct WindowConfig {
    std::string label;
    bool create = true;
    std::string url; // page of the embedded front end, e.g. "index.html"
    std::string title;
    double width = 800.0;
    double height = 600.0;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool fullscreen = false;
    bool maximized = false;
    bool focus = true;
    bool visible = true;
    bool decorations = true;
    bool shadow = true;
    bool transparent = false;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool visible_on_all_workspaces = false;
    bool content_protected = false;
    bool skip_taskbar = false;
    bool drag_drop_enabled = true;
    bool zoom_hotkeys_enabled = false;
    bool browser_extensions_enabled = false;
    bool use_https_scheme = false;
    bool incognito = false;
    bool javascript_disabled = false;
    bool allow_link_preview = true;
};

struct SemanticVersion {
    std::uint64_t major = 0, minor = 0, patch = 0;
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<WindowConfig> windows;
    std::string csp; // the content-security policy served with every HTML page
    bool freeze_prototype = false;
    std::string dev_url;       // build-time only
    std::string frontend_dist; // build-time only
    std::vector<std::string> bundle_icons;
};

struct PackageInfo {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string crate_name;
};

// A picture of width x height RGBA pixels, referenced where it lies in the program.
struct Icon {
    std::span<const std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

} // namespace tw
