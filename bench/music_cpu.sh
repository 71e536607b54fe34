#!/usr/bin/env bash
# CPU time the game takes while its music plays and nothing else happens, and its peak
# resident memory over the whole run: the game on Xvfb, its sound mixed in real time into
# /dev/null by SDL's disk driver. Start-up (the first 2 s, where the music is rendered) is
# left out of the CPU figure and in the memory figure.
# Usage: bench/music_cpu.sh PATH/TO/kvarnbol [SECONDS]
source "$(dirname "$0")/lib.sh"
game=$1 seconds=${2:-60}
bench_start_x
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null "$game" >/dev/null 2>&1 &
pid=$!
BENCH_PIDS+=("$pid")
sleep 2 # past start-up
ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
before=$(ticks)
sleep "$seconds"
after=$(ticks)
peak=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
now=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
hz=$(getconf CLK_TCK)
awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" \
  'BEGIN { printf "music playing: %.2f%% of one core (%.2f s CPU in %d s) (goal <= 0.3%%)\n", 100 * t / hz / s, t / hz, s }'
awk -v p="$peak" -v n="$now" 'BEGIN { printf "resident memory of the game: peak %.1f MiB, at the end %.1f MiB\n", p / 1024, n / 1024 }'
