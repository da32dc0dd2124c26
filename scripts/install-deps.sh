#!/usr/bin/env bash
# Installs what building and testing Tomeweave needs on Debian 12: the Debian packages that are not
# there yet, then the front end's npm packages exactly as package-lock.json pins them.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # build
  cmake ninja-build pkg-config g++ clang libclang-rt-14-dev make
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev
  nlohmann-json3-dev libsimdjson-dev libbrotli-dev libzip-dev zlib1g-dev libcurl4-openssl-dev
  libgtest-dev libgmock-dev
  # tests
  xvfb xauth xdotool x11-utils imagemagick webkit2gtk-driver chromium
  epubcheck unzip desktop-file-utils appstream openssl python3
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node.js may come from another Debian repository that bundles npm; take Debian's only when absent.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)

if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm ci only when node_modules does not match the lockfile.
if ! cmp -s frontend/package-lock.json frontend/node_modules/.package-lock.json 2>/dev/null; then
  (cd frontend && npm ci --no-audit --no-fund)
fi
