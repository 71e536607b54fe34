#!/usr/bin/env bash
# Too few file handles for Qt and GLib to start: one line that says so and exit code 1, not
# a missing display nor GLib's abort. With as many as that line asks for, the game starts.
source "$(dirname "$0")/lib.sh"
e2e_start_x

# with_handles N COMMAND...: runs COMMAND with file handles 0 to N - 1, and only 0 to 2 open.
with_handles() {
  local n=$1 fd
  shift
  for fd in /proc/"$BASHPID"/fd/*; do
    fd=${fd##*/}
    [ "$fd" -le 2 ] || eval "exec $fd>&-"
  done
  ulimit -n "$n"
  exec "$@"
}

needed=
for n in 4 5 6 7 8; do
  code=0
  (with_handles "$n" "$KVARNBOL") >"$E2E_TMP/few.log" 2>&1 </dev/null || code=$?
  line=$(cat "$E2E_TMP/few.log")
  [[ "$code" = 1 && "$line" =~ ^"kvarnbol: too few file handles: $n, the game needs "([0-9]+)$ ]] ||
    fail "with $n handles: exit code $code, said: $line"
  needed=${BASH_REMATCH[1]}
  [ "$needed" -gt 8 ] || fail "with $n handles: the game says it needs only $needed"
done

# What it asks for is enough: the window shows, and nothing is said.
(with_handles "$needed" env SDL_AUDIODRIVER=dummy "$KVARNBOL") >"$E2E_TMP/game.log" 2>&1 &
GAME_PID=$!
E2E_PIDS+=("$GAME_PID")
MAIN_WINDOW=$(e2e_find_window '^Кварнбол$' 60) || fail "no window with $needed handles: $(cat "$E2E_TMP/game.log")"
e2e_origin "$MAIN_WINDOW"
e2e_until 30 e2e_painted || fail "the main window was not painted with $needed handles"
e2e_clock_ticks 1 || fail "the clock did not tick with $needed handles"
[ ! -s "$E2E_TMP/game.log" ] || fail "with $needed handles the game said: $(cat "$E2E_TMP/game.log")"
xdotool windowactivate --sync "$MAIN_WINDOW" key --clearmodifiers alt+F4
e2e_wait_exit "$GAME_PID" 60
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE with $needed handles"
echo "file_handles: passed"
