#pragma once

#include <string_view>

#include "framework/permissions.hpp"

namespace tw {

// The privacy-policy page the settings drawer links to; the opener admits exactly this URL.
inline constexpr std::string_view kPrivacyPolicyUrl = "https://tomeweave.app/privacy";

// The front end's resolved permissions: which plugin commands the page in the window "main" may
// call, on which paths and with which links.
PermissionSet make_permission_set();

} // namespace tw
