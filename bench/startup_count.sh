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
# The least of RUNS runs: a run that finds its font cache out of date rebuilds it and
# counts a thousand million instructions more.
count() {
  for _ in $(seq "${RUNS:-3}"); do count_once "$@"; done | sort -n | head -1
}
mega() { echo "$1 / 1000000" | bc -l; }

# A font cache of the bench's own, read before the system's: other programs here rewrite
# the system's from time to time in a form the next reader takes for out of date.
mkdir -p "$BENCH_TMP/fonts/cache"
cat >"$BENCH_TMP/fonts/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig><cachedir>$BENCH_TMP/fonts/cache</cachedir><include>/etc/fonts/fonts.conf</include></fontconfig>
CONF
export FONTCONFIG_FILE=$BENCH_TMP/fonts/fonts.conf
fc-cache -f 2>&1 | grep . >&2 && { echo "fc-cache could not write the bench's font cache" >&2; exit 1; }

f=$(count "$floor") e=$(count "$floor" --empty) g=$(count "$game")
printf 'main-thread instructions to first paint: floor %.1f M, game %.1f M, ratio %.2f (goal <= 1.25)\n' \
  "$(mega "$f")" "$(mega "$g")" "$(echo "$g / $f" | bc -l)"
printf 'the empty window (no text): %.1f M, the game %.2f times that\n' "$(mega "$e")" "$(echo "$g / $e" | bc -l)"
printf 'libraries mapped: floor %d, game %d\n' "$(ldd "$floor" | wc -l)" "$(ldd "$game" | wc -l)"
