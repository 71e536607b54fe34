#!/usr/bin/env bash
# Makes docs/screenshot.png: the built game under Xvfb, a torpedo on its way up.
# Usage: tools/screenshot.sh [path to the built kvarnbol]  (default: the play build)
root=$(cd "$(dirname "$0")/.." && pwd)
export KVARNBOL=${1:-$root/build/play/src/app/kvarnbol}
[ -x "$KVARNBOL" ] || { echo "build the game first: cmake --build --preset play" >&2; exit 1; }
source "$root/tests/e2e/lib.sh"
e2e_start_x
e2e_launch
sleep "${SHOT_WAIT:-3}"     # let the ship and the submarine come in from the left
e2e_click "$MAIN_WINDOW" 370 408 # "ПУСК"
sleep "${SHOT_FLIGHT:-5.5}"
import -window "$MAIN_WINDOW" "$E2E_TMP/shot.png"
# An indexed PNG: the scene has few colours, so the file stays small.
convert "$E2E_TMP/shot.png" -strip -colors 64 PNG8:"$root/docs/screenshot.png"
echo "wrote docs/screenshot.png"
