#!/usr/bin/env bash
# Start-up and exit of `thv --frames 1` against the minimal SDL2 + GL program, run alternately
# in the same session (the machine's load moves both alike): medians of wall time, CPU
# (user + sys) and peak memory, their ratios, and the median milliseconds of each start-up step
# from the game's log. Headless, fixed clock, llvmpipe's own threads off, a fresh copy of the
# sample media for every run. Wall time is read from a nanosecond clock (/usr/bin/time's 10 ms steps
# cannot resolve start-ups of 80-150 ms); CPU and peak memory from the child's own usage.
#   bench/startup_vs_minimal.sh [RUNS] [THV ...]    (default 7 runs of build/thv)
# More than one THV (say main's binary copied aside, then this tree's) are measured in the same
# rounds, each against the same minimal runs.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
runs=${1:-7}
shift || true
binaries=("$@")
[ ${#binaries[@]} -gt 0 ] || binaries=("$build/thv")
minimal=$build/bench/minimal_gl_frame
[ -x "$minimal" ] || { echo "build $minimal first (target minimal_gl_frame)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# timed OUT CMD...: runs CMD quietly, appends "wall-s user-s sys-s peak-KiB" to OUT.
timed() {
    python3 - "$@" <<'PY'
import os, subprocess, sys, time
out, cmd = sys.argv[1], sys.argv[2:]
start = time.perf_counter_ns()
p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
_, _, use = os.wait4(p.pid, 0)
wall = (time.perf_counter_ns() - start) / 1e9
with open(out, "a") as f:
    f.write(f"{wall:.6f} {use.ru_utime:.6f} {use.ru_stime:.6f} {use.ru_maxrss}\n")
PY
}
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy TZ=UTC LP_NUM_THREADS=0 THV_FIXED_CLOCK=1
for ((i = 0; i < runs; ++i)); do
    timed "$work/minimal.txt" "$minimal"
    for k in "${!binaries[@]}"; do
        rm -rf "$work/root"
        cp -r "$build/sample" "$work/root"
        rm -rf "$work/root/log"
        timed "$work/thv$k.txt" "${binaries[$k]}" --root "$work/root" --frames 1
        grep -h "^Startup ms" "$work/root/log/"* | tr '\n' ' ' >>"$work/steps$k.txt" || true
        echo >>"$work/steps$k.txt"
    done
done

python3 - "$work" "${binaries[@]}" <<'EOF'
import re, statistics, sys
work, binaries = sys.argv[1], sys.argv[2:]
def runs(name):
    rows = [list(map(float, l.split())) for l in open(f"{work}/{name}.txt") if re.match(r"^[0-9.]+ ", l)]
    return (statistics.median(r[0] for r in rows), statistics.median(r[1] + r[2] for r in rows),
            statistics.median(r[3] for r in rows) / 1024, len(rows))
m = runs("minimal")
print(f"minimal_gl_frame  wall {m[0]:.4f} s  cpu {m[1]:.4f} s  peak {m[2]:.1f} MiB  ({m[3]} runs)")
for k, b in enumerate(binaries):
    t = runs(f"thv{k}")
    print(f"{b}  wall {t[0]:.4f} s  cpu {t[1]:.4f} s  peak {t[2]:.1f} MiB  ({t[3]} runs)")
    print(f"    ratios: wall {t[0] / m[0]:.3f}x  cpu {t[1] / m[1]:.3f}x  peak {t[2] / m[2]:.3f}x")
    steps = {}
    for line in open(f"{work}/steps{k}.txt"):
        for name, ms in re.findall(r"(\w+)=(\d+)", line):
            steps.setdefault(name, []).append(int(ms))
    print("    step ms (median): " + " ".join(f"{n}={statistics.median(v):g}" for n, v in steps.items()))
EOF
