#!/usr/bin/env bash
# Start → first painted main window and the peak resident memory at that moment: the game
# (its bench build, music starting as it must) against the floor, a bare Qt window, in pairs
# run back to back on one Xvfb, the order swapped every pair. Prints the medians. With a
# second build, its game runs in each trial too (the three in turn, the order rotated), and
# the two games are compared trial by trial.
# Usage: [FLOOR=another build's floor] bench/first_paint.sh BUILD_DIR [PAIRS [OTHER_BUILD_DIR]]
source "$(dirname "$0")/lib.sh"
build=$1 pairs=${2:-15} other=${3:-}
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

programs=("$floor" "$game" ${other:+"$other/src/app/kvarnbol_first_paint"})
for p in "${programs[@]}"; do run "$p" >/dev/null; done # warm the page cache
: >"$BENCH_TMP/pairs"
n=${#programs[@]}
for i in $(seq "$pairs"); do
  got=()
  for k in $(seq 0 $((n - 1))); do
    j=$(((i + k) % n))
    got[j]=$(run "${programs[j]}")
  done
  # One line a trial: the floor's four figures, the game's, the other game's.
  echo "${got[*]}" >>"$BENCH_TMP/pairs"
done
col() { awk "{ print $1 }" "$BENCH_TMP/pairs" | median; }
printf 'first paint, %d %s (medians): floor %.1f ms, game %.1f ms, ratio %.2f (goal <= 1.2)\n' \
  "$pairs" "$([ "$n" = 2 ] && echo pairs || echo trials)" "$(col '$1')" "$(col '$5')" "$(col '$5 / $1')"
printf 'peak resident at first paint (medians): floor %.1f MiB, game %.1f MiB, +%.1f MiB (goal <= +8)\n' \
  "$(col '$2 / 1024')" "$(col '$6 / 1024')" "$(col '($6 - $2) / 1024')"
printf 'CPU time to first paint (medians), all threads: floor %.1f ms, game %.1f ms; main thread: %.1f ms, %.1f ms\n' \
  "$(col '$3')" "$(col '$7')" "$(col '$4')" "$(col '$8')"
if [ -n "$other" ]; then
  printf 'the other build (%s): game %.1f ms, ratio %.2f; this game / the other, trial by trial: %.2f\n' \
    "$other" "$(col '$9')" "$(col '$9 / $1')" "$(col '$5 / $9')"
  printf 'the other build: peak resident +%.1f MiB; CPU time, all threads %.1f ms, main thread %.1f ms\n' \
    "$(col '($10 - $2) / 1024')" "$(col '$11')" "$(col '$12')"
fi
