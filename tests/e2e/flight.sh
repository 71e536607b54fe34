#!/usr/bin/env bash
# A click on "ПУСК" sends a red dash up from the launch point; closing the window from
# its frame mid-flight ends the game with exit code 0. The game's clock runs at a quarter of
# its speed: a look at the screen may take seconds on a busy machine, and each dash lasts a
# tick.
source "$(dirname "$0")/lib.sh"
e2e_start_x
e2e_fast_clock 0.25
e2e_launch
e2e_origin "$MAIN_WINDOW"

e2e_click "$MAIN_WINDOW" 370 408 # "ПУСК"
# The first segment, 20 pixels up from the launch point, comes with the flight's first tick.
# Anywhere on its way up: the vessel, crossing at its random depth, wipes what it passes.
dash() { e2e_shot "$E2E_TMP/flight.png" && [ "$(e2e_count "$E2E_TMP/flight.png" 295 181 1 171 FF0000)" -ge 15 ]; }
e2e_until 60 dash || fail "no red dash at x 295 ($(e2e_count "$E2E_TMP/flight.png" 295 181 1 171 FF0000) red pixels; \"ПУСК\" at $(e2e_pixel "$E2E_TMP/flight.png" 370 408))"
[ -z "${E2E_SHOTS:-}" ] || cp "$E2E_TMP/flight.png" "$E2E_SHOTS/flight.png"
[ "$(e2e_pixel "$E2E_TMP/flight.png" 200 300)" = 000080 ] || fail "the sea is not navy"

xdotool windowactivate --sync "$MAIN_WINDOW" key --clearmodifiers alt+F4
e2e_wait_exit "$GAME_PID" 60
[ "$EXIT_CODE" -eq 0 ] || fail "exit code $EXIT_CODE after a frame close"
echo "flight: passed"
