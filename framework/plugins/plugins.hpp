#pragma once

#include <memory>
#include <string_view>

#include "framework/plugin.hpp"

namespace tw {

class ResourceTable;

// The version of this framework layer, reported by "plugin:app|framework_version".
inline constexpr std::string_view kFrameworkVersion = "1.0.0";

// The table of open files and line readers that "fs" hands out as resource ids and that
// "resources|close" closes. Both plugins of one application must share the same table.
std::shared_ptr<ResourceTable> shared_resource_table();

std::unique_ptr<Plugin> make_fs_plugin();
std::unique_ptr<Plugin> make_fs_plugin_with(std::shared_ptr<ResourceTable> table);
std::unique_ptr<Plugin> make_dialog_plugin();
std::unique_ptr<Plugin> make_shell_plugin();
// link_click_script: add the page script that hands new-window link clicks to open_url.
std::unique_ptr<Plugin> make_opener_plugin(bool link_click_script);

// The core namespaces the framework registers itself.
std::unique_ptr<Plugin> make_app_plugin();
std::unique_ptr<Plugin> make_path_plugin();
std::unique_ptr<Plugin> make_window_plugin();
std::unique_ptr<Plugin> make_resources_plugin();
std::unique_ptr<Plugin> make_resources_plugin_with(std::shared_ptr<ResourceTable> table);

} // namespace tw
