#!/usr/bin/env bash
# Every test of the project, from a clean machine: bash scripts/test.sh
#
# Installs what is missing, builds the native, sanitizer, Windows and fuzz configurations, runs
# their tests (the Windows ones under Wine, headless) and ends with the line "N passed, N failed".
# A step that fails does not stop the run: every result is reported, and the exit status is
# non-zero if anything failed.
#
# Adding a step: write a function that runs it and reports through add_results or step_failed,
# and call it from main.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
# shellcheck source=scripts/wine-env.sh
source "$ROOT/scripts/wine-env.sh"

# One cache per machine, shared by every clone: paths inside the tree are hashed relative to it.
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$ROOT}
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}
LOGS="$ROOT/build/logs"
FUZZ_SECONDS=${RZ_FUZZ_SECONDS:-20}

PASSED=0
FAILED=0
FAILED_STEPS=()
CONFIGURED=()

banner() { printf '\n=== %s\n' "$*"; }

add_results() { # PASSED FAILED
  PASSED=$((PASSED + $1))
  FAILED=$((FAILED + $2))
}

step_failed() { # NAME: a step that could not produce results counts as one failure
  FAILED=$((FAILED + 1))
  FAILED_STEPS+=("$1")
}

is_configured() {
  local b
  for b in "${CONFIGURED[@]}"; do [ "$b" = "$1" ] && return 0; done
  return 1
}

# Runs "$@" and prints how long it took, in wall-clock and CPU seconds.
timed() {
  local TIMEFORMAT="--- $*: %0R s (cpu %0U s user, %0S s sys)"
  time "$@"
}

setup() {
  banner "setup"
  timed bash "$ROOT/scripts/setup.sh" || {
    step_failed setup
    return 1
  }
}

# A failed build still lets the preset's tests run: ninja keeps going past the failure, so every
# test that could be built reports its result, and the build counts as one failure.
build_preset() { # PRESET [cmake configure args...]
  local preset=$1
  shift
  banner "build $preset"
  if ! timed cmake --preset "$preset" "$@"; then
    step_failed "configure $preset"
    return
  fi
  CONFIGURED+=("$preset")
  timed cmake --build --preset "$preset" -- -k 0 || step_failed "build $preset"
}

# Adds the counts of CTest's summary line ("...tests passed, F tests failed out of T").
count_ctest() { # LOG STATUS NAME
  local line total failed
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -n 1 || true)
  if [ -z "$line" ]; then
    step_failed "$3"
    return
  fi
  failed=$(sed -E 's/.* ([0-9]+) tests? failed out of.*/\1/' <<<"$line")
  total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
  add_results $((total - failed)) "$failed"
  if [ "$2" -ne 0 ]; then
    # Failed tests are counted already; a non-zero status without them is a failure of its own.
    if [ "$failed" -gt 0 ]; then
      FAILED_STEPS+=("$3")
    else
      step_failed "$3"
    fi
  fi
}

ctest_preset() { # PRESET [wrapper...]: the wrapper runs ctest, e.g. rz_wine_with
  local preset=$1 log status=0
  shift
  banner "test $preset"
  if ! is_configured "$preset"; then
    step_failed "test $preset (not configured)"
    return
  fi
  log="$LOGS/ctest-$preset.log"
  timed "$@" ctest --preset "$preset" 2>&1 | tee "$log" || status=${PIPESTATUS[0]}
  count_ctest "$log" "$status" "test $preset"
}

# Each libFuzzer target runs for a bounded time over its seed corpus (fuzz/corpus/<target>);
# what it finds goes to a scratch folder, so the tree stays as it is.
fuzz_run() {
  banner "fuzz"
  if ! is_configured fuzz; then
    step_failed "fuzz (not configured)"
    return
  fi
  local exes exe name scratch log ok=0 bad=0
  mapfile -t exes < <(find "$ROOT/build/fuzz/fuzz" -maxdepth 1 -type f -executable | sort)
  for exe in "${exes[@]}"; do
    name=$(basename "$exe")
    scratch=$(mktemp -d)
    log="$LOGS/fuzz-$name.log"
    local corpus=()
    [ -d "$ROOT/fuzz/corpus/$name" ] && corpus=("$ROOT/fuzz/corpus/$name")
    if (cd "$scratch" && timed "$exe" -max_total_time="$FUZZ_SECONDS" -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 "$scratch" "${corpus[@]}" >"$log" 2>&1); then
      ok=$((ok + 1))
      printf '%s: %s\n' "$name" "$(grep -E '^stat::number_of_executed_units' "$log" || echo ok)"
    else
      bad=$((bad + 1))
      FAILED_STEPS+=("fuzz $name")
      tail -n 40 "$log"
      # Keep the crashing input next to the log.
      cp "$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-* "$LOGS/" 2>/dev/null || true
    fi
    rm -rf "$scratch"
  done
  add_results "$ok" "$bad"
}

# Adds the counts of a node:test TAP log's "# pass N" and "# fail N" lines.
count_tap() { # LOG STATUS NAME
  local pass fail
  grep -E '^not ok|^# (pass|fail)' "$1" || true
  pass=$(grep -E '^# pass [0-9]+' "$1" | tail -n 1 | awk '{print $3}')
  fail=$(grep -E '^# fail [0-9]+' "$1" | tail -n 1 | awk '{print $3}')
  if [ -z "$pass" ]; then
    tail -n 60 "$1"
    step_failed "$3"
    return
  fi
  add_results "$pass" "${fail:-0}"
  if [ "$2" -ne 0 ]; then
    tail -n 80 "$1"
    FAILED_STEPS+=("$3")
  fi
}

# A node:test run over a folder of test files.
node_tests() { # NAME DIR [env assignments...]
  local name=$1 dir=$2 log status=0
  shift 2
  banner "$name"
  log="$LOGS/$name.log"
  timed env "$@" node --test --test-reporter=tap --test-concurrency=1 "$dir" >"$log" 2>&1 || status=$?
  count_tap "$log" "$status" "$name"
}

integration_tests() {
  is_configured native || { step_failed "integration (native not configured)"; return; }
  node_tests integration "$ROOT/tests/integration" RZ_BIN_DIR="$ROOT/build/native"
}

# The page in Debian's headless Chromium, one browser for the whole run (tests/page/run.mjs).
# Screenshots go to build/screenshots/.
page_tests() {
  [ -f "$ROOT/tests/page/run.mjs" ] || return 0
  is_configured native || { step_failed "page (native not configured)"; return; }
  banner "page"
  local log="$LOGS/page.log" status=0
  # Not a terminal: node's test runner reports in TAP.
  timed env RZ_BIN_DIR="$ROOT/build/native" node "$ROOT/tests/page/run.mjs" >"$log" 2>&1 || status=$?
  count_tap "$log" "$status" page
}

# Adds the counts of a plain "N passed, N failed" line.
count_plain() { # LOG STATUS NAME
  local line
  line=$(grep -E '^[0-9]+ passed, [0-9]+ failed' "$1" | tail -n 1 || true)
  if [ -z "$line" ]; then
    step_failed "$3"
    return
  fi
  add_results "$(awk '{print $1}' <<<"$line")" "$(awk '{print $3}' <<<"$line")"
  [ "$2" -eq 0 ] || FAILED_STEPS+=("$3")
}

# The zip a Windows user gets: contents, resources, and the packaged program under Wine.
package_check() {
  banner "package"
  is_configured windows || { step_failed "package (windows not configured)"; return; }
  local log="$LOGS/package.log" status=0
  timed rz_wine_with bash "$ROOT/packaging/windows/check.sh" \
    "$ROOT/build/windows/ravlo-zeveru-0.1.0-windows.zip" >"$log" 2>&1 || status=$?
  cat "$log"
  count_plain "$log" "$status" package
}

# The Windows build end to end under Wine, against the native development service.
wine_e2e() {
  [ -x "$ROOT/tests/wine/run.sh" ] || return 0
  is_configured windows && is_configured native || { step_failed "wine e2e (not configured)"; return; }
  banner "wine end to end"
  local log="$LOGS/wine-e2e.log" status=0
  timed env RZ_WIN_BIN_DIR="$ROOT/build/windows" RZ_BIN_DIR="$ROOT/build/native" \
    bash "$ROOT/tests/wine/run.sh" --test-reporter=tap >"$log" 2>&1 || status=$?
  count_tap "$log" "$status" "wine e2e"
}

summary() {
  banner "summary"
  if [ ${#FAILED_STEPS[@]} -gt 0 ]; then
    printf 'failed: %s\n' "${FAILED_STEPS[@]}"
  fi
  printf -- '--- total: %d s\n' "$SECONDS"
  printf '%d passed, %d failed\n' "$PASSED" "$FAILED"
}

main() {
  # On Ctrl+C or TERM, end only once a running step (the Wine environment above all) has cleaned up.
  trap 'exit 130' INT
  trap 'exit 143' TERM
  mkdir -p "$LOGS"
  setup || {
    summary
    return 1
  }

  build_preset native
  build_preset asan
  build_preset windows
  if [ -f "$ROOT/fuzz/CMakeLists.txt" ]; then
    build_preset fuzz
  fi

  ctest_preset native
  integration_tests
  page_tests
  ctest_preset asan
  if is_configured fuzz; then
    fuzz_run
  fi
  ctest_preset windows rz_wine_with
  package_check
  wine_e2e

  summary
  [ "$FAILED" -eq 0 ] && [ ${#FAILED_STEPS[@]} -eq 0 ]
}

main "$@"
