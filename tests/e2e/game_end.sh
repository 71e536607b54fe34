#!/usr/bin/env bash
# A whole game: after 100 seconds of the game's clock the main window goes and "Итог"
# comes. The program's clock runs four times as fast (faketime), so a game takes 25 s.
# Three games run side by side, each on its own X server, so that one wait covers the
# three ways on: "Да" brings the main window back with the clock from zero, "Нет" and
# closing "Итог" from its frame end the program with exit code 0.
source "$(dirname "$0")/lib.sh"
e2e_fast_clock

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

for game in yes no close; do
  export DISPLAY=${display[$game]}
  result[$game]=$(e2e_find_window '^Итог$' 60) || fail "$game: no result window"
  if xdotool search --onlyvisible --name '^Кварнбол$' >/dev/null; then
    fail "$game: the main window is still shown"
  fi
done

export DISPLAY=${display[yes]}
[ -z "${E2E_SHOTS:-}" ] || import -window "${result[yes]}" "$E2E_SHOTS/result.png"
clicked=$(date +%s%N)
e2e_click "${result[yes]}" 50 44 # "Да"
e2e_find_window '^Кварнбол$' 60 >/dev/null || fail "yes: no main window after \"Да\""
xdotool search --onlyvisible --name '^Итог$' >/dev/null && fail "yes: the result window stayed"
# A clock from 0 shows one digit for 10 of its seconds (2.5 s), then two until the game ends:
# a look that comes later than 2.5 s after "Да" can only tell that it is under 100 again.
# The first look may have seen "1", two columns narrower than the other digits; a second
# digit adds a whole digit's width.
right=$(clock_right "${main[yes]}")
if [ $(($(date +%s%N) - clicked)) -lt 2500000000 ]; then
  [ "$right" -le $((one_digit + 2)) ] || fail "yes: the clock did not start again from 0 ($right against $one_digit)"
else
  [ "$right" -le $((one_digit + 9)) ] || fail "yes: the clock did not start again"
fi
kill -0 "${pid[yes]}" || fail "yes: the game ended"

export DISPLAY=${display[no]}
e2e_click "${result[no]}" 154 44 # "Нет"
e2e_wait_exit "${pid[no]}" 60 no
[ "$EXIT_CODE" -eq 0 ] || fail "no: exit code $EXIT_CODE"

export DISPLAY=${display[close]}
xdotool windowactivate --sync "${result[close]}" key --clearmodifiers alt+F4
e2e_wait_exit "${pid[close]}" 60 close
[ "$EXIT_CODE" -eq 0 ] || fail "close: exit code $EXIT_CODE after closing the result window"
echo "game_end: passed"
