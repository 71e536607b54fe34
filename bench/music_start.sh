#!/usr/bin/env bash
# First paint of the main window → the music's first sound in the output: the game's bench
# build on Xvfb, its sound mixed by SDL's disk driver into a FIFO that a reader dates as it is
# written (the driver's stdio holds a buffer back by up to one period, 23 ms). Optionally with
# two CPU hogs (`yes`) and a cold page cache (`echo 3 > /proc/sys/vm/drop_caches`, as root).
# Prints the gap of each run (negative: the music was heard before the paint) and the median.
# Usage: bench/music_start.sh BUILD_DIR [RUNS] [hogs] [cold]
source "$(dirname "$0")/lib.sh"
build=$1 runs=${2:-10}
shift $(($# < 2 ? $# : 2))
hogs=0 cold=0
for a in "$@"; do [ "$a" = hogs ] && hogs=1; [ "$a" = cold ] && cold=1; done
game=$build/src/app/kvarnbol_first_paint
bench_start_x
if ((hogs)); then
  for _ in 1 2; do yes >/dev/null & BENCH_PIDS+=($!); done
fi
: >"$BENCH_TMP/gaps"
for i in $(seq "$runs"); do
  fifo=$BENCH_TMP/audio$i
  mkfifo "$fifo"
  # The reader prints the time (µs, CLOCK_REALTIME) of the first read holding a sample not 0.
  # It says when it is about to open the FIFO: the game starts only then, as the driver's open
  # waits for a reader, and Python's own start (a second and more on a busy machine) is not
  # the game's.
  rm -f "$BENCH_TMP/ready"
  python3 -c '
import sys, time
open(sys.argv[2], "w").close()
with open(sys.argv[1], "rb", buffering=0) as f:
    while True:
        b = f.read(65536)
        if not b:
            sys.exit(1)
        if b.strip(b"\0"):
            print(time.time_ns() // 1000, flush=True)
            break
' "$fifo" "$BENCH_TMP/ready" >"$BENCH_TMP/heard" &
  reader=$!
  until [ -e "$BENCH_TMP/ready" ] || ! kill -0 "$reader" 2>/dev/null; do sleep 0.01; done
  if ((cold)); then sync; echo 3 >/proc/sys/vm/drop_caches; fi
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$fifo "$game" --keep-running >"$BENCH_TMP/paint" 2>/dev/null &
  pid=$!
  wait "$reader" || true
  until [ -s "$BENCH_TMP/paint" ]; do sleep 0.05; done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  paint=$(awk '{ print $2 }' "$BENCH_TMP/paint")
  heard=$(cat "$BENCH_TMP/heard")
  echo "$(((heard - paint) / 1000))" >>"$BENCH_TMP/gaps"
done
printf 'first paint -> first music in the output, %d runs%s%s (ms): median %s, max %s; all: %s\n' "$runs" \
  "$( ((hogs)) && echo ', two CPU hogs')" "$( ((cold)) && echo ', cold page cache')" \
  "$(median <"$BENCH_TMP/gaps")" "$(sort -g "$BENCH_TMP/gaps" | tail -1)" "$(paste -sd ' ' "$BENCH_TMP/gaps")"
