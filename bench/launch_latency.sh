#!/usr/bin/env bash
# Launch click → launch sound in the output: the game (music playing) on Xvfb, its sound mixed
# by SDL's disk driver into a FIFO that the probe reads as it is written, the launch clicked
# through XTest. The launch sound is a 5 kHz tone of the real file's format and length, so
# that the probe can find it under the music; the game runs from a copy of its folder.
# Usage: bench/launch_latency.sh BUILD_DIR [LAUNCHES]  (each launch waits out a 13 s flight)
source "$(dirname "$0")/lib.sh"
build=$1 launches=${2:-5}
device_frames=1024 # the game's audio buffer (Frames in src/sound/sdl_sound.cpp)
app=$build/src/app
game=$BENCH_TMP/game
mkdir -p "$game"
cp "$app/kvarnbol" "$app/Passport.mid" "$app/Hit6a.wav" "$game/"
real=$app/Fire5c.wav
sox -n -r "$(soxi -r "$real")" -c "$(soxi -c "$real")" -b "$(soxi -b "$real")" "$game/Fire5c.wav" \
  synth "$(soxi -D "$real")" sine 5000 vol 0.5
bench_start_x

mkfifo "$BENCH_TMP/audio" "$BENCH_TMP/where"
"$build/bench/latency_probe" "$BENCH_TMP/audio" "$device_frames" "$launches" 5000 <"$BENCH_TMP/where" >"$BENCH_TMP/latencies" &
probe=$!
exec 3>"$BENCH_TMP/where"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$BENCH_TMP/audio" "$game/kvarnbol" >/dev/null 2>&1 &
BENCH_PIDS+=($!)
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Кварнбол$' | head -n 1)
sleep 1 # past start-up
info=$(xwininfo -id "$window")
x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
echo "$((x + 370)) $((y + 408))" >&3 # the centre of "ПУСК"
wait "$probe"
if grep -q none "$BENCH_TMP/latencies"; then
  echo "launch sound not heard after $(grep -c none "$BENCH_TMP/latencies") of $launches clicks" >&2
  exit 1
fi
printf 'launch click -> launch sound, %d launches: median %.1f ms, max %.1f ms (goal <= 25); all: %s\n' \
  "$launches" "$(median <"$BENCH_TMP/latencies")" "$(sort -g "$BENCH_TMP/latencies" | tail -1)" \
  "$(paste -sd ' ' "$BENCH_TMP/latencies")"
