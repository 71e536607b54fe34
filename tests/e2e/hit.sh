#!/usr/bin/env bash
# A torpedo's eleventh segment meets the surface ship: the explosion takes the ship's place
# for one second, the score changes, and the ship starts again from the left.
#
# Timing: the aim at 450 puts segment 11 at x 449, height 187, eleven seconds after the
# launch; the ship's tick in that second tests its box at the Left it had at the launch plus
# 220. The launch follows a screenshot that shows the ship at Left 180, so it stands at 180,
# 200 or 220 at the launch (the screen lags the scene; the click takes its time), and then at
# 400, 420 or 440 at the test: 449 lies inside each of these boxes. The game's clock runs
# at a fifth of its speed, a ship's step every 5 s, so that a look at the screen, which
# takes seconds on a busy machine, sees every step and launches within the next.
source "$(dirname "$0")/lib.sh"

# Pixels of a client region of the main window, one "x y r g b" line each.
region() {
  local x=$1 y=$2 w=$3 h=$4
  import -window root -crop "${w}x${h}+$((ORIGIN_X + x))+$((ORIGIN_Y + y))" -depth 8 txt:- |
    sed -n 's/^\([0-9]*\),\([0-9]*\): (\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3 \4 \5/p'
}
# Pixels that are not the blue of the upper panel in a client region, leaving out the aim
# marker's two columns.
not_blue() {
  region "$1" "$2" "$3" "$4" |
    awk -v bevel=$((450 - 14 - $1)) '!($3 == 0 && $4 == 0 && $5 == 255) && $1 != bevel && $1 != bevel + 1' | wc -l
}

e2e_fast_clock 0.2
e2e_start_x
e2e_launch
e2e_origin "$MAIN_WINDOW"

# "Вправо" 31 times; a second mousemove --sync to the same place would stall.
e2e_click "$MAIN_WINDOW" 318 408
xdotool click --repeat 30 --delay 60 1
# The marker's shadow column at 450 - 14, above the ship's rows; the game takes the clicks
# in its own time.
aimed() { e2e_shot "$E2E_TMP/aim.png" && [ "$(e2e_pixel "$E2E_TMP/aim.png" 436 140)" = 808080 ]; }
e2e_until 30 aimed || fail "the aim marker is not at 450"

region 32 404 61 21 >"$E2E_TMP/score-before.txt"
# The pointer waits on "ПУСК" so that the launch follows the look as closely as it can.
xdotool mousemove --sync $((ORIGIN_X + 370)) $((ORIGIN_Y + 408))
at_180() { e2e_shot "$E2E_TMP/ship.png" && [ "$(e2e_ship_left "$E2E_TMP/ship.png")" = 180 ]; }
e2e_until 240 at_180 || fail "the ship never showed at Left 180 (last at '$(e2e_ship_left "$E2E_TMP/ship.png")')"
xdotool click 1
launched=$SECONDS

# The explosion shows in the upper rows of its box, where the ship never is.
hit=""
while [ $((SECONDS - launched)) -lt 150 ]; do
  if [ "$(not_blue 380 133 110 20)" -ge 5 ]; then
    hit=yes
    e2e_shot "$E2E_TMP/hit.png"
    break
  fi
  sleep 0.1
done
[ -n "$hit" ] || fail "no explosion in the ship's place"
echo "explosion from client x $(convert "$E2E_TMP/hit.png" -crop "110x20+$((ORIGIN_X + 380))+$((ORIGIN_Y + 133))" \
  -depth 8 txt:- | awk -F'[,:]' '/#0000FF/ { next } NR > 1 { if (m == "" || $1 < m) m = $1 } END { print m + 380 }')"
[ -z "${E2E_SHOTS:-}" ] || cp "$E2E_TMP/hit.png" "$E2E_SHOTS/hit.png"
region 32 404 61 21 >"$E2E_TMP/score-after.txt"
cmp -s "$E2E_TMP/score-before.txt" "$E2E_TMP/score-after.txt" && fail "the score field did not change"

# One tick later the explosion is gone and the ship is back at the left: it stood at 400 or
# more before the hit.
gone() { [ "$(not_blue 380 133 110 20)" -eq 0 ]; }
e2e_until 60 gone || fail "the explosion stayed"
e2e_shot "$E2E_TMP/after.png"
left=$(e2e_ship_left "$E2E_TMP/after.png")
[ -n "$left" ] && [ "$left" -le 100 ] || fail "the ship did not start again from the left (Left '$left')"
echo "hit: passed"
