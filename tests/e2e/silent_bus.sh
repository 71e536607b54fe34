#!/usr/bin/env bash
# A session bus that takes the connection and never answers: the game says so in one line
# and starts without it, instead of waiting for it for ever.
source "$(dirname "$0")/lib.sh"
e2e_start_x
bus="$E2E_TMP/bus"
python3 -c '
import socket, sys
s = socket.socket(socket.AF_UNIX); s.bind(sys.argv[1]); s.listen(16)
held = []
while True: held.append(s.accept())
' "$bus" &
E2E_PIDS+=($!)
e2e_until 60 test -S "$bus" || fail "the silent bus did not start"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$bus"
e2e_launch
kill -0 "$GAME_PID" || fail "the game ended: $(cat "$E2E_TMP/game.log")"
[ "$(cat "$E2E_TMP/game.log")" = "kvarnbol: the session bus does not answer; the game starts without it" ] ||
  fail "expected one line on the bus, got: $(cat "$E2E_TMP/game.log")"
echo "silent_bus: passed"
