#pragma once

#include <string_view>

#include "framework/config_types.hpp"

namespace tw {

// The content-security policy served with every page of the embedded front end.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self' asset: data: blob: filesystem: ws: http: https:; "
    "script-src 'self' 'unsafe-inline' 'unsafe-eval' 'wasm-unsafe-eval'; "
    "style-src 'self' 'unsafe-inline'; "
    "img-src 'self' asset: data: blob: filesystem: http: https:; "
    "font-src 'self' asset: data: blob:; "
    "connect-src 'self' ws: http: https: asset: data: blob:; "
    "worker-src 'self' blob:;";

// The program's fixed configuration: identity, the window "main", the policy, build and bundle
// settings. Every call builds a fresh record from constants.
AppConfig app_config();

PackageInfo package_info();

// 32 x 32 RGBA, fully opaque, referring to bytes compiled into the program.
Icon default_window_icon();

} // namespace tw
