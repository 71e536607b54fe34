#!/usr/bin/env bash
# The installed game finds its sounds in share/kvarnbol wherever it is started, and its
# music is heard once the main window shows. Without an audio device, or without its sound
# module, it starts all the same: the music's failure is reported once (just after the main
# window shows: the device is opened after its first paint), a launch reports and the game
# plays on; SIGTERM still ends it. Needs KVARNBOL_BUILD, the build folder to install.
source "$(dirname "$0")/lib.sh"
prefix="$E2E_TMP/prefix"
cmake --install "$KVARNBOL_BUILD" --prefix "$prefix" >/dev/null
KVARNBOL="$prefix/bin/kvarnbol"
[ -f "$prefix/share/kvarnbol/Passport.mid" ] || fail "the sound files are not installed"
e2e_start_x
cd / # never the sounds of the current folder

# Music, mixed into a file by SDL's disk driver.
raw="$E2E_TMP/sound.raw"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$raw" e2e_launch
# The disk driver writes as the device plays: the music is looked for in what it wrote
# after the main window showed.
shown=$(stat -c %s "$raw" 2>/dev/null || echo 0)
e2e_music_after "$raw" "$shown" 60 || fail "no music after the main window showed (RMS $MUSIC_RMS)"
xdotool windowactivate --sync "$MAIN_WINDOW" key --clearmodifiers alt+F4
e2e_wait_exit "$GAME_PID" 60
[ "$EXIT_CODE" -eq 0 ] || fail "exit code $EXIT_CODE"

# Starts the game with `env`, answers the one report of the sound's failure and plays a
# launch, which reports too.
silent_game() {
  local game=$1
  shift
  env "$@" "$game" >"$E2E_TMP/silent.log" 2>&1 &
  GAME_PID=$!
  E2E_PIDS+=("$GAME_PID")
  report=$(e2e_find_window '^kvarnbol$' 60) || fail "no report of the sound's failure at start-up"
  e2e_shot "$E2E_TMP/report.png"
  [ -z "${E2E_SHOTS:-}" ] || cp "$E2E_TMP/report.png" "$E2E_SHOTS/sound_report.png"
  xdotool windowactivate --sync "$report" key --clearmodifiers Return
  MAIN_WINDOW=$(e2e_find_window '^Кварнбол$' 60) ||
    fail "the main window did not appear after the report"
  e2e_clock_ticks 3 || fail "the clock stands still" # two loop checks at least
  ! xdotool search --onlyvisible --name '^kvarnbol$' >/dev/null || fail "the sound's failure was reported again"
  e2e_click "$MAIN_WINDOW" 370 408 # "ПУСК"
  # The torpedo flies while the launch's report is open (timers run on): its line in the
  # launch column, above the report or below it, is looked for at once, not after the OK.
  dash() { e2e_shot "$E2E_TMP/flight.png" && [ "$(e2e_count "$E2E_TMP/flight.png" 295 181 1 171 FF0000)" -ge 10 ]; }
  e2e_until 60 dash || fail "the torpedo does not fly in silence"
  report=$(e2e_find_window '^kvarnbol$' 60) || fail "the launch did not report"
  xdotool windowactivate --sync "$report" key --clearmodifiers Return
  kill -TERM "$GAME_PID"
  e2e_wait_exit "$GAME_PID" 60
  [ "$EXIT_CODE" -eq 143 ] || fail "SIGTERM gave exit code $EXIT_CODE"
}

# No audio device.
silent_game "$KVARNBOL" SDL_AUDIODRIVER=kvarnbol-no-such-driver

# No sound module: the installed tree copied without it.
moved="$E2E_TMP/moved"
cp -a "$prefix" "$moved"
module=$(find "$moved" -name kvarnbol-sound.so)
[ -n "$module" ] || fail "the sound module is not installed"
rm "$module"
silent_game "$moved/bin/kvarnbol" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$E2E_TMP/moved.raw"
echo "sound: passed"
