#!/usr/bin/env bash
# CPU time the game takes while its music plays, mixed in real time into /dev/null by SDL's
# disk driver on Qt's offscreen platform. Usage: bench/music_cpu.sh PATH/TO/kvarnbol [SECONDS]
set -euo pipefail
game=$1 seconds=${2:-20}
QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null "$game" >/dev/null 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
sleep 2 # past start-up
ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
before=$(ticks)
sleep "$seconds"
after=$(ticks)
hz=$(getconf CLK_TCK)
awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" \
  'BEGIN { printf "music playing: %.1f%% of one core (%.2f s CPU in %d s)\n", 100 * t / hz / s, t / hz, s }'
