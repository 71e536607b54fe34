#!/usr/bin/env bash
# Start-up's guards end with start-up: the game then holds one X connection, Qt's own, and a
# crash under an address-space limit is a crash, not start-up's word for a library that gave
# up under the limit; also while a report made at start-up is still open, for the game runs
# behind it.
source "$(dirname "$0")/lib.sh"
e2e_start_x
ulimit -v 8000000
ulimit -c 0
e2e_launch

# The game's sockets whose other end the X server accepted on its own socket.
x_connections() {
  local server=/tmp/.X11-unix/X${DISPLAY#:}
  local peers
  peers=$(ss -x | awk -v s="$server" '$5 == s || $5 == "@" s { print $8 }')
  for fd in /proc/"$GAME_PID"/fd/*; do
    readlink "$fd"
  done | sed -n 's/^socket:\[\([0-9]*\)\]$/\1/p' | grep -cxF -f <(echo "$peers") || true
}
[ "$(x_connections)" = 1 ] || fail "the game holds $(x_connections) X connections"

kill -SEGV "$GAME_PID"
e2e_wait_exit "$GAME_PID" 60
[ "$EXIT_CODE" = $((128 + $(kill -l SEGV))) ] || fail "exit status $EXIT_CODE: $(cat "$E2E_TMP/game.log")"
! grep -q "cannot start" "$E2E_TMP/game.log" || fail "a crash in play called a failed start: $(cat "$E2E_TMP/game.log")"

# No audio device: the music's failure is reported as the main window shows (the device is
# opened after its first paint), and the report stays open.
SDL_AUDIODRIVER=kvarnbol-no-such-driver "$KVARNBOL" >"$E2E_TMP/report.log" 2>&1 &
GAME_PID=$!
E2E_PIDS+=("$GAME_PID")
e2e_find_window '^kvarnbol$' 60 >/dev/null || fail "no start-up report: $(cat "$E2E_TMP/report.log")"
kill -SEGV "$GAME_PID"
e2e_wait_exit "$GAME_PID" 60
[ "$EXIT_CODE" = $((128 + $(kill -l SEGV))) ] || fail "behind a report: exit status $EXIT_CODE: $(cat "$E2E_TMP/report.log")"
! grep -q "cannot start" "$E2E_TMP/report.log" || fail "a crash behind a report called a failed start: $(cat "$E2E_TMP/report.log")"
echo "after_start: passed"
