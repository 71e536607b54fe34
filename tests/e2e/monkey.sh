#!/usr/bin/env bash
# Monkey test: seeded random clicks and keys into both windows, in batches, with the game's
# clock sped up tenfold (faketime) so that games end and the result window takes its share.
# The process stays alive, no sanitizer speaks, the last screenshot shows the scene, and
# closing the window ends the program cleanly. Each event goes to the window that is shown
# at that moment (the driver decides it with the X server grabbed), and "Нет" is never
# clicked or pressed: it ends the program by design. MONKEY_SEEDS and MONKEY_EVENTS change
# the run.
source "$(dirname "$0")/lib.sh"
seeds=${MONKEY_SEEDS:-"1 2 3"}
events=${MONKEY_EVENTS:-2000}
batch=100
e2e_fast_clock 10
# Else ASan's allocator reads the clock while libfaketime starts, and both wait for ever.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}allocator_release_to_os_interval_ms=-1"
e2e_start_x

SDL_AUDIODRIVER=dummy "$KVARNBOL" >"$E2E_TMP/game.log" 2>&1 &
GAME_PID=$!
E2E_PIDS+=("$GAME_PID")
MAIN_WINDOW=$(e2e_find_window '^Кварнбол$' 60) || fail "the main window did not appear: $(cat "$E2E_TMP/game.log")"

alive() {
  kill -0 "$GAME_PID" 2>/dev/null && return 0
  wait "$GAME_PID" && EXIT_CODE=0 || EXIT_CODE=$?
  fail "the game ended with status $EXIT_CODE ($1): $(tail -n 30 "$E2E_TMP/game.log")"
}

results=0
for seed in $seeds; do
  for ((b = 0; b < events / batch; b++)); do
    alive "seed $seed, batch $b"
    n=$("$MONKEY_DRIVER" "$MAIN_WINDOW" $((seed * 100000 + b)) "$batch") || fail "the driver failed"
    results=$((results + n))
  done
done
alive "after the last batch"
echo "monkey: $(wc -w <<<"$seeds") seeds of $events events, $results events into the result window"

# Back to a game ("Да" when the result window is up), then the scene must show: sea, band,
# panels, ship. A game may end meanwhile (one every ten seconds); then again.
colours=0
for _ in $(seq 40); do
  alive "back to the game"
  window=$(xdotool search --onlyvisible --name '^Итог$' 2>/dev/null | head -n 1) || true
  [ -z "$window" ] || e2e_click "$window" 50 44
  if xdotool search --onlyvisible --name '^Кварнбол$' 2>/dev/null | grep -qx "$MAIN_WINDOW"; then
    e2e_origin "$MAIN_WINDOW"
    e2e_shot "$E2E_TMP/last.png"
    colours=$(convert "$E2E_TMP/last.png" -crop "597x428+$ORIGIN_X+$ORIGIN_Y" +repage -format %k info:)
    [ "$colours" -ge 5 ] && break
  fi
  sleep 0.25
done
[ -z "${E2E_SHOTS:-}" ] || cp "$E2E_TMP/last.png" "$E2E_SHOTS/monkey_last.png" 2>/dev/null || true
[ "$colours" -ge 5 ] || fail "the last screenshot is blank ($colours colours)"

xdotool windowactivate --sync "$MAIN_WINDOW" key --clearmodifiers alt+F4
e2e_wait_exit "$GAME_PID" 60
[ "$EXIT_CODE" -eq 0 ] || fail "exit code $EXIT_CODE after closing: $(tail -n 30 "$E2E_TMP/game.log")"
! grep -qE 'Sanitizer|runtime error:' "$E2E_TMP/game.log" || fail "sanitizer report: $(grep -m5 -E 'Sanitizer|runtime error:' -A5 "$E2E_TMP/game.log")"
echo "monkey: passed"
