#!/usr/bin/env bash
# SIGTERM and Ctrl+C (SIGINT) end the game at once: while it plays with its music, and
# while a report holds start-up (no audio device). The exit status is the signal's.
source "$(dirname "$0")/lib.sh"
e2e_start_x

# Sends the signal and expects the process gone (20 s guard against a hang; the
# default action ends it at once) with the signal's status.
expect_end() {
  local signal=$1 code=$2
  kill "-$signal" "$GAME_PID"
  e2e_wait_exit "$GAME_PID" 60
  [ "$EXIT_CODE" -eq "$code" ] || fail "SIG$signal gave exit code $EXIT_CODE, expected $code"
}

# A script's background jobs ignore SIGINT; a terminal's Ctrl+C finds it at its default.
start() {
  env --default-signal=INT "$@" "$KVARNBOL" >"$E2E_TMP/game.log" 2>&1 &
  GAME_PID=$!
  E2E_PIDS+=("$GAME_PID")
}

for signal in TERM:143 INT:130; do
  start SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$E2E_TMP/sound.raw"
  MAIN_WINDOW=$(e2e_find_window '^Кварнбол$' 60) || fail "no main window"
  e2e_clock_ticks 1 || fail "the clock stands still" # the music plays and the timers tick
  expect_end "${signal%:*}" "${signal#*:}"

  start SDL_AUDIODRIVER=kvarnbol-no-such-driver
  e2e_find_window '^kvarnbol$' 60 >/dev/null || fail "no report at start-up"
  expect_end "${signal%:*}" "${signal#*:}"
done
echo "signals: passed"
