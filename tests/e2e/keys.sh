#!/usr/bin/env bash
# The keyboard alone: "6" moves the aim marker 5 pixels to the right, and Shift+Enter on
# "Влево", which holds the focus from the start, launches without moving it. During the
# flight Tab passes over "ПУСК" to "Вправо", where Space held through the keyboard's
# auto-repeat moves the marker once, when it is released.
source "$(dirname "$0")/lib.sh"
e2e_start_x
e2e_launch
e2e_origin "$MAIN_WINDOW"

# Colours of one client column of the main window, rows 136 to 155 (above the ship's
# path), as one line.
column() {
  local shot=$1 x=$2
  convert "$shot" -crop "1x20+$((ORIGIN_X + x))+$((ORIGIN_Y + 136))" -depth 8 txt:- |
    sed -n 's/.*#\([0-9A-F]\{6\}\).*/\1/p' | sort -u | tr '\n' ' '
}
blue="0000FF "

e2e_shot "$E2E_TMP/start.png"
shadow=$(column "$E2E_TMP/start.png" 281)
highlight=$(column "$E2E_TMP/start.png" 282)
[ "$shadow" != "$blue" ] && [ "$highlight" != "$blue" ] && [ "$shadow" != "$highlight" ] ||
  fail "no marker at x 281 and 282 (got '$shadow' and '$highlight')"
[ "$(column "$E2E_TMP/start.png" 286)" = "$blue" ] || fail "x 286 is not the panel's blue at start"

xdotool windowactivate --sync "$MAIN_WINDOW"
xdotool key 6
moved() { e2e_shot "$E2E_TMP/right.png" && [ "$(column "$E2E_TMP/right.png" 286)" = "$shadow" ]; }
e2e_until 30 moved || fail "x 286 does not show the marker's shadow after \"6\""
[ "$(column "$E2E_TMP/right.png" 287)" = "$highlight" ] || fail "x 287 does not show the marker's highlight after \"6\""
[ "$(column "$E2E_TMP/right.png" 281)" = "$blue" ] || fail "the marker is still at x 281 after \"6\""
[ "$(column "$E2E_TMP/right.png" 282)" = "$blue" ] || fail "the marker is still at x 282 after \"6\""

xdotool key shift+Return
# Anywhere on its way up: the vessel, crossing at its random depth, wipes what it passes.
dash() { e2e_shot "$E2E_TMP/launch.png" && [ "$(e2e_count "$E2E_TMP/launch.png" 290 181 12 171 FF0000)" -ge 15 ]; }
e2e_until 30 dash || fail "Shift+Enter launched no torpedo (no red dash at x 295)"
[ -z "${E2E_SHOTS:-}" ] || cp "$E2E_TMP/launch.png" "$E2E_SHOTS/keys.png"
[ "$(column "$E2E_TMP/launch.png" 286)" = "$shadow" ] || fail "Shift+Enter moved the marker"
xdotool key Tab keydown space
sleep 1.5 # the hold itself: well past the half second after which the keyboard repeats
e2e_shot "$E2E_TMP/held.png"
xdotool keyup space
[ "$(column "$E2E_TMP/held.png" 286)" = "$shadow" ] || fail "held Space moved the marker before its release"
released() { e2e_shot "$E2E_TMP/released.png" && [ "$(column "$E2E_TMP/released.png" 291)" = "$shadow" ]; }
e2e_until 30 released || fail "Space on \"Вправо\" did not move the marker once"
echo "keys: passed"
