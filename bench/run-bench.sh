#!/usr/bin/env bash
# Builds the benchmarks (Release, into build-bench/), runs each against the baseline it runs
# alongside and prints one table of the results and the machine they ran on.
#   bench/run-bench.sh          reduced sizes: at most about ten minutes on two cores
#   bench/run-bench.sh --full   the programs' own sizes: far longer, nearly all of it synced
#                               inserts and synced SQL statements waiting for the disk
# The window benchmark runs on Qt's offscreen platform unless QT_QPA_PLATFORM is set.
# Every benchmark's whole output stays in build-bench/bench-run/<name>.log.
set -euo pipefail
cd "$(dirname "$0")/.."

build=$PWD/build-bench
runs=$build/bench-run

full=0
case "${1:-}" in
  "") ;;
  --full) full=1 ;;
  *) echo "usage: bench/run-bench.sh [--full]" >&2; exit 64 ;;
esac

source tools/ensure-packages.sh
# shellcheck disable=SC2119  # the benchmarks need no package beyond the project's own
ensure_packages

# The updater benchmarks start the tests' release server, so the tests are configured too;
# only the benchmark targets are built.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUENDIX_BUILD_TESTS=ON -DQUENDIX_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)" \
  --target db_bench updater_download_bench updater_sql_bench updater_window_bench \
  updater_patch_bench

# Every insert, and every SQL statement of the sqlite3 command applying them one by one,
# waits for a sync of the disk (up to about 20 ms each on a loaded virtual disk), so these
# counts set the run time; the reduced ones are a tenth of the inserts and three runs of the
# SQL comparison, whose one-by-one side syncs 4,000 times per run.
if [ "$full" = 1 ]; then
  teachers=10000 rounds=3 sqlDiskRuns=5
else
  teachers=1000 rounds=3 sqlDiskRuns=3
fi
# The programs' defaults: a few seconds per run, so the medians come cheap.
downloadRuns=9 sqlRamRuns=5 windowRuns=20 patchRuns=5

rm -rf "$runs"
mkdir -p "$runs"
summaries=$runs/summaries.tsv
: >"$summaries"
failures=0
loadBefore=$(cut -d' ' -f1-3 /proc/loadavg)
startedAt=$(date -u '+%Y-%m-%d %H:%M UTC')
benchmarksStart=$SECONDS

# runBenchmark NAME PROGRAM [ARGUMENTS...]: runs in $runs (on the build's disk), shows the
# output as it comes, keeps it in NAME.log and collects its tab-separated summary lines.
runBenchmark() {
  local name=$1 start=$SECONDS
  shift
  echo
  echo "== $name: ${1##*/} ${*:2}"
  if (cd "$runs" && "$@") 2>&1 | tee "$runs/$name.log" && grep -q $'^summary\t' "$runs/$name.log"; then
    grep $'^summary\t' "$runs/$name.log" | cut -f2- >>"$summaries"
  else
    failures=$((failures + 1))
    printf '%s\tfailed\t\t\tsee %s\n' "$name" "$runs/$name.log" >>"$summaries"
  fi
  echo "-- $name took $((SECONDS - start)) s"
}

runBenchmark data-store "$build/bench/db_bench" "$teachers" "$rounds"
runBenchmark download "$build/bench/updater/updater_download_bench" "$downloadRuns"
runBenchmark sql-disk "$build/bench/updater/updater_sql_bench" "$sqlDiskRuns" "$runs"
# Without the syncs' waiting, the same comparison shows the updater's own cost.
if [ -d /dev/shm ] && [ -w /dev/shm ] && [ "$(stat -f -c %T /dev/shm)" = tmpfs ]; then
  runBenchmark sql-ram "$build/bench/updater/updater_sql_bench" "$sqlRamRuns" /dev/shm
else
  printf 'SQL application on a RAM disk\tleft out\t\t\tno tmpfs at /dev/shm\n' >>"$summaries"
fi
runBenchmark window-start "$build/bench/updater/updater_window_bench" "$windowRuns"
runBenchmark patch "$build/bench/updater/updater_patch_bench" "$patchRuns"

loadAfter=$(cut -d' ' -f1-3 /proc/loadavg)
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
memory=$(awk '/^MemTotal:/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)
os=$(. /etc/os-release && echo "$PRETTY_NAME")

echo
echo "| benchmark | ours | baseline | ratio | note |"
echo "|---|---|---|---|---|"
while IFS=$'\t' read -r benchmark ours baseline ratio note; do
  echo "| $benchmark | $ours | $baseline | $ratio | ${note//$PWD\//} |"
done <"$summaries"
echo
echo "ratio = ours / baseline: for times lower is better, for throughput higher is better."
echo "Sizes: $([ "$full" = 1 ] && echo full || echo reduced) ($teachers teachers x $rounds rounds, SQL on disk x $sqlDiskRuns)."
echo "Machine: ${cpu:-unknown CPU}, $(nproc) cores, ${memory:-unknown memory}, $os, Linux $(uname -r)."
took=$((SECONDS - benchmarksStart))
echo "Run $startedAt; the benchmarks took $((took / 60)) min $((took % 60)) s; load average before: $loadBefore, after: $loadAfter."
[ "$failures" -eq 0 ]
