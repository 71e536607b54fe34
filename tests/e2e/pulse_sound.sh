#!/usr/bin/env bash
# Through a desktop's sound server: the game on SDL's PulseAudio back-end, played by a
# private PipeWire with pipewire-pulse into a null sink whose monitor is recorded. Its music
# is heard, and so is a launch; the server's list of streams names the game as its desktop
# entry does, with its icon.
source "$(dirname "$0")/lib.sh"
e2e_start_x
e2e_start_sound_server
e2e_tone_game
cd /

rec="$E2E_TMP/sink.raw"
pw_record "$rec"
SDL_AUDIODRIVER=pulseaudio e2e_launch
e2e_music_after "$rec" 0 60 || fail "no music from the sound server (RMS $MUSIC_RMS): $(cat "$E2E_TMP/game.log")"
! xdotool search --onlyvisible --name '^kvarnbol$' >/dev/null || fail "a report at start-up"

entry="$(dirname "$0")/../../assets/desktop/org.kvarnbol.Kvarnbol.desktop"
name=$(sed -n 's/^Name\[ru\]=//p' "$entry") icon=$(sed -n 's/^Icon=//p' "$entry")
[ -n "$name" ] && [ -n "$icon" ] || fail "no Russian name or icon in $entry"
inputs=$(LC_ALL=C.UTF-8 pactl list sink-inputs)
for property in "application.name = \"$name\"" "application.icon_name = \"$icon\"" \
  'media.name = "Музыка и звуки"'; do
  [[ $inputs == *"$property"* ]] || fail "the game's stream has no $property: $inputs"
done

from=$(stat -c %s "$rec")
e2e_until 60 e2e_launch_ready || fail "\"ПУСК\" is not ready"
e2e_click "$MAIN_WINDOW" 370 408 # "ПУСК"
e2e_until 60 e2e_launch_heard "$rec" "$from" || fail "no launch sound from the sound server"

xdotool windowactivate --sync "$MAIN_WINDOW" key --clearmodifiers alt+F4
e2e_wait_exit "$GAME_PID" 60
[ "$EXIT_CODE" -eq 0 ] || fail "exit code $EXIT_CODE"
echo "pulse sound: passed"
