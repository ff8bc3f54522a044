#!/usr/bin/env bash
# Measures what CI pays for a commit: a fresh clone runs the README's test command
# (scripts/setup.sh && scripts/test.sh) pinned to 2 cores, first with an empty compiler cache, then
# warm from a second clone in another folder (so a cache keyed on the folder would show as misses).
#
#   scripts/ci-time.sh [REV]          REV defaults to HEAD; only committed work is measured
#
#   CI_TIME_CPUS=0,1    cores to pin to (taskset -c); nproc then gives the -j the scripts use
#   CI_TIME_RUNS="cold warm"          which runs, in order; "warm" alone reuses CI_TIME_CACHE
#   CI_TIME_DIR=DIR     work folder (default: a new temporary folder); logs stay in it
#   CI_TIME_CACHE=DIR   compiler cache of the runs (default: DIR/ccache, empty at the start)
#   CI_TIME_KEEP=1      keep the clones and build folders
#
# The machine's own ccache configuration is not read (CCACHE_DIR points at the run's cache), so
# what hits is what the project's build sets up, as on a new CI machine.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
rev=$(git -C "$src" rev-parse --verify "${1:-HEAD}^{commit}")
cpus=${CI_TIME_CPUS:-0,1}
runs=${CI_TIME_RUNS:-cold warm}
work=${CI_TIME_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/ci-time.XXXXXX")}
mkdir -p "$work"
work=$(cd "$work" && pwd)
export CCACHE_DIR=${CI_TIME_CACHE:-$work/ccache}
unset CCACHE_CONFIGPATH CCACHE_BASEDIR CCACHE_NOHASHDIR CCACHE_HASHDIR CCACHE_SLOPPINESS
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}
# Past these a run prints a warning line: the budget is 30 minutes cold.
warn_cold_s=$((30 * 60))
warn_test_s=$((10 * 60))

loadavg() { cut -d' ' -f1-3 /proc/loadavg; }

# ninja's log: start and end in ms since the build began, one line per output.
slowest_units() {
  awk -F'\t' '!/^#/ && ($4 ~ /\.(o|gch)$/) { printf "%8.1f s  %s\n", ($2 - $1) / 1000, $4 }' "$1" |
    sort -rn | head -10
}
build_span_s() {
  awk -F'\t' '!/^#/ { if ($2 > m) m = $2 } END { printf "%.0f", m / 1000 }' "$1"
}
unit_cpu_s() {
  awk -F'\t' '!/^#/ && ($4 ~ /\.(o|gch)$/) { s += $2 - $1; n++ } END { printf "%.0f s in %d units", s / 1000, n }' "$1"
}
slowest_tests() {
  sed -nE 's/.*Test +#[0-9]+: ([^ ]+) \.+ *\**([A-Za-z: ]+[A-Za-z]) +([0-9.]+) sec.*/\3 \1 \2/p' "$1" |
    sort -rn | head -10 |
    awk '{ t = $1; n = $2; $1 = $2 = ""; sub(/^ +/, ""); printf "%8.2f s  %s (%s)\n", t, n, $0 }'
}

status=0
declare -A total_s
for run in $runs; do
  dir=$work/$run/thornvast
  log=$work/$run.log
  rm -rf "$work/$run"
  mkdir -p "$work/$run"
  git clone --quiet --no-checkout "$src" "$dir"
  git -C "$dir" -c advice.detachedHead=false checkout --quiet "$rev"
  [ "$run" != cold ] || { rm -rf "$CCACHE_DIR"; mkdir -p "$CCACHE_DIR"; }
  ccache -z >/dev/null
  echo "== $run run of $(git -C "$dir" log -1 --format='%h %s' "$rev")"
  echo "   in $dir, cores $cpus, cache $CCACHE_DIR, $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "   load average before: $(loadavg)"
  rc=0
  start=$(date +%s.%N)
  TIMEFORMAT='%R %U %S'
  # The inner braces keep time's own line out of the log: it goes to the .time file.
  { time { (cd "$dir" && CI=true taskset -c "$cpus" bash -c 'scripts/setup.sh && scripts/test.sh') \
      >"$log" 2>&1; }; } 2>"$work/$run.time" || rc=$?
  end=$(date +%s.%N)
  read -r _ user sys < <(tail -1 "$work/$run.time")
  total=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.0f", b - a }')
  total_s[$run]=$total
  ninja_log=$dir/build/.ninja_log
  build=0
  [ -f "$ninja_log" ] && build=$(build_span_s "$ninja_log")
  tests=$(sed -nE 's/^Total Test time \(real\) = +([0-9.]+) sec.*/\1/p' "$log" | tail -1)
  tests=${tests:-0}
  configure=$(awk -v t="$total" -v b="$build" -v s="$tests" 'BEGIN { printf "%.0f", t - b - s }')
  echo "   load average after:  $(loadavg)"
  echo "   exit code:           $rc"
  echo "   total:               ${total} s wall, $(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.0f", u + s }') s CPU"
  echo "   setup + configure:   ${configure} s"
  echo "   build:               ${build} s wall, compile $( [ -f "$ninja_log" ] && unit_cpu_s "$ninja_log")"
  echo "   test:                ${tests} s wall, $(grep -E '^[0-9]+% tests passed' "$log" | tail -1)"
  if [ -f "$ninja_log" ]; then
    echo "   ten slowest compile units:"
    slowest_units "$ninja_log" | sed 's/^/   /'
  fi
  echo "   ten slowest tests:"
  slowest_tests "$log" | sed 's/^/   /'
  echo "   compiler cache (ccache -s):"
  ccache -s | sed 's/^/     /'
  if [ "$run" = cold ] && [ "$total" -gt "$warn_cold_s" ]; then
    echo "WARNING: the cold run took $((total / 60)) min, past the 30-minute budget"
  fi
  if awk -v s="$tests" -v w="$warn_test_s" 'BEGIN { exit !(s > w) }'; then
    echo "WARNING: the test stage took ${tests%.*} s, past the 10-minute warning line"
  fi
  if [ "$rc" -ne 0 ]; then
    echo "   the run failed; its output is in $log:"
    tail -30 "$log" | sed 's/^/   | /'
    status=1
  fi
  [ -n "${CI_TIME_KEEP:-}" ] || rm -rf "$work/$run"
  echo
done
echo "logs in $work"
exit "$status"
