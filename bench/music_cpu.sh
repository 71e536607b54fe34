#!/usr/bin/env bash
# CPU time the game takes while its music plays and nothing else happens, and its peak
# resident memory over the whole run: the game on Xvfb, its sound mixed in real time into
# /dev/null by SDL's disk driver. Start-up (the first 2 s, where the music is rendered) is
# left out of the CPU figure and in the memory figure.
# Usage: bench/music_cpu.sh PATH/TO/kvarnbol [SECONDS]
source "$(dirname "$0")/lib.sh"
game=$1 seconds=${2:-60}
bench_start_x
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null /usr/bin/time -f %M -o "$BENCH_TMP/peak" "$game" >/dev/null 2>&1 &
BENCH_PIDS+=($!)
sleep 2 # past start-up
pid=$(pgrep -P $! -n)
ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
before=$(ticks)
sleep "$seconds"
after=$(ticks)
now=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
kill "$pid"
while kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
sleep 0.2
peak=$(tail -n 1 "$BENCH_TMP/peak")
hz=$(getconf CLK_TCK)
awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" \
  'BEGIN { printf "music playing: %.2f%% of one core (%.2f s CPU in %d s) (goal <= 0.3%%)\n", 100 * t / hz / s, t / hz, s }'
awk -v p="$peak" -v n="$now" 'BEGIN { printf "resident memory of the game: peak %.1f MiB, at the end %.1f MiB\n", p / 1024, n / 1024 }'
