#!/usr/bin/env bash
# Start-up by a count that holds under load: the main thread's instructions from exec to the
# main window's first paint (callgrind), the game against the floor (a bare Qt 6 window that
# shows a line of text, see README.md), in one run. Each quits at its first paint. Also the
# count of the empty window (no text: no font set-up at all), and the libraries each maps.
# Usage: [RUNS=3] [FLOOR=another build's floor] bench/startup_count.sh BUILD_DIR
source "$(dirname "$0")/lib.sh"
build=$1
floor=${FLOOR:-$build/bench/floor} game=$build/src/app/kvarnbol_first_paint
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null
bench_start_x

# The main thread's instructions of one run of "$@" to its first paint.
count_once() {
  local out=$BENCH_TMP/callgrind pid
  # A fork (libdbus starting a session bus where there is none) leaves files of its own:
  # the process's own are the ones named by its pid.
  valgrind --tool=callgrind --separate-threads=yes --callgrind-out-file="$out.%p" "$@" >/dev/null 2>&1 &
  pid=$!
  wait "$pid" || { echo "$* failed under callgrind" >&2; exit 1; }
  # Thread 1's "totals:" line is the count of its instructions.
  awk '/^totals:/ { print $2 }' "$out.$pid-01"
  rm -f "$out".*
}
# The least of RUNS runs: a run that found the system's font cache out of date (another
# program may make it so at any time) rebuilds it and counts a thousand million more.
count() {
  for _ in $(seq "${RUNS:-3}"); do count_once "$@"; done | sort -n | head -1
}
mega() { echo "$1 / 1000000" | bc -l; }

f=$(count "$floor") e=$(count "$floor" --empty) g=$(count "$game")
printf 'main-thread instructions to first paint: floor %.1f M, game %.1f M, ratio %.2f (goal <= 1.25)\n' \
  "$(mega "$f")" "$(mega "$g")" "$(echo "$g / $f" | bc -l)"
printf 'the empty window (no text): %.1f M, the game %.2f times that\n' "$(mega "$e")" "$(echo "$g / $e" | bc -l)"
printf 'libraries mapped: floor %d, game %d\n' "$(ldd "$floor" | wc -l)" "$(ldd "$game" | wc -l)"
