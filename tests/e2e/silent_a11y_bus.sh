#!/usr/bin/env bash
# A screen reader's desktop whose accessibility bus takes the connection and never answers
# (a stopped bus daemon): the game says so in one line and runs without accessibility,
# instead of a black window that never ticks.
source "$(dirname "$0")/lib.sh"
e2e_start_x
cat >"$E2E_TMP/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$E2E_TMP/a11y</listen>
  <auth>EXTERNAL</auth>
  <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
CONF
dbus-daemon --config-file="$E2E_TMP/bus.conf" --nofork --nopidfile --nosyslog 2>"$E2E_TMP/bus.log" &
bus=$!
E2E_PIDS+=("$bus")
e2e_until 10 test -S "$E2E_TMP/a11y" || fail "the bus did not start"
kill -STOP "$bus"
# A stopped process takes its TERM only once it runs again.
trap 'kill -CONT "$bus" 2>/dev/null; e2e_cleanup' EXIT
export AT_SPI_BUS_ADDRESS="unix:path=$E2E_TMP/a11y" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
e2e_launch
e2e_clock_ticks 2 || fail "the clock did not tick"
[ "$(cat "$E2E_TMP/game.log")" = "kvarnbol: the accessibility bus does not answer; the game starts without it" ] ||
  fail "expected one line on the bus, got: $(cat "$E2E_TMP/game.log")"
xdotool windowactivate --sync "$MAIN_WINDOW" key --clearmodifiers alt+F4
e2e_wait_exit "$GAME_PID" 60
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
echo "silent_a11y_bus: passed"
