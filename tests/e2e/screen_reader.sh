#!/usr/bin/env bash
# What a screen reader hears, read over AT-SPI: a private session bus with the
# accessibility bus and its registry, the game on a clock four times as fast.
source "$(dirname "$0")/lib.sh"
e2e_fast_clock
e2e_start_x
e2e_start_a11y
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
e2e_launch
/usr/bin/python3 "$(dirname "$0")/screen_reader.py" || fail "the screen reader's view; game: $(cat "$E2E_TMP/game.log")"
echo "screen_reader: passed"
