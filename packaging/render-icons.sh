#!/usr/bin/env bash
# Renders the artwork in icons/tomeweave.svg into everything that carries it: the installed and
# bundled PNG sizes, the page icon of the front end and the window icon compiled into the program
# (config/icon.cpp). Run it after changing the SVG and commit what it writes.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
svg="$here/icons/tomeweave.svg"
# ImageMagick itself, not some other "convert" earlier on the PATH.
convert=/usr/bin/convert

# The 32-unit artwork is drawn at twice the size asked for (96 dpi gives 32 pixels) and scaled down.
render() { # size output
    "$convert" -background none -density $((6 * $1)) "$svg" -resize "$1x$1" \
        -strip -define png:color-type=6 -depth 8 "$2"
}
render 32 "$here/icons/32x32.png"
render 128 "$here/icons/128x128.png"
render 256 "$here/icons/128x128@2x.png"
cp "$svg" "$root/frontend/public/tomeweave.svg"

# The window icon must be fully opaque: the transparent corners take the background colour.
rgba="$(mktemp)"
trap 'rm -f "$rgba"' EXIT
"$convert" -background none -density 192 "$svg" -resize 32x32 -background '#18181b' -flatten \
    -alpha off -alpha set -channel A -evaluate set 100% +channel -depth 8 "rgba:$rgba"
[ "$(stat -c %s "$rgba")" -eq 4096 ] || { echo "window icon is not 32x32 RGBA" >&2; exit 1; }

{
    echo '// Written by packaging/render-icons.sh from packaging/icons/tomeweave.svg; do not edit.'
    echo '#include "config/config.hpp"'
    echo
    echo '#include <cstdint>'
    echo
    echo 'namespace tw {'
    echo
    echo 'namespace {'
    echo '// 32 x 32 pixels, RGBA, rows from the top; four pixels a line.'
    echo '// clang-format off'
    echo 'constexpr std::uint8_t kWindowIconRgba[32 * 32 * 4] = {'
    od -An -v -tu1 -w16 "$rgba" | sed -E 's/^ +//; s/ +/, /g; s/^/    /; s/$/,/'
    echo '};'
    echo '// clang-format on'
    echo '} // namespace'
    echo
    echo 'Icon default_window_icon() { return Icon{kWindowIconRgba, 32, 32}; }'
    echo
    echo '} // namespace tw'
} >"$root/config/icon.cpp"
clang-format -i "$root/config/icon.cpp"
