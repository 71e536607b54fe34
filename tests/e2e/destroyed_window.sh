#!/usr/bin/env bash
# A window of the game destroyed by another program (xdotool windowclose) cannot be shown
# again: the game takes it as closed, and closing either window ends the program with exit
# code 0, never a process left with no window. Three games, each on its own X server, on a
# clock four times as fast: the main window destroyed in play; the main window destroyed
# while hidden behind "Итог"; "Итог" itself destroyed.
source "$(dirname "$0")/lib.sh"
e2e_fast_clock

# start NAME: a game on an X server of its own; sets NAME_display, NAME_pid and NAME_main.
start() {
  e2e_start_x
  e2e_launch
  printf -v "$1_display" %s "$DISPLAY"
  printf -v "$1_pid" %s "$GAME_PID"
  printf -v "$1_main" %s "$MAIN_WINDOW"
  cp "$E2E_TMP/game.log" "$E2E_TMP/$1.log"
}

# ends NAME: the game NAME ends with exit code 0.
ends() {
  e2e_wait_exit "$2" 60
  [ "$EXIT_CODE" = 0 ] || fail "$1: exit code $EXIT_CODE"
  echo "$1: passed"
}

start play
start hidden
start result

export DISPLAY=$play_display MAIN_WINDOW=$play_main
e2e_clock_ticks 1 || fail "play: the clock did not tick"
xdotool windowclose "$play_main"
ends play "$play_pid"

export DISPLAY=$hidden_display
e2e_find_window '^Итог$' 60 >/dev/null || fail "hidden: no result window"
xdotool windowclose "$hidden_main"
ends hidden "$hidden_pid"

export DISPLAY=$result_display
result=$(e2e_find_window '^Итог$' 60) || fail "result: no result window"
xdotool windowclose "$result"
ends result "$result_pid"
echo "destroyed_window: passed"
