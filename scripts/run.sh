#!/usr/bin/env bash
# Builds the game and runs it on the bundled sample media; arguments go to the game
# (for example --frames 300). Set SDL_VIDEODRIVER=offscreen to run without a display.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
scripts/build.sh
exec "$build/thv" --root "$build/sample" "$@"
