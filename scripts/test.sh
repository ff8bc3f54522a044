#!/usr/bin/env bash
# Builds the program, the tools, the sample and the test programs, and runs the whole test suite
# headless (offscreen video, dummy audio).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
# The benchmarks are not run, but built, so that a change that breaks one shows here.
TARGETS="all benches" scripts/build.sh "$@"
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy TZ=UTC
# llvmpipe draws on each test's own thread: the tests keep every core busy already, and its drawing
# threads cost about a quarter more CPU than they save in wall time.
export LP_NUM_THREADS=${LP_NUM_THREADS:-0}
# llvmpipe frees and takes again large blocks every frame: with glibc's default trim the heap's top
# goes back to the kernel each time and is faulted in again on the next frame (a quarter of the CPU
# of the tests that draw; the game started by a test gets the same from SampleCopy).
export GLIBC_TUNABLES=${GLIBC_TUNABLES:-glibc.malloc.trim_threshold=1073741824}
# One test more than cores: a test waiting on the game it started, a socket or a child lends its
# core to another.
ctest --test-dir "$build" --output-on-failure -j "${JOBS:-$(($(nproc) + 1))}" ${CTEST_ARGS:-}
