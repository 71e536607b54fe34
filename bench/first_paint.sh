#!/usr/bin/env bash
# Start → first painted main window and the peak resident memory at that moment: the game
# (its bench build, music starting as it must) against the floor, a bare Qt window, in pairs
# run back to back on one Xvfb, the order swapped every pair. Prints the medians.
# Usage: [FLOOR=another build's floor] bench/first_paint.sh BUILD_DIR [PAIRS]
source "$(dirname "$0")/lib.sh"
build=$1 pairs=${2:-15}
floor=${FLOOR:-$build/bench/floor} game=$build/src/app/kvarnbol_first_paint
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null # no sound server here
bench_start_x

# Runs one program to its first paint; prints "milliseconds KiB CPU-ms main-thread-CPU-ms".
run() {
  local t0 line
  t0=$EPOCHREALTIME
  line=$("$1" 2>/dev/null) || { echo "$1 failed with exit code $?" >&2; exit 1; }
  awk -v t0="${t0/./}" -v l="$line" 'BEGIN { split(l, f, " "); printf "%.2f %d %.2f %.2f\n", (f[2] - t0) / 1000, f[3], f[4] / 1000, f[5] / 1000 }'
}

run "$floor" >/dev/null # warm the page cache
run "$game" >/dev/null
: >"$BENCH_TMP/pairs"
for i in $(seq "$pairs"); do
  if ((i % 2)); then f=$(run "$floor"); g=$(run "$game"); else g=$(run "$game"); f=$(run "$floor"); fi
  echo "$f $g" >>"$BENCH_TMP/pairs"
done
col() { awk "{ print $1 }" "$BENCH_TMP/pairs" | median; }
printf 'first paint, %d pairs (medians): floor %.1f ms, game %.1f ms, ratio %.2f (goal <= 1.2)\n' \
  "$pairs" "$(col '$1')" "$(col '$5')" "$(col '$5 / $1')"
printf 'peak resident at first paint (medians): floor %.1f MiB, game %.1f MiB, +%.1f MiB (goal <= +8)\n' \
  "$(col '$2 / 1024')" "$(col '$6 / 1024')" "$(col '($6 - $2) / 1024')"
printf 'CPU time to first paint (medians), all threads: floor %.1f ms, game %.1f ms; main thread: %.1f ms, %.1f ms\n' \
  "$(col '$3')" "$(col '$7')" "$(col '$4')" "$(col '$8')"
