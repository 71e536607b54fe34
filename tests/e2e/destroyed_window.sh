#!/usr/bin/env bash
# A window of the game destroyed by another program (xdotool windowclose) cannot be shown
# again: the game takes it as closed, and closing either window ends the program with exit
# code 0, never a process left with no window; a destroyed report counts as answered. Each
# game on its own X server: the main window destroyed in play; the main window destroyed
# while hidden behind "Итог", and "Итог" itself, on a clock four times as fast; a start-up
# report destroyed.
source "$(dirname "$0")/lib.sh"
game=$KVARNBOL
e2e_fast_clock

# start NAME: a game on an X server of its own; sets NAME_display, NAME_pid and NAME_main.
start() {
  e2e_start_x
  e2e_launch
  printf -v "$1_display" %s "$DISPLAY"
  printf -v "$1_pid" %s "$GAME_PID"
  printf -v "$1_main" %s "$MAIN_WINDOW"
}

# ends NAME PID: the game ends with exit code 0.
ends() {
  e2e_wait_exit "$2" 60
  [ "$EXIT_CODE" = 0 ] || fail "$1: exit code $EXIT_CODE"
  echo "$1: passed"
}

start play
xdotool windowclose "$play_main"
ends play "$play_pid"

start hidden
start result

export DISPLAY=$hidden_display
e2e_find_window '^Итог$' 60 >/dev/null || fail "hidden: no result window"
xdotool windowclose "$hidden_main"
ends hidden "$hidden_pid"

export DISPLAY=$result_display
result=$(e2e_find_window '^Итог$' 60) || fail "result: no result window"
xdotool windowclose "$result"
ends result "$result_pid"

# No audio device: the music's failure is reported at start-up. The game's own clock: the
# game must not end while the report is open.
e2e_start_x
SDL_AUDIODRIVER=kvarnbol-no-such-driver "$game" >"$E2E_TMP/report.log" 2>&1 &
GAME_PID=$!
E2E_PIDS+=("$GAME_PID")
report=$(e2e_find_window '^kvarnbol$' 60) || fail "report: no start-up report: $(cat "$E2E_TMP/report.log")"
xdotool windowclose "$report"
MAIN_WINDOW=$(e2e_find_window '^Кварнбол$' 60) || fail "report: no main window after the report went"
xdotool windowactivate --sync "$MAIN_WINDOW" key --clearmodifiers alt+F4
ends report "$GAME_PID"
echo "destroyed_window: passed"
