#!/usr/bin/env bash
# Ten games played blind at the game's own speed with Orca running: the scripted player,
# which reads only AT-SPI and presses only keys, must win at least eight (about 20
# minutes). Usage: tests/long/blind_games.sh [BUILD_DIR] (default build/check; build it
# first). Prints each game's final words and "won W of 10".
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/check}
BLIND_GAMES=10 BLIND_WINS=8 BLIND_SPEED=1 KVARNBOL="$build/src/app/kvarnbol" exec bash "$root/tests/e2e/blind_game.sh"
