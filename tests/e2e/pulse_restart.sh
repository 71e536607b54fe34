#!/usr/bin/env bash
# The sound server restarts while the game plays, as on a desktop: PipeWire, WirePlumber and
# pipewire-pulse stopped and started again, the game on SDL's PulseAudio back-end (or the one
# BACKEND names: its PipeWire one loses its server without a word). Before,
# music and a launch are heard; while the server is down the game plays on and a launch
# reports that no audio device can be opened; within 3 s of the server's return music is
# heard again, and so are the game's stream back and a launch clicked then (the test's own
# steps between the two not counted); the game then ends as usual.
source "$(dirname "$0")/lib.sh"
e2e_start_x
e2e_start_sound_server
e2e_tone_game
cd /

# Whether the sound server plays a stream of the game: one whose client is the game's process
# (SDL's PipeWire back-end names the process on its client only).
game_stream() {
  local inputs clients client
  inputs=$(pactl list sink-inputs 2>/dev/null) && clients=$(pactl list clients 2>/dev/null) || return 1
  for client in $(sed -n 's/^[[:space:]]*Client: //p' <<<"$inputs"); do
    awk -v client="Client #$client" -v pid="application.process.id = \"$GAME_PID\"" '
      $0 == client { on = 1; next } /^Client #/ { on = 0 } on && index($0, pid) { found = 1 }
      END { exit !found }' <<<"$clients" && return 0
  done
  return 1
}
# A launch, once "ПУСК" is back from the last flight.
launch() {
  e2e_until 60 e2e_launch_ready || fail "\"ПУСК\" did not come back ($1)"
  e2e_click "$MAIN_WINDOW" 370 408
}
now_ms() { date +%s%3N; }

before="$E2E_TMP/before.raw"
pw_record "$before"
SDL_AUDIODRIVER=${BACKEND:-pulseaudio} e2e_launch
e2e_music_after "$before" 0 60 || fail "no music before the restart (RMS $MUSIC_RMS)"
from=$(stat -c %s "$before")
launch "before the restart"
e2e_until 60 e2e_launch_heard "$before" "$from" || fail "no launch sound before the restart"
# The flight ends first: a hit while the server is down would report.
e2e_until 60 e2e_launch_ready || fail "\"ПУСК\" did not come back before the restart"

pw_stop
pw_record_stop
kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended with the sound server: $(cat "$E2E_TMP/game.log")"
# Past the checks that find the device gone (a back-end that says nothing takes two); with
# nothing due, nothing reports meanwhile, the music's loop checks included.
e2e_clock_ticks 4 || fail "the game stands still while the sound server is down"
! xdotool search --onlyvisible --name '^kvarnbol$' >/dev/null || fail "a report with no sound due"
launch "while the server is down"
report=$(e2e_find_window '^kvarnbol$' 60) || fail "a launch with no sound server did not report"
xdotool windowactivate --sync "$report" key --clearmodifiers Return
# The flight goes on in silence; a hit meanwhile reports as well.
answer() {
  local report
  report=$(xdotool search --onlyvisible --name '^kvarnbol$' 2>/dev/null | head -n 1) || true
  [ -z "$report" ] || xdotool windowactivate --sync "$report" key --clearmodifiers Return 2>/dev/null || true
  [ -z "$report" ]
}
flown() { answer && e2e_launch_ready; }
e2e_until 60 flown || fail "\"ПУСК\" did not come back while the server is down"
# An underwater hit ends the flight before its sound is due.
e2e_clock_ticks 1 || fail "the game stands still while the sound server is down"
e2e_until 60 answer || fail "a report stays"

pw_start || fail "the sound server did not start again: $(tail -n 5 "$E2E_TMP"/pw/*.log)"
back=$(now_ms)
after="$E2E_TMP/after.raw"
pw_record "$after"
recording=$(($(now_ms) - back))
e2e_until 30 game_stream || {
  e2e_stacks "$GAME_PID" >&2
  fail "the game's stream did not come back: $(pactl list short sink-inputs) $(cat "$E2E_TMP/game.log")"
}
stream=$(($(now_ms) - back))
# A launch as soon as the stream is back: the game's part is the stream's return and the
# sound after the click, where the recording has come to (the test's own steps between them
# are not the game's).
clicked=$(($(stat -c %s "$after") * 10 / 1764))
e2e_click "$MAIN_WINDOW" 370 408 # "ПУСК", free since the flight while the server was down
e2e_until 30 e2e_launch_heard "$after" 0 || fail "no launch sound after the restart"
heard=$((stream + $(e2e_first_sound "$after" 0 0.05 sinc 4800-5200) - clicked))
[ "$heard" -le 3000 ] || fail "the stream came back after $stream ms and the launch was heard $((heard - stream)) ms after its click"
e2e_until 30 e2e_music_heard "$after" 0 || fail "no music after the restart"
music=$((recording + $(e2e_first_sound "$after" 0 0.01 sinc -4000)))
[ "$music" -le 3000 ] || fail "the music came back $music ms after the sound server"
! xdotool search --onlyvisible --name '^kvarnbol$' >/dev/null || fail "a report after the restart"

xdotool windowactivate --sync "$MAIN_WINDOW" key --clearmodifiers alt+F4
e2e_wait_exit "$GAME_PID" 60
[ "$EXIT_CODE" -eq 0 ] || fail "exit code $EXIT_CODE"
echo "restart on ${BACKEND:-pulseaudio}: passed (music back after $music ms, stream and launch after $heard ms)"
