#!/usr/bin/env bash
# What a screen reader hears, read over AT-SPI: a private session bus with the
# accessibility bus and its registry, the game on a clock four times as fast.
source "$(dirname "$0")/lib.sh"
e2e_fast_clock
e2e_start_x

dbus-daemon --session --address="unix:path=$E2E_TMP/session" --nofork --print-address=1 \
  >"$E2E_TMP/session.address" 2>"$E2E_TMP/session.log" &
E2E_PIDS+=($!)
e2e_until 20 test -s "$E2E_TMP/session.address" || fail "no session bus: $(cat "$E2E_TMP/session.log")"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$E2E_TMP/session"
/usr/libexec/at-spi-bus-launcher >"$E2E_TMP/launcher.log" 2>&1 &
E2E_PIDS+=($!)
a11y_bus() { dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1; }
e2e_until 20 a11y_bus || fail "no accessibility bus: $(cat "$E2E_TMP/launcher.log")"
/usr/libexec/at-spi2-registryd >"$E2E_TMP/registry.log" 2>&1 &
E2E_PIDS+=($!)

export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
e2e_launch
/usr/bin/python3 "$(dirname "$0")/screen_reader.py" || fail "the screen reader's view; game: $(cat "$E2E_TMP/game.log")"
echo "screen_reader: passed"
