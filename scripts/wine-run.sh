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
exec timeout -k 5 "${RZ_WINE_TIMEOUT:-900}" wine "$@"
