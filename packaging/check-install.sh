#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks that the program finds its way onto a
# desktop: the binary, the launcher entry it names, the AppStream file and the icons.
set -euo pipefail
build="$1"
app_id="$2"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

expected=(
    bin/tomeweave
    "share/applications/$app_id.desktop"
    "share/metainfo/$app_id.metainfo.xml"
    "share/icons/hicolor/32x32/apps/$app_id.png"
    "share/icons/hicolor/128x128/apps/$app_id.png"
    "share/icons/hicolor/256x256/apps/$app_id.png"
    "share/icons/hicolor/scalable/apps/$app_id.svg"
)
status=0
for f in "${expected[@]}"; do
    [ -e "$prefix/$f" ] || { echo "not installed: $f"; status=1; }
done
[ -x "$prefix/bin/tomeweave" ] || { echo "bin/tomeweave is not executable"; status=1; }

entry="$prefix/share/applications/$app_id.desktop"
if [ -e "$entry" ]; then
    exec_line="$(sed -n 's/^Exec=//p' "$entry")"
    [ "${exec_line%% *}" = tomeweave ] || { echo "Exec= does not start tomeweave: $exec_line"; status=1; }
    [ "$(sed -n 's/^Icon=//p' "$entry")" = "$app_id" ] || { echo "Icon= is not $app_id"; status=1; }
fi
[ $status -eq 0 ] && echo "installed: ${#expected[@]} files"
exit $status
