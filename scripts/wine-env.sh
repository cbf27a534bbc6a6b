#!/usr/bin/env bash
# A throw-away, headless Wine environment for the Windows build's tests.
#
# As a command: runs one command inside a fresh environment and tears it down afterwards,
#   bash scripts/wine-env.sh ctest --preset windows
# Sourced: provides rz_wine_start / rz_wine_stop / rz_wine_with for other scripts.
#
# The environment is an Xvfb display on a number the X server picks itself (several runs may share
# a machine), a new WINEPREFIX under a temporary folder, and a persistent wineserver with Wine's
# services already started, so that no test waits for them or inherits them on its output pipe.
# Every wine call is bounded by `timeout`: a GUI program that finds no display waits forever.

RZ_WINE_BOOT_TIMEOUT=${RZ_WINE_BOOT_TIMEOUT:-180}

_rz_wine_log() { printf 'wine-env: %s\n' "$*" >&2; }

# Starts Xvfb and a fresh prefix; exports DISPLAY, WINEPREFIX, WINEDEBUG, WINEDLLOVERRIDES.
# Pair every call with rz_wine_stop (rz_wine_with does that from a trap).
rz_wine_start() {
  local root display start=$SECONDS
  root=$(mktemp -d "${TMPDIR:-/tmp}/rz-wine.XXXXXX") || return 1
  export RZ_WINE_ROOT=$root

  # -displayfd: the server takes the first free display number and writes it once it accepts
  # connections, which avoids both guessing and a race with another run.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
    3>"$root/display" </dev/null >"$root/xvfb.log" 2>&1 &
  export RZ_XVFB_PID=$!
  for _ in $(seq 100); do
    display=$(cat "$root/display" 2>/dev/null || true)
    [ -n "$display" ] && break
    kill -0 "$RZ_XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$display" ]; then
    _rz_wine_log "Xvfb did not start:"
    cat "$root/xvfb.log" >&2
    return 1
  fi
  export DISPLAY=":$display"
  if ! timeout 10 xdpyinfo >/dev/null 2>&1; then
    _rz_wine_log "display $DISPLAY does not answer"
    return 1
  fi

  export WINEPREFIX="$root/prefix"
  export WINEDEBUG=-all
  # No menu entries or file associations on the host, no Mono or Gecko installer prompts.
  export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=;mshtml="
  export WINEARCH=win64

  # A new prefix now and then fails to come up (seen once in a long run); one more try on a
  # clean prefix is enough.
  local try
  for try in 1 2; do
    if timeout -k 10 "$RZ_WINE_BOOT_TIMEOUT" wine wineboot -i </dev/null >"$root/boot.log" 2>&1; then
      break
    fi
    _rz_wine_log "wineboot -i failed or timed out (try $try):"
    cat "$root/boot.log" >&2
    timeout 30 wineserver -k >/dev/null 2>&1 || true
    timeout 30 wineserver -w >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
    [ "$try" -eq 2 ] && return 1
  done
  timeout 60 wineserver -w || true
  # Keep the server alive between tests, then start the services outside any test's pipe.
  timeout 30 wineserver -p </dev/null >/dev/null 2>&1 || true
  if ! timeout -k 10 120 wine wineboot </dev/null >>"$root/boot.log" 2>&1; then
    _rz_wine_log "starting Wine's services failed:"
    cat "$root/boot.log" >&2
    return 1
  fi
  _rz_wine_log "ready on display $DISPLAY in $((SECONDS - start)) s"
}

# Stops every Wine process of the prefix, the display and removes the temporary folder.
# Safe to call twice, after a partial start and under `set -e` (it runs from traps).
rz_wine_stop() {
  if [ -n "${WINEPREFIX:-}" ] && [ -n "${RZ_WINE_ROOT:-}" ] && [ -d "$WINEPREFIX" ]; then
    timeout 30 wineserver -k >/dev/null 2>&1 || true
    timeout 30 wineserver -w >/dev/null 2>&1 || true
  fi
  if [ -n "${RZ_XVFB_PID:-}" ]; then
    kill "$RZ_XVFB_PID" 2>/dev/null || true
    wait "$RZ_XVFB_PID" 2>/dev/null || true
    unset RZ_XVFB_PID
  fi
  if [ -n "${RZ_WINE_ROOT:-}" ]; then
    rm -rf "$RZ_WINE_ROOT"
    unset RZ_WINE_ROOT
  fi
  unset WINEPREFIX
  unset DISPLAY
}

# Runs "$@" inside a fresh environment in a subshell, whose traps stop it on any exit,
# including a failure, Ctrl+C or TERM. Returns the command's status.
rz_wine_with() {
  (
    trap rz_wine_stop EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    rz_wine_start || exit 1
    "$@"
  )
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  if [ $# -eq 0 ]; then
    echo "usage: $0 COMMAND [ARG...]" >&2
    exit 2
  fi
  # Wait for the environment's own cleanup before ending on a signal.
  trap 'exit 130' INT
  trap 'exit 143' TERM
  rz_wine_with "$@"
fi
