#!/usr/bin/env bash
# Which window shows when a game ends in an unusual state. Two games side by side, each on
# its own X server, on a clock four times as fast (faketime): "Да" brings a main window
# that was minimized back normal and in front; a start-up report left open until the game
# has ended leaves "Итог" alone on screen, and active, after its OK.
source "$(dirname "$0")/lib.sh"
e2e_fast_clock

# The window of the program that has the focus, as the window manager says.
active_is() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }

e2e_start_x
minimized=$DISPLAY
e2e_launch
main=$MAIN_WINDOW
xdotool windowminimize --sync "$main"

# No audio device: the music's failure is reported at start-up, and the report stays open.
e2e_start_x
reported=$DISPLAY
SDL_AUDIODRIVER=kvarnbol-no-such-driver "$KVARNBOL" >"$E2E_TMP/report.log" 2>&1 &
E2E_PIDS+=($!)
report=$(e2e_find_window '^kvarnbol$' 60) || fail "report: no start-up report: $(cat "$E2E_TMP/report.log")"

export DISPLAY=$reported
result=$(e2e_find_window '^Итог$' 60) || fail "report: no result window"
xdotool windowactivate --sync "$report" key --clearmodifiers Return
# Start-up's last step makes "Итог" active, or shows the main window over it: once "Итог"
# is active, that step has run.
e2e_until 30 active_is "$result" || fail "report: \"Итог\" is not the active window after OK"
! xdotool search --onlyvisible --name '^Кварнбол$' >/dev/null || fail "report: the main window showed after OK"
[ -z "${E2E_SHOTS:-}" ] || import -window root "$E2E_SHOTS/report_outlasted_game.png"

export DISPLAY=$minimized
result=$(e2e_find_window '^Итог$' 60) || fail "minimized: no result window"
e2e_click "$result" 50 44 # "Да"
e2e_find_window '^Кварнбол$' 60 >/dev/null || fail "minimized: no main window after \"Да\""
xprop -id "$main" WM_STATE | grep -q 'window state: Normal' ||
  fail "minimized: the main window is $(xprop -id "$main" WM_STATE | tr '\n' ' ')"
e2e_until 30 active_is "$main" || fail "minimized: the main window is not in front"
echo "game_end_windows: passed"
