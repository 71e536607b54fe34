#!/usr/bin/env bash
# A display that answers slowly (a remote session: 50 ms each way) still gets the game;
# the stopped display's case is no_display.sh's.
source "$(dirname "$0")/lib.sh"
e2e_start_x

for n in $(shuf -i 100-999 -n 20); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
  python3 "$(dirname "$0")/delay_proxy.py" "/tmp/.X11-unix/X$n" "/tmp/.X11-unix/X${DISPLAY#:}" 0.05 &
  E2E_PIDS+=($!)
  slow=$n
  break
done
[ -n "${slow:-}" ] || fail "no free display number for the proxy"
trap 'e2e_cleanup; rm -f "/tmp/.X11-unix/X$slow"' EXIT
e2e_until 60 test -S "/tmp/.X11-unix/X$slow" || fail "the proxy did not start"
DISPLAY=":$slow" xdpyinfo >/dev/null || fail "the proxy does not pass the display on"

DISPLAY=":$slow" SDL_AUDIODRIVER=dummy "$KVARNBOL" >"$E2E_TMP/game.log" 2>&1 &
GAME_PID=$!
E2E_PIDS+=("$GAME_PID")
# Qt's start makes a few dozen round trips: some 8 s here, more on a loaded machine.
window=$(e2e_find_window '^Кварнбол$' 120) ||
  fail "no main window through the slow display: $(cat "$E2E_TMP/game.log")"
kill -0 "$GAME_PID" || fail "the game ended: $(cat "$E2E_TMP/game.log")"
[ -n "$window" ] && [ ! -s "$E2E_TMP/game.log" ] || fail "unexpected output: $(cat "$E2E_TMP/game.log")"
echo "slow_display: passed"
