#!/usr/bin/env bash
# Builds everything and runs the whole test suite headless (offscreen video, dummy audio).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
scripts/build.sh "$@"
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy TZ=UTC
ctest --test-dir "$build" --output-on-failure -j "${JOBS:-$(nproc)}" ${CTEST_ARGS:-}
