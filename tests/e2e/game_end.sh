#!/usr/bin/env bash
# A whole game: after 100 seconds of the game's clock the main window goes and "Итог"
# comes. The program's clock runs four times as fast (faketime), so a game takes 25 s.
# Four games run side by side, each on its own X server, so that one wait covers the
# ways on: "Да" brings the main window back, minimized before, normal and in front with
# the clock from zero; "Нет" and closing "Итог" from its frame end the program with exit
# code 0; a start-up report left open until the game has ended leaves "Итог" alone.
source "$(dirname "$0")/lib.sh"
command -v faketime >/dev/null || fail "faketime is missing (tools/deps.sh check installs it)"
game=$KVARNBOL
KVARNBOL=$E2E_TMP/kvarnbol-fast
printf '#!/bin/sh\nexec faketime -m -f "+0 x4" "%s"\n' "$game" >"$KVARNBOL"
chmod +x "$KVARNBOL"

# The window of a shown program that has the focus, as the window manager says.
active_is() {
  local want=$1 _
  for _ in $(seq 20); do
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$want" ] && return 0
    sleep 0.25
  done
  return 1
}

# Rightmost column of the red clock at the top left of the main window.
clock_right() {
  e2e_origin "$1"
  import -window root -crop "40x14+$ORIGIN_X+$ORIGIN_Y" -depth 8 txt:- |
    sed -n 's/^\([0-9]*\),[0-9]*: (\([0-9]*\),\([0-9]*\),.*/\1 \2 \3/p' |
    awk '$2 >= 128 && $3 < 100 { if ($1 > m) m = $1 } END { print m + 0 }'
}

declare -A display pid main result
for game in yes no close; do
  e2e_start_x
  e2e_launch
  display[$game]=$DISPLAY
  pid[$game]=$GAME_PID
  main[$game]=$MAIN_WINDOW
  [ "$game" != yes ] || one_digit=$(clock_right "$MAIN_WINDOW")
done
xdotool windowminimize --sync "${main[yes]}"

# No audio device: the music's failure is reported at start-up, and the report stays open.
e2e_start_x
display[report]=$DISPLAY
SDL_AUDIODRIVER=kvarnbol-no-such-driver "$KVARNBOL" >"$E2E_TMP/report.log" 2>&1 &
pid[report]=$!
E2E_PIDS+=("${pid[report]}")
report=$(e2e_find_window '^kvarnbol$' 20) || fail "report: no start-up report"

for game in yes no close report; do
  export DISPLAY=${display[$game]}
  result[$game]=$(e2e_find_window '^Итог$' 60) || fail "$game: no result window"
  if xdotool search --onlyvisible --name '^Кварнбол$' >/dev/null; then
    fail "$game: the main window is still shown"
  fi
done

# The report's OK after the game has ended: "Итог" stays, alone and active.
export DISPLAY=${display[report]}
xdotool windowactivate --sync "$report" key --clearmodifiers Return
active_is "${result[report]}" || fail "report: \"Итог\" is not the active window after OK"
sleep 0.5 # the start-up's last step has run by now
! xdotool search --onlyvisible --name '^Кварнбол$' >/dev/null || fail "report: the main window showed after OK"
e2e_shot "$E2E_TMP/report.png"
[ -z "${E2E_SHOTS:-}" ] || cp "$E2E_TMP/report.png" "$E2E_SHOTS/report_outlasted_game.png"

export DISPLAY=${display[yes]}
[ -z "${E2E_SHOTS:-}" ] || import -window "${result[yes]}" "$E2E_SHOTS/result.png"
e2e_click "${result[yes]}" 50 44 # "Да"
e2e_find_window '^Кварнбол$' 5 >/dev/null || fail "yes: no main window after \"Да\""
xprop -id "${main[yes]}" WM_STATE | grep -q 'window state: Normal' ||
  fail "yes: the main window, minimized before, is $(xprop -id "${main[yes]}" WM_STATE | tr '\n' ' ')"
active_is "${main[yes]}" || fail "yes: the main window is not in front"
xdotool search --onlyvisible --name '^Итог$' >/dev/null && fail "yes: the result window stayed"
# One digit again: a clock from 0, which shows two digits 2.5 s later.
again() { [ "$(clock_right "${main[yes]}")" -le $((one_digit + 1)) ]; }
e2e_until 2 again || fail "yes: the clock did not start again from 0"
kill -0 "${pid[yes]}" || fail "yes: the game ended"

export DISPLAY=${display[no]}
e2e_click "${result[no]}" 154 44 # "Нет"
e2e_wait_exit "${pid[no]}" 5
[ "$EXIT_CODE" -eq 0 ] || fail "no: exit code $EXIT_CODE"

export DISPLAY=${display[close]}
xdotool windowactivate --sync "${result[close]}" key --clearmodifiers alt+F4
e2e_wait_exit "${pid[close]}" 5
[ "$EXIT_CODE" -eq 0 ] || fail "close: exit code $EXIT_CODE after closing the result window"
echo "game_end: passed"
