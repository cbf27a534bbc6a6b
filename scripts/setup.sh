#!/usr/bin/env bash
# Installs everything the project needs to build, run and test, on Debian 12.
# Idempotent and quiet: when every package is already there it only checks and returns.
set -euo pipefail

# Debian packages, in one place.
APT_PACKAGES=(
  # native build and tests
  build-essential cmake ninja-build ccache clang libclang-rt-14-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libssl-dev libcurl4-openssl-dev libboost-dev unicode-data python3
  # Windows build and its tests under Wine. libgnutls30 carries Wine's AES; the X libraries are
  # ones Wine's display driver loads when present: only recommended, so named here.
  g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 libgnutls30
  libxi6 libxrandr2 libxrender1 libxcursor1 libxfixes3 libxcomposite1 libxinerama1 libxxf86vm1
  xvfb xdotool x11-utils
  # scripts and packaging
  procps file zip unzip
  # integration and page tests: Node.js (npm comes with it or below) and Debian's Chromium
  nodejs chromium
)

# npm packages (installed into the repository's node_modules), in one place. npm itself must then
# come from APT_PACKAGES too.
NPM_PACKAGES=(
  # page tests add theirs here
)

log() { printf 'setup: %s\n' "$*"; }

as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  else
    sudo "$@"
  fi
}

missing_apt_packages() {
  local installed p
  installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${APT_PACKAGES[@]}" 2>/dev/null |
    awk '$2 == "install" && $4 == "installed" { print $1 }' || true)
  for p in "${APT_PACKAGES[@]}"; do
    grep -qx -- "$p" <<<"$installed" || printf '%s\n' "$p"
  done
}

install_apt() {
  local missing out
  mapfile -t missing < <(missing_apt_packages)
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  log "installing ${missing[*]}"
  out=$(mktemp)
  # Only the missing names: packages already there are not upgraded behind the user's back.
  if ! as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq >"$out" 2>&1 ||
    ! as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
      "${missing[@]}" >>"$out" 2>&1; then
    cat "$out" >&2
    rm -f "$out"
    log "apt-get failed"
    return 1
  fi
  rm -f "$out"
  mapfile -t missing < <(missing_apt_packages)
  if [ ${#missing[@]} -ne 0 ]; then
    log "still missing after apt-get: ${missing[*]}"
    return 1
  fi
}

install_npm() {
  [ ${#NPM_PACKAGES[@]} -eq 0 ] && return 0
  local root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  local p name need=0
  for p in "${NPM_PACKAGES[@]}"; do
    name=${p%@*} # without a version; a scope's own @ stays
    [ -n "$name" ] || name=$p
    [ -d "$root/node_modules/$name" ] || need=1
  done
  [ $need -eq 0 ] && return 0
  log "installing npm ${NPM_PACKAGES[*]}"
  (cd "$root" && npm install --no-save --no-audit --no-fund --loglevel=error "${NPM_PACKAGES[@]}" >/dev/null)
}

# The page tests' own packages, pinned by their lock file; never a browser download.
install_page_tests() {
  local root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  [ -f "$root/tests/page/package-lock.json" ] || return 0
  [ -d "$root/tests/page/node_modules/playwright-core" ] && return 0
  if ! command -v npm >/dev/null 2>&1; then
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends npm >/dev/null
  fi
  log "installing the page tests' npm packages"
  (cd "$root/tests/page" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error >/dev/null)
}

install_apt
install_npm
install_page_tests
