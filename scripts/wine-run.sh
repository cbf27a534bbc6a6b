#!/usr/bin/env bash
# CTest's emulator for the Windows build: wine-run.sh PROGRAM.exe [ARG...]
#
# Expects the environment of scripts/wine-env.sh (display, prefix, running services): without a
# display a GUI program waits forever, so it refuses to start.
#
# Output is passed through as the program wrote it, CRLF line ends included: CMake drops the CR of
# each CRLF itself, both when GoogleTest discovery reads --gtest_list_tests and in CTest's logs.
set -euo pipefail

if [ $# -eq 0 ]; then
  echo "usage: $0 PROGRAM.exe [ARG...]" >&2
  exit 2
fi
if [ -z "${DISPLAY:-}" ]; then
  echo "wine-run.sh: no DISPLAY; run the Windows tests inside scripts/wine-env.sh, e.g." \
    "'bash scripts/wine-env.sh ctest --preset windows'" >&2
  exit 2
fi
export WINEDEBUG=-all

# A last bound for use outside CTest; under CTest the test's own TIMEOUT ends the whole process
# tree first.
run() { timeout -k 5 "${RZ_WINE_TIMEOUT:-900}" wine "$@" >"$out" 2>"$err"; }

out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
# The test programs write unbuffered, so one that started has always printed something. A failure
# with no output at all is Wine failing to start the process (seen once in a CI run): that one
# start is tried again, anything else is reported as it is.
rc=0
run "$@" || rc=$?
if [ "$rc" -ne 0 ] && [ "$rc" -ne 124 ] && [ "$rc" -ne 137 ] && [ ! -s "$out" ] && [ ! -s "$err" ]; then
  echo "wine-run.sh: $1 ended with code $rc before writing anything; starting it once more" >&2
  rc=0
  run "$@" || rc=$?
fi
cat "$out"
cat "$err" >&2
exit "$rc"
