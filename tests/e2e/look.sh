#!/usr/bin/env bash
# The start-up scene on a real X server: colours, edges, the marker, the ship, the clock,
# the bottom panel, the client size and the window icon. The ship moves every second: it is
# looked for on its whole track, in a screenshot where it covers none of the other checks.
source "$(dirname "$0")/lib.sh"
e2e_start_x
e2e_launch
e2e_origin "$MAIN_WINDOW"
# Its boxes at Left 260-300 hold the marker's foot and (300, 180); at 560-580 the corner.
ship_clear() {
  e2e_shot "$E2E_TMP/look.png"
  ship=$(e2e_ship_left "$E2E_TMP/look.png")
  [ -n "$ship" ] && { [ "$ship" -le 240 ] || { [ "$ship" -ge 320 ] && [ "$ship" -le 540 ]; }; }
}
e2e_until 90 ship_clear || fail "no ship on its track in the band (last seen at Left '${ship:-}')"
[ -z "${E2E_SHOTS:-}" ] || cp "$E2E_TMP/look.png" "$E2E_SHOTS/look.png"
convert "$E2E_TMP/look.png" -crop "597x428+$ORIGIN_X+$ORIGIN_Y" +repage "$E2E_TMP/client.png"

# Colour of a client pixel, as RRGGBB.
pixel() { convert "$E2E_TMP/client.png" -format "%[hex:p{$1,$2}]" info: | cut -c1-6; }
count() { e2e_count "$E2E_TMP/look.png" "$@"; }
expect() { # x y colour what
  local got
  got=$(pixel "$1" "$2")
  [ "$got" = "$3" ] || fail "$4: ($1, $2) is $got, expected $3"
}

size=$(xwininfo -id "$MAIN_WINDOW" | sed -n 's/.*Width: *//p;s/.*Height: *//p' | tr '\n' x)
[ "$size" = 597x428x ] || fail "client area ${size%x}, expected 597x428"

while read -r x y colour what; do
  expect "$x" "$y" "$colour" "$what"
done <<'TABLE'
300 300 000080 the sea
100 50 0000FF the blue band
577 179 0000FF the band's lower right corner
300 180 808080 Panel1's lower edge
578 100 808080 Panel1's right edge
578 180 808080 Panel1's corner
579 0 000080 the strip right of the band
596 387 000080 the strip right of the band
281 136 808080 the marker's top, left column
282 136 FFFFFF the marker's top, right column
281 180 808080 the marker's foot, left column
282 180 FFFFFF the marker's foot, right column
150 395 C0C0C0 Panel2's face
150 388 FFFFFF Panel2's top edge
32 404 808080 the score field's outer edge
33 405 000000 the score field's inner edge
80 414 FFFFFF the score field
TABLE

[ "$(count 2 0 20 13 FF0000)" -ge 3 ] || fail "no red clock at (2, 0)"
[ "$(count 345 396 52 25 FF0000)" -ge 10 ] || fail "no red \"ПУСК\""
[ "$(count 244 396 100 25 FF0000)" -eq 0 ] || fail "red on \"Влево\" or \"Вправо\""

# The icon is set after the first paint.
icon() { xprop -id "$MAIN_WINDOW" _NET_WM_ICON | grep -q 'Icon (32 x 32)'; }
e2e_until 60 icon || fail "no 32 x 32 window icon"
echo "look: passed"
