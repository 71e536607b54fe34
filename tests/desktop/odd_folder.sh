#!/usr/bin/env bash
# The program finds its sounds beside itself in a folder whose name is not UTF-8, wherever
# it is started from: the built program, its sound module and its sounds copied into
# "bad\xffname", run under Xvfb, shows its main window with no report and plays its music.
# Needs KVARNBOL, the built program beside its sounds.
source "$(dirname "$0")/../e2e/lib.sh"
odd="$E2E_TMP/bad"$'\xff'"name"
mkdir "$odd"
cp "$KVARNBOL" "$(dirname "$KVARNBOL")"/{kvarnbol-sound.so,Fire5c.wav,Hit6a.wav,Passport.mid} "$odd/"
KVARNBOL="$odd/kvarnbol"
e2e_start_x
cd /

# A missing music file would report before the main window shows; e2e_launch waits for it.
raw="$E2E_TMP/sound.raw"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$raw" e2e_launch
shown=$(stat -c %s "$raw" 2>/dev/null || echo 0)
e2e_music_after "$raw" "$shown" 60 || fail "no music after the main window showed (RMS $MUSIC_RMS)"
! grep -q "No such file" "$E2E_TMP/game.log" || fail "$(cat "$E2E_TMP/game.log")"
xdotool windowactivate --sync "$MAIN_WINDOW" key --clearmodifiers alt+F4
e2e_wait_exit "$GAME_PID" 60
[ "$EXIT_CODE" -eq 0 ] || fail "exit code $EXIT_CODE"
echo "odd folder: passed"
