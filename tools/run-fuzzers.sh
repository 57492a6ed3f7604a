#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer in
# build-fuzz/ and runs each for a bounded time on a scratch copy of its seed corpus
# (fuzz/corpus/<target>/ stays as committed). Fails on any crash, leak, timeout or sanitizer
# finding and prints the reproducer.
#
# Usage: tools/run-fuzzers.sh [seconds per target, default 60] [target ...]
# QUENDIX_FUZZ_FLAGS: further libFuzzer flags for every target, e.g. "-max_len=65536".
# Reproduce a finding: build-fuzz/fuzz/<target> <reproducer file>
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-60}
shift || true
all_targets=(
  fuzz_update_commands fuzz_local_version_file fuzz_remote_version_file fuzz_minisign_signature
  fuzz_executable_forms fuzz_zstd_form_decoder fuzz_number_text fuzz_json_column fuzz_data_store
)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all_targets[@]}")
case "$seconds" in
  '' | *[!0-9]*) echo "seconds must be a whole number: $seconds" >&2; exit 2 ;;
esac

# shellcheck source=tools/ensure-packages.sh
source "$root/tools/ensure-packages.sh"
ensure_packages clang libclang-rt-14-dev

build="$root/build-fuzz"
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUENDIX_SANITIZE=fuzzer-no-link,address,undefined \
  -DQUENDIX_BUILD_TESTS=OFF -DQUENDIX_BUILD_BENCH=OFF -DQUENDIX_BUILD_FUZZERS=ON >/dev/null
cmake --build "$build" --parallel 2 --target "${targets[@]}"

work=$(mktemp -d "${TMPDIR:-/tmp}/quendix-fuzz.XXXXXX")
# The data store and form decoder targets write files on every input: memory, where there is
# some.
store_tmp=${TMPDIR:-/tmp}
[ -d /dev/shm ] && [ -w /dev/shm ] && store_tmp=/dev/shm

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:symbolize=1:${ASAN_OPTIONS:-}"
suppressions="$root/tools/sanitizers/fuzz-lsan.supp"
[ -f "$suppressions" ] && export LSAN_OPTIONS="suppressions=$suppressions:print_suppressions=0:${LSAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"

read -r -a extra_flags <<<"${QUENDIX_FUZZ_FLAGS:-}"
failed=()
for target in "${targets[@]}"; do
  dir="$work/$target"
  mkdir -p "$dir/corpus" "$dir/findings"
  cp -R "$root/fuzz/corpus/$target/." "$dir/corpus/"
  echo "== $target: ${seconds} s"
  target_tmp=${TMPDIR:-/tmp}
  target_flags=()
  if [ "$target" = fuzz_data_store ]; then
    target_tmp=$store_tmp
    # A few hundred inputs a second: libFuzzer would take minutes to let inputs grow to the
    # size of a few rows with JSON cells, so they may have the full size from the start.
    target_flags=(-len_control=0)
  elif [ "$target" = fuzz_zstd_form_decoder ]; then
    # The decoder reads its frame from a file, written anew for every input.
    target_tmp=$store_tmp
  fi
  status=0
  # -timeout: one input taking 10 s is a hang (the slowest normal inputs take milliseconds).
  # -rss_limit_mb: well above what any target needs, below what the shared machine has.
  TMPDIR="$target_tmp" "$build/fuzz/$target" "$dir/corpus" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -detect_leaks=1 \
    -artifact_prefix="$dir/findings/" -print_final_stats=1 "${target_flags[@]}" "${extra_flags[@]}" >"$dir/log" 2>&1 || status=$?
  grep -E '^(Done [0-9]+ runs|stat::peak_rss_mb|#[0-9]+.*DONE)' "$dir/log" || true
  findings=$(find "$dir/findings" -type f)
  if [ "$status" -ne 0 ] || [ -n "$findings" ]; then
    failed+=("$target")
    echo "!! $target failed (exit $status); log: $dir/log"
    grep -E 'ERROR: |SUMMARY: |runtime error|property violated' "$dir/log" | head -n 5 || true
    for file in $findings; do
      echo "   reproducer: $file  (run: $build/fuzz/$target $file)"
    done
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "Fuzzing found problems in: ${failed[*]} (work directory kept: $work)"
  exit 1
fi
rm -rf "$work"
echo "All ${#targets[@]} fuzz targets ran ${seconds} s each without a finding."
