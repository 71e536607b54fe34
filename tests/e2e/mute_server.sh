#!/usr/bin/env bash
# A sound server that takes the game's connection and never answers: SDL's PipeWire
# back-end then waits for ever in its open. The game says it has no sound within its time
# for an answer, plays on, and ends as usual when closed.
source "$(dirname "$0")/lib.sh"
e2e_start_x
export XDG_RUNTIME_DIR=$E2E_TMP/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
python3 - "$XDG_RUNTIME_DIR/pipewire-0" <<'SERVER' &
import socket, sys
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(sys.argv[1])
server.listen(8)
taken = []
while True:
    taken.append(server.accept()[0])  # held open, never read or answered
SERVER
E2E_PIDS+=($!)
e2e_until 20 test -S "$XDG_RUNTIME_DIR/pipewire-0" || fail "the silent server did not start"

SDL_AUDIODRIVER=pipewire e2e_launch
report=$(e2e_find_window '^kvarnbol$' 90) || fail "no report of the missing sound: $(cat "$E2E_TMP/game.log")"
xdotool windowactivate --sync "$report" key --clearmodifiers Return
e2e_until 30 eval '! xdotool search --onlyvisible --name "^kvarnbol$" >/dev/null' || fail "the report stays"
e2e_clock_ticks 2 || fail "the game stands still without its sound"
xdotool windowactivate --sync "$MAIN_WINDOW" key --clearmodifiers alt+F4
e2e_wait_exit "$GAME_PID" 60 closed
[ "$EXIT_CODE" -eq 0 ] || fail "exit code $EXIT_CODE"
echo "mute server: passed"
