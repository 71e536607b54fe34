#!/usr/bin/env bash
# Start-up by a count that holds under load: the main thread's instructions from exec to the
# main window's first paint (callgrind), the game against the floor (a bare Qt 6 window), in
# one run. Both quit at their first paint. Also the libraries each maps.
# Usage: bench/startup_count.sh BUILD_DIR
source "$(dirname "$0")/lib.sh"
build=$1
floor=$build/bench/floor game=$build/src/app/kvarnbol_first_paint
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null
bench_start_x

# The main thread's instructions of one run of $1 to its first paint.
count() {
  local out=$BENCH_TMP/callgrind.$(basename "$1")
  valgrind --tool=callgrind --separate-threads=yes --callgrind-out-file="$out.%p" "$1" >/dev/null 2>&1 ||
    { echo "$1 failed under callgrind" >&2; exit 1; }
  # Thread 1's file; its "totals:" line is the count of its instructions.
  awk '/^totals:/ { print $2 }' "$(ls "$out".*-01 | head -1)"
  rm -f "$out".*
}
f=$(count "$floor") g=$(count "$game")
printf 'main-thread instructions to first paint: floor %.1f M, game %.1f M, ratio %.2f (goal <= 1.25)\n' \
  "$(echo "$f / 1000000" | bc -l)" "$(echo "$g / 1000000" | bc -l)" "$(echo "$g / $f" | bc -l)"
printf 'libraries mapped: floor %d, game %d\n' "$(ldd "$floor" | wc -l)" "$(ldd "$game" | wc -l)"
