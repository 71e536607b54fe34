#!/usr/bin/env bash
# Real-time soak: the game with its real sound players under Xvfb for 30 minutes (or the
# seconds given), random input four times a second, every timer's ticks counted and the
# heap sampled each minute. Usage: tests/long/soak_realtime.sh [SECONDS] [BUILD_DIR]
# (build dir default build/check; build it first). Prints the table and a verdict.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-1800}
build=${2:-$root/build/check}
KVARNBOL="$build/src/app/kvarnbol"
source "$root/tests/e2e/lib.sh"
e2e_start_x
SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} QT_QPA_PLATFORM=xcb \
  "$build/tests/long/soak_realtime" "$seconds" "$(dirname "$KVARNBOL")"
