#!/usr/bin/env bash
# Installs what the build needs (Debian, as root), builds and runs the tests.
#   ./run-tests.sh        build/, RelWithDebInfo, the whole suite, then the source format check
#   ./run-tests.sh asan   build-asan/, AddressSanitizer and UBSan with leak checking, the whole suite
#   ./run-tests.sh tsan   build-tsan/, ThreadSanitizer, the tests labelled "threads"
#                         (update run, stop, window, start-up: the worker thread and the error log)
#   ./run-tests.sh fuzz   tools/run-fuzzers.sh
#   ./run-tests.sh windows  build-windows/, the update's Windows file layer cross-compiled with
#                         mingw-w64 and its own tests run under Wine (headless)
#   ./run-tests.sh all    all five in that order; every mode runs, the exit status says if one failed
set -euo pipefail
cd "$(dirname "$0")"

source tools/ensure-packages.sh
export QT_QPA_PLATFORM=offscreen
sanitizerFiles="$PWD/tools/sanitizers"

# ctest lists skipped cases in its summary without their reasons (e.g. no mount namespace for
# the read-only and full-disk cells, no address but loopback for the proxy table); its log
# has them.
reportSkips() {
  local log="$1/Testing/Temporary/LastTest.log"
  [ -f "$log" ] || return 0
  awk '
    /^[0-9]+\/[0-9]+ Test: / { name = substr($0, index($0, ": ") + 2); next }
    /: Skipped$/ { reading = 1; reason = ""; next }
    reading && /^\[  SKIPPED \]/ { skipped[++count] = name ": " reason; reading = 0; next }
    reading { reason = reason (reason == "" ? "" : " ") $0 }
    END {
      if (count == 0) exit
      print count " test(s) skipped, each with its reason:"
      for (i = 1; i <= count; ++i) print "  " skipped[i]
    }' "$log"
}

# The configurations are the presets of CMakePresets.json (default, asan, tsan).
runDefault() {
  ensure_packages
  cmake --preset default >/dev/null
  cmake --build build --parallel "$(nproc)"
  ctest --test-dir build --output-on-failure --no-tests=error --parallel "$(nproc)"
  reportSkips build
  tools/check-format.sh
}

# The options are exported before the build too: test discovery runs the instrumented
# executables. Child processes (the programs the start-up tests run) inherit them.
runAsan() {
  ensure_packages libasan8 libubsan1
  export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:strict_init_order=1:check_initialization_order=1"
  export LSAN_OPTIONS="suppressions=$sanitizerFiles/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  cmake --preset asan >/dev/null
  cmake --build build-asan --parallel "$(nproc)"
  ctest --test-dir build-asan --output-on-failure --no-tests=error --parallel "$(nproc)"
  reportSkips build-asan
}

runTsan() {
  ensure_packages libtsan2
  # The tests start their servers with QProcess while Qt's threads run; the forked child only
  # calls exec, yet ThreadSanitizer's rule against threads after such a fork killed it under
  # load.
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=$sanitizerFiles/tsan.supp:print_suppressions=0"
  cmake --preset tsan >/dev/null
  cmake --build build-tsan --parallel "$(nproc)" --target threads_tests
  ctest --test-dir build-tsan --output-on-failure --no-tests=error --parallel "$(nproc)" \
    --label-regex '^threads$'
  reportSkips build-tsan
}

runFuzz() {
  ensure_packages
  if [ ! -x tools/run-fuzzers.sh ]; then
    echo "run-tests.sh: tools/run-fuzzers.sh is missing or not executable" >&2
    return 1
  fi
  tools/run-fuzzers.sh
}

runWindows() {
  ensure_packages g++-mingw-w64-x86-64-posix wine wine64
  tests/windows/run-windows-tests.sh build-windows
}

# Each mode in a process of its own, so that set -e holds inside it and one failing mode does
# not hide the findings of the next.
runAll() {
  local failed=() mode
  for mode in default asan tsan fuzz windows; do
    echo "=== run-tests.sh $mode ==="
    ./run-tests.sh "$mode" || failed+=("$mode")
  done
  if [ ${#failed[@]} -ne 0 ]; then
    echo "run-tests.sh all: failed: ${failed[*]}" >&2
    return 1
  fi
}

case "${1:-default}" in
  default) runDefault ;;
  asan) runAsan ;;
  tsan) runTsan ;;
  fuzz) runFuzz ;;
  windows) runWindows ;;
  all) runAll ;;
  *)
    echo "usage: $0 [asan|tsan|fuzz|windows|all]" >&2
    exit 64
    ;;
esac
