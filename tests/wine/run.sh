#!/usr/bin/env bash
# End-to-end tests of the Windows build under a throw-away headless Wine.
#
#   RZ_WIN_BIN_DIR=build/windows RZ_BIN_DIR=build/native tests/wine/run.sh [node --test args]
#
# RZ_WIN_BIN_DIR holds ravlo-bureau.exe (src/) and the helper programs (tests/); RZ_BIN_DIR the
# native build with the development account service. Wine, Xvfb and every program started
# under them are torn down on any exit.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
export RZ_WIN_BIN_DIR=$(realpath "${RZ_WIN_BIN_DIR:-$repo/build/windows}")
export RZ_BIN_DIR=$(realpath "${RZ_BIN_DIR:-$repo/build/native}")

for f in "$RZ_WIN_BIN_DIR/src/ravlo-bureau.exe" "$RZ_WIN_BIN_DIR/tests/wine/desk_ctl.exe" \
  "$RZ_WIN_BIN_DIR/tests/unit/desktop/target_app.exe" \
  "$RZ_BIN_DIR/tools/devservice/ravlo-devservice"; do
  [ -f "$f" ] || { echo "run.sh: missing $f" >&2; exit 2; }
done

# shellcheck source=../../scripts/wine-env.sh
. "$repo/scripts/wine-env.sh"

# The files share one prefix, one run.json and one hotkey: they run one after another.
# The outer timeout bounds the whole run should a test hang past its own limits. It puts the
# tests in a process group of their own, out of reach of a Ctrl+C on the terminal, so the signal
# is relayed: timeout passes it to the whole group, the Linux dev service included, and the
# environment's own cleanup then ends every Wine process.
run_tests() {
  timeout -k 10 "${RZ_WINE_TEST_TIMEOUT:-600}" \
    node --test --test-concurrency=1 --test-timeout=180000 "$@" "$here"/*.test.mjs &
  local tests=$!
  trap 'kill -TERM "$tests" 2>/dev/null; wait "$tests"; exit 130' INT TERM
  wait "$tests"
}

rz_wine_with run_tests "$@"
