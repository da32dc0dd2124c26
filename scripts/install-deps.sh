#!/usr/bin/env bash
# Installs what building and testing Tomeweave needs on Debian 12: the Debian packages that are not
# there yet, then the front end's npm packages exactly as package-lock.json pins them.
#
# --check installs nothing: it says what building still lacks and fails when something is missing
# (plain `make` runs it before it builds).
set -euo pipefail
cd "$(dirname "$0")/.."

build_packages=(
  cmake ninja-build pkg-config g++ clang libclang-rt-14-dev make
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev libx11-dev
  nlohmann-json3-dev libsimdjson-dev libbrotli-dev libzip-dev zlib1g-dev libcurl4-openssl-dev
  libgtest-dev libgmock-dev
)
# pandoc reads exported books in the tests and is the benchmarks' peer; the program never runs it.
# dbus-daemon gives one desktop test a session bus of its own (not dbus-x11, which starts buses).
test_packages=(
  xvfb xauth xdotool x11-utils imagemagick webkit2gtk-driver chromium
  epubcheck unzip desktop-file-utils appstream openssl python3 pandoc dbus-daemon
)

# npm ci runs only when the lockfile changed since the last install that went through: its hash is
# kept inside node_modules, so removing that folder asks for a new install too.
lockfile=frontend/package-lock.json
stamp=frontend/node_modules/.tomeweave-lockfile-sha256

lockfile_hash() {
  sha256sum "$lockfile" | cut -d' ' -f1
}

npm_packages_current() {
  [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$(lockfile_hash)" ]
}

# The packages of the arguments that dpkg does not list as installed, one query for all.
missing_packages() {
  local installed
  installed=$(dpkg-query -W -f='${Package} ${Status}\n' "$@" 2>/dev/null |
    awk '$NF == "installed" { print $1 }' || true)
  local p
  for p in "$@"; do
    grep -qx "$p" <<<"$installed" || echo "$p"
  done
}

if [ "${1:-}" = "--check" ]; then
  mapfile -t missing < <(missing_packages "${build_packages[@]}")
  command -v node >/dev/null || missing+=(nodejs)
  command -v npm >/dev/null || missing+=(npm)
  problems=()
  [ ${#missing[@]} -eq 0 ] || problems+=("Debian packages missing: ${missing[*]}")
  npm_packages_current || problems+=("the front end's npm packages are not installed as $lockfile pins them")
  if [ ${#problems[@]} -gt 0 ]; then
    printf '%s\n' "${problems[@]}" >&2
    echo "Run 'make deps' to install them ('make run' and 'make test' do it themselves)." >&2
    exit 1
  fi
  exit 0
fi

mapfile -t missing < <(missing_packages "${build_packages[@]}" "${test_packages[@]}")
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

if ! npm_packages_current; then
  (cd frontend && npm ci --no-audit --no-fund)
  lockfile_hash >"$stamp"
fi
