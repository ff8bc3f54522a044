#!/usr/bin/env bash
# Program coverage: how much of game/ and framework/ the program itself enters when it plays the
# play-through scripts and the program checks (tests/playthrough, tests/program, and every test
# program's "...Program" suites: the CTest tests named <program>.programs).
# Only the thv processes count: the test programs that start them run with their own counts sent
# to a folder that is thrown away, so nothing a unit test calls in process is counted, and the
# unit tests themselves do not run.
#
#   scripts/program-coverage.sh            # builds into build-coverage, runs, reports
#   BUILD_DIR=build-cov JOBS=2 scripts/program-coverage.sh
#
# Needs gcovr (scripts/setup.sh installs it). Prints function and line coverage per folder of
# game/ and framework/ and writes, beside the report in <build>/coverage/:
#   summary.txt        the printed figures
#   never-entered.txt  per file, the functions the program never entered (most first)
#   coverage.json      gcovr's whole report
# Run it pinned on a shared machine: taskset -c 2-7 scripts/program-coverage.sh
# CTEST_JOBS=N runs N of the checks at once (default one at a time).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${BUILD_DIR:-build-coverage}")
jobs=${JOBS:-$(nproc)}
out=$build/coverage

command -v gcovr >/dev/null || { echo "gcovr is missing: run scripts/setup.sh" >&2; exit 1; }

# No compiler cache: the .gcno files a compile leaves name the folder they were built in. No
# optimisation: every line and function keeps its own counts.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Coverage \
  -DCMAKE_C_FLAGS_COVERAGE="-O0 --coverage" -DCMAKE_CXX_FLAGS_COVERAGE="-O0 --coverage" \
  -DCMAKE_EXE_LINKER_FLAGS_COVERAGE=--coverage -DCMAKE_SHARED_LINKER_FLAGS_COVERAGE=--coverage \
  -DCCACHE_PROGRAM=OFF \
  -DTHV_BENCH=OFF -DTHV_TESTS=ON >/dev/null

# The CTest tests that start thv: the program folder's, the play-throughs', and the program checks
# of the other test programs (CTest runs those apart from their unit tests, as <program>.programs).
checks='^(test_program|test_playthrough\..*|test_.*\.programs)$'
programs=$(ctest --test-dir "$build" -N -R "$checks" | sed -n 's/^ *Test *#[0-9]*: \(test_[A-Za-z0-9_]*\).*/\1/p' | sort -u)
[ -n "$programs" ] || { echo "no program checks found in $build" >&2; exit 1; }

# The program is the last target linked: a run before may have left the launcher below in its place.
if [ -f "$build/thv.covered" ]; then
  rm -f "$build/thv" "$build/thv.covered"
fi
# The media build makes the other tools; the checks start the stand-in online service too.
# shellcheck disable=SC2086
cmake --build "$build" -j "$jobs" --target thv sample_media netservice $programs

# The counts start from nothing.
find "$build" -name '*.gcda' -delete
rm -rf "$out"
mkdir -p "$out/discard"

# The test programs write their counts under discard/; the program, started through this
# launcher, writes its own beside the objects. The launcher is a program, not a shell script: a
# shell would fold a variable a test sets twice (its own value first) into the inherited one.
mv "$build/thv" "$build/thv.covered"
cat >"$out/launcher.c" <<LAUNCHER
#include <stdlib.h>
#include <unistd.h>
int main(int argc, char** argv)
{
    (void)argc;
    unsetenv("GCOV_PREFIX");
    unsetenv("GCOV_PREFIX_STRIP");
    execv("$build/thv.covered", argv);
    return 127;
}
LAUNCHER
cc -o "$build/thv" "$out/launcher.c"

# As CTest runs them (each with its filter), their output in ctest.log; CTEST_JOBS runs several at
# once (libgcov locks a count file while it adds to it).
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy TZ=UTC
failed=()
if ! GCOV_PREFIX="$out/discard" ctest --test-dir "$build" -R "$checks" -j "${CTEST_JOBS:-1}" --output-on-failure \
    >"$out/ctest.log" 2>&1; then
  mapfile -t failed < <(sed -n 's/^[[:space:]]*[0-9]* - \(test_[^ ]*\) .*/\1/p' "$out/ctest.log")
fi
grep -E '^ *[0-9]+/[0-9]+ Test|tests passed' "$out/ctest.log" || true
rm -f "$build/thv"
mv "$build/thv.covered" "$build/thv"
rm -rf "$out/discard"

# Only the objects of the libraries and the program: those of tests and tools hold copies of
# inline functions the program has no use for.
gcovr -r . --object-directory "$build" --filter 'game/' --filter 'framework/' \
  --gcov-ignore-parse-errors -j "$jobs" --json "$out/coverage.json" "$build/CMakeFiles" >/dev/null

python3 - "$out" <<'EOF'
import json, os, sys
from collections import defaultdict

out = sys.argv[1]
with open(os.path.join(out, "coverage.json")) as f:
    files = json.load(f)["files"]

# Functions by the line they start on: a header's inline function shows once per object, a
# template once per instantiation; each is one function of the source.
funcs = defaultdict(dict)
names = {}
lines = defaultdict(dict)
for entry in files:
    path = entry["file"]
    for fn in entry.get("functions", []):
        key = fn["lineno"]
        funcs[path][key] = funcs[path].get(key, 0) + fn["execution_count"]
        names.setdefault((path, key), fn["name"])
    for ln in entry.get("lines", []):
        if ln.get("gcovr/noncode"):
            continue
        n = ln["line_number"]
        lines[path][n] = lines[path].get(n, 0) + ln["count"]


def tally(paths):
    fe = sum(1 for p in paths for c in funcs[p].values() if c)
    ft = sum(len(funcs[p]) for p in paths)
    le = sum(1 for p in paths for c in lines[p].values() if c)
    lt = sum(len(lines[p]) for p in paths)
    return fe, ft, le, lt

def pct(a, b):
    return f"{100.0 * a / b:5.1f}%" if b else "    -"

paths = sorted(set(funcs) | set(lines))
folders = defaultdict(list)
for p in paths:
    folders[os.path.dirname(p)].append(p)

report = [f"{'folder':<34} {'functions entered':>22} {'lines run':>22}"]
def row(name, group):
    fe, ft, le, lt = tally(group)
    report.append(f"{name:<34} {fe:>7}/{ft:<7} {pct(fe, ft)} {le:>7}/{lt:<7} {pct(le, lt)}")
for top in ("framework", "game"):
    for folder in sorted(folders):
        if folder == top or folder.startswith(top + "/"):
            row(folder, folders[folder])
    row(top + "/ (all)", [p for p in paths if p.startswith(top + "/")])
    report.append("")
text = "\n".join(report)
print(text)
with open(os.path.join(out, "summary.txt"), "w") as f:
    f.write(text + "\n")

never = []
for p in paths:
    missed = sorted((line, names[(p, line)]) for line, c in funcs[p].items() if not c)
    if missed:
        never.append((len(missed), len(funcs[p]), p, missed))
never.sort(key=lambda x: (-x[0], x[2]))
with open(os.path.join(out, "never-entered.txt"), "w") as f:
    for n, total, p, missed in never:
        f.write(f"{p}: {n} of {total} functions never entered\n")
        for line, name in missed:
            f.write(f"  {line}: {name}\n")
EOF
echo "per file, the functions never entered: $out/never-entered.txt"
if ((${#failed[@]})); then
  echo "WARNING: these program checks failed (their runs still count; see $out/ctest.log): ${failed[*]}" >&2
fi
