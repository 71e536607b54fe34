#!/usr/bin/env bash
# Every way Qt's accessibility bridge finds an accessibility bus, each leading to a bus or a
# service that takes the connection and never answers: the game says so in one line and runs
# without accessibility, instead of no window, or one that comes a minute late.
#   variable:    AT_SPI_BUS_ADDRESS names a stopped bus daemon
#   forced:      the session bus's org.a11y.Bus never answers, accessibility forced on, and
#                the root window's AT_SPI_BUS names the stopped bus
#   not forced:  that service never answers, accessibility not forced on
#   root window: no service; the root window's AT_SPI_BUS names the stopped bus
#   address:     the service answers, naming the stopped bus
source "$(dirname "$0")/lib.sh"
e2e_start_x

# bus_daemon NAME: a bus daemon of our own on the socket $E2E_TMP/NAME; sets BUS_PID.
bus_daemon() {
  cat >"$E2E_TMP/$1.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$E2E_TMP/$1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/>
  </policy>
</busconfig>
CONF
  dbus-daemon --config-file="$E2E_TMP/$1.conf" --nofork --nopidfile --nosyslog 2>"$E2E_TMP/$1.log" &
  BUS_PID=$!
  E2E_PIDS+=("$BUS_PID")
  e2e_until 20 test -S "$E2E_TMP/$1" || fail "the bus $1 did not start: $(cat "$E2E_TMP/$1.log")"
}

bus_daemon stopped
stopped=$BUS_PID
kill -STOP "$stopped"
# A stopped process takes its TERM only once it runs again.
trap 'kill -CONT "$stopped" 2>/dev/null; e2e_cleanup' EXIT
bus_daemon session
export DBUS_SESSION_BUS_ADDRESS="unix:path=$E2E_TMP/session"
a11y="unix:path=$E2E_TMP/stopped"

owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true'
}

# route NAME SERVICE ROOT_WINDOW [VARIABLE=VALUE...]: SERVICE is "none", "silent" or an
# address for the service to name; ROOT_WINDOW the root window's AT_SPI_BUS or "none".
route() {
  local name=$1 service=$2 root=$3 pid=
  shift 3
  : >"$E2E_TMP/calls"
  if [ "$service" != none ]; then
    local args=("$E2E_TMP/calls")
    [ "$service" = silent ] || args+=(--address "$service")
    /usr/bin/python3 "$(dirname "$0")/a11y_service.py" "${args[@]}" \
      2>"$E2E_TMP/service.log" &
    pid=$!
    E2E_PIDS+=("$pid")
    e2e_until 30 owned || fail "$name: the service did not start: $(cat "$E2E_TMP/service.log")"
  fi
  if [ "$root" = none ]; then
    xprop -root -remove AT_SPI_BUS 2>/dev/null
  else
    xprop -root -f AT_SPI_BUS 8s -set AT_SPI_BUS "$root"
  fi
  local variable
  for variable in "$@"; do export "${variable?}"; done
  e2e_launch
  e2e_clock_ticks 1 || fail "$name: the clock did not tick"
  [ "$(cat "$E2E_TMP/game.log")" = "kvarnbol: the accessibility bus does not answer; the game starts without it" ] ||
    fail "$name: expected one line on the bus, got: $(cat "$E2E_TMP/game.log")"
  # Qt's reads of the service's settings would wait for it; only the game's own question,
  # which waits no longer than start-up allows, may reach it.
  [ "$service" != silent ] || [ "$(cat "$E2E_TMP/calls")" = GetAddress ] ||
    fail "$name: the service was asked: $(tr '\n' ' ' <"$E2E_TMP/calls")"
  xdotool windowactivate --sync "$MAIN_WINDOW" key --clearmodifiers alt+F4
  e2e_wait_exit "$GAME_PID" 60
  [ "$EXIT_CODE" = 0 ] || fail "$name: exit code $EXIT_CODE"
  for variable in "$@"; do unset "${variable%%=*}"; done
  [ -z "$pid" ] || { kill "$pid"; wait "$pid" 2>/dev/null || true; }
  echo "$name: passed"
}

route variable none none AT_SPI_BUS_ADDRESS="$a11y" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
route forced silent "$a11y" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
route "not forced" silent none
route "root window" none "$a11y"
route address "$a11y" none QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
echo "silent_a11y_bus: passed"
