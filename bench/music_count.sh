#!/usr/bin/env bash
# Instructions the game runs while its music plays, thread by thread and function by function,
# counted by callgrind: figures that do not move with the machine's load. The game runs on
# Xvfb under callgrind, its sound mixed into /dev/null by SDL's disk driver; past start-up
# (SKIP seconds, by then the tune is rendered) the counts are zeroed, and dumped SECONDS later.
# They are given per second of music played: the music hook's calls, 1024 frames each.
# Usage: bench/music_count.sh BUILD_DIR [SECONDS] [SKIP] [FUNCTIONS]
#   FUNCTIONS: how many of each busy thread's costliest functions to list (default 12)
#   MUSIC_COUNT_OUT=DIR keeps callgrind's files there; with MUSIC_COUNT_PID=PID as well, only
#   the report of a run kept there is made again.
source "$(dirname "$0")/lib.sh"
build=$1 seconds=${2:-40} skip=${3:-50} top=${4:-12}
out=${MUSIC_COUNT_OUT:-$BENCH_TMP/callgrind}
mkdir -p "$out"
if [ -n "${MUSIC_COUNT_PID:-}" ]; then
  pid=$MUSIC_COUNT_PID # only the report, from the files a run left in MUSIC_COUNT_OUT
else
  bench_start_x
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null \
    valgrind --tool=callgrind --separate-threads=yes --compress-strings=no --compress-pos=no \
    --callgrind-out-file="$out/cg.%p" "$build/src/app/kvarnbol" >"$out/game.log" 2>&1 &
  pid=$!
  BENCH_PIDS+=("$pid")
  sleep "$skip"
  callgrind_control -z "$pid" >/dev/null 2>&1
  sleep "$seconds"
  callgrind_control -d "$pid" >/dev/null 2>&1
  kill "$pid"
  while kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
fi

# The music hook's calls, in whichever thread called it.
calls=$(cat "$out/cg.$pid".1-* | awk '/^cfn=.*SdlMusic::mix\(/ { getline; split($1, c, "="); n += c[2] } END { print n + 0 }')
[ "$calls" -gt 0 ] || { echo "the music hook was never called" >&2; exit 1; }
music=$(awk -v c="$calls" 'BEGIN { print c * 1024 / 44100 }')
printf "%s: %.1f s of music in %d s (%d calls of the music hook)\n" "$build" "$music" "$seconds" "$calls"
all=0
for f in "$out/cg.$pid".1-*; do
  total=$(awk '/^summary:/ { print $2 }' "$f")
  all=$((all + total))
  name="thread ${f##*.1-}"
  grep -q 'SdlMusic::mix(' "$f" && name="$name (audio)"
  grep -q 'MidiStream::render(' "$f" && name="$name (rendering)"
  awk -v t="$total" -v s="$music" -v n="$name" 'BEGIN { printf "%-24s %12d Ir  %9.0f Ir per s of music\n", n, t, t / s }'
  # The costliest functions of a thread that spends 1 M or more, by their own instructions:
  # the cost lines under each fn=, not those after a calls= line (the callee's).
  if [ "$total" -ge 1000000 ]; then
    awk -v s="$music" '
      /^ob=/ { ob = $0; sub(".*/", "", ob); next }
      /^fn=/ { fn = substr($0, 4) " [" ob "]"; next }
      /^calls=/ { skip = 1; next }
      /^[0-9+-]/ { if (skip) skip = 0; else self[fn] += $2; next }
      END { for (f in self) if (self[f] > 0) printf "    %11d  %8.0f/s  %s\n", self[f], self[f] / s, f }' "$f" |
      sort -rn | head -n "$top" | cut -c1-160 || true
  fi
done
awk -v t="$all" -v s="$music" 'BEGIN { printf "%-24s %12d Ir  %9.0f Ir per s of music\n", "all threads", t, t / s }'
