#pragma once

#include <string_view>

namespace tw {

// The opener's page script: a click on a link meant for a new window (target "_blank", or Ctrl or
// Shift held) with a web or mail URL goes to "plugin:opener|open_url" instead of the web view.
std::string_view link_click_script();

} // namespace tw
