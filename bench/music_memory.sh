#!/usr/bin/env bash
# Peak resident memory of the game against the audio floor (a bare Qt 6 window with an
# SDL_mixer device open), side by side on one Xvfb: the game with "Passport.mid", and with
# tunes of 30, 170 and 600 s (bench/tune.py) in its place, each from a copy of the program with
# its module and sounds. Every program runs the first SECONDS of its life, no input: the game's
# clock runs from start-up, so 100 s is one whole game. Peak memory does not depend on the
# load, so the five run at once; sound into /dev/null by SDL's disk driver.
# Usage: bench/music_memory.sh BUILD_DIR [SECONDS]   (AUDIO_FLOOR=PATH: another floor program)
source "$(dirname "$0")/lib.sh"
build=$1 seconds=${2:-100}
app=$build/src/app floor=${AUDIO_FLOOR:-$build/bench/audio_floor}
bench_start_x
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null
runs=(floor Passport 30 170 600)
for run in "${runs[@]:1}"; do
  mkdir "$BENCH_TMP/$run"
  cp "$app/kvarnbol" "$app/kvarnbol-sound.so" "$app"/*.wav "$app/Passport.mid" "$BENCH_TMP/$run/"
  [ "$run" = Passport ] || python3 "$(dirname "$0")/tune.py" "$run" "$BENCH_TMP/$run/Passport.mid"
done
for run in "${runs[@]}"; do
  program=$BENCH_TMP/$run/kvarnbol
  [ "$run" = floor ] && program=$floor
  /usr/bin/time -f %M -o "$BENCH_TMP/$run.peak" "$program" >/dev/null 2>&1 &
  BENCH_PIDS+=($!)
done
sleep "$seconds"
for pid in "${BENCH_PIDS[@]:1}"; do
  child=$(pgrep -P "$pid" || true)
  [ -n "$child" ] && kill "$child"
done
wait "${BENCH_PIDS[@]:1}" 2>/dev/null || true
peak() { awk '/^[0-9]+$/ { print $1 / 1024 }' "$BENCH_TMP/$1.peak"; }
f=$(peak floor) p=$(peak Passport)
printf 'peak resident over %d s: audio floor %.1f MiB, game with "Passport.mid" %.1f MiB, +%.1f MiB (goal <= +10)\n' \
  "$seconds" "$f" "$p" "$(awk -v a="$p" -v b="$f" 'BEGIN { print a - b }')"
for run in 30 170 600; do
  t=$(peak "$run")
  printf 'peak resident with a %d-s tune: %.1f MiB, %+.1f MiB against "Passport.mid" (goal <= +2)\n' \
    "$run" "$t" "$(awk -v a="$t" -v b="$p" 'BEGIN { print a - b }')"
done
