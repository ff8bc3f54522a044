#!/usr/bin/env bash
# Configures and builds into ${BUILD_DIR:-build}; extra arguments go to cmake's configure step.
# JOBS caps the parallel compiles on a shared machine. TARGETS names what to build (default: everything
# and the benchmarks, as scripts/test.sh does; `all` alone leaves the benchmarks out).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja "$@" >/dev/null
# shellcheck disable=SC2086
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target ${TARGETS:-all benches}
