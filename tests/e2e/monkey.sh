#!/usr/bin/env bash
# Monkey test: seeded random clicks and keys into both windows, in batches, with the game's
# clock sped up tenfold (faketime) so that games end and the result window takes its share.
# The process stays alive, no sanitizer speaks, the last screenshot shows the scene, and
# closing the window ends the program cleanly. "Нет" is never clicked or pressed: it ends
# the program by design. MONKEY_SEEDS and MONKEY_EVENTS change the run.
source "$(dirname "$0")/lib.sh"
seeds=${MONKEY_SEEDS:-"1 2 3"}
events=${MONKEY_EVENTS:-2000}
batch=100
speed=()
if command -v faketime >/dev/null; then
  speed=(faketime -m -f "+0 x10")
  # Else ASan's allocator reads the clock while libfaketime starts, and both wait for ever.
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}allocator_release_to_os_interval_ms=-1"
fi
e2e_start_x

SDL_AUDIODRIVER=dummy "${speed[@]}" "$KVARNBOL" >"$E2E_TMP/game.log" 2>&1 &
GAME_PID=$!
E2E_PIDS+=("$GAME_PID")
MAIN_WINDOW=$(timeout 20 xdotool search --sync --onlyvisible --name '^Кварнбол$' | head -n 1) ||
  fail "the main window did not appear: $(cat "$E2E_TMP/game.log")"

alive() {
  kill -0 "$GAME_PID" 2>/dev/null && return 0
  wait "$GAME_PID" && EXIT_CODE=0 || EXIT_CODE=$?
  fail "the game ended with status $EXIT_CODE ($1): $(tail -n 30 "$E2E_TMP/game.log")"
}
result_window() { xdotool search --onlyvisible --name '^Итог$' 2>/dev/null | head -n 1 || true; }

# One batch of xdotool commands for a window: clicks at client points (buttons more
# often) and keys sent to that window. In the result window, keys that press a button
# are left out, and no click lands on "Нет". Clicks meant for the main window avoid the
# place where the result window, frame and close box included, comes up when a game ends
# mid-batch (224,119, where it stays).
commands() {
  local window=$1 kind=$2 seed=$3
  awk -v w="$window" -v kind="$kind" -v seed="$seed" -v n="$batch" -v ox="$ORIGIN_X" -v oy="$ORIGIN_Y" 'BEGIN {
    srand(seed)
    split("4 6 Return space Up Down Left Right Tab Escape a z 5 BackSpace", mainKeys, " ")
    split("4 6 Up Down Left Right Tab a", resultKeys, " ")
    for (i = 0; i < n; i++) {
      if (rand() < 0.5) {
        do {
          if (kind == "main") {
            x = int(rand() * 597); y = rand() < 0.5 ? 388 + int(rand() * 40) : int(rand() * 428)
          } else {
            x = int(rand() * 218); y = int(rand() * 75)
          }
        } while (kind == "main" ? (ox + x >= 215 && ox + x <= 480 && oy + y >= 110 && oy + y <= 230) \
                                : (x >= 112 && x <= 203 && y >= 24 && y <= 65))
        printf "mousemove %d %d click --delay 1 1 ", ox + x, oy + y
      } else if (kind == "main") {
        printf "key --delay 1 --window %s %s ", w, mainKeys[1 + int(rand() * 14)]
      } else {
        printf "key --delay 1 --window %s %s ", w, resultKeys[1 + int(rand() * 8)]
      }
    }
  }'
}

results=0
for seed in $seeds; do
  for ((b = 0; b < events / batch; b++)); do
    alive "seed $seed, batch $b"
    window=$(result_window)
    if [ -n "$window" ]; then
      kind=result
      results=$((results + 1))
    else
      window=$MAIN_WINDOW kind=main
    fi
    # The window may have gone between the search and now (a game ended or a report closed).
    e2e_origin "$window" 2>/dev/null || continue
    # shellcheck disable=SC2046
    xdotool $(commands "$window" "$kind" $((seed * 100000 + b))) 2>/dev/null || true
    sleep 0.2 # lets the sped-up clock run: a game every ten seconds
  done
done
alive "after the last batch"
echo "monkey: $(wc -w <<<"$seeds") seeds of $events events, $results batches into the result window"

# Back to a game, then the scene must show: sea, band, panels, ship. A game may end
# between the look and the screenshot (one every ten seconds); then look again.
main_visible() { xdotool search --onlyvisible --name '^Кварнбол$' 2>/dev/null | grep -qx "$MAIN_WINDOW"; }
colours=0
for _ in 1 2 3; do
  window=$(result_window)
  [ -z "$window" ] || { e2e_origin "$window"; xdotool mousemove $((ORIGIN_X + 50)) $((ORIGIN_Y + 44)) click 1; }
  sleep 0.5
  alive "back to the game"
  main_visible || continue
  e2e_origin "$MAIN_WINDOW"
  e2e_shot "$E2E_TMP/last.png"
  colours=$(convert "$E2E_TMP/last.png" -crop "597x428+$ORIGIN_X+$ORIGIN_Y" +repage -format %k info:)
  [ "$colours" -ge 5 ] && break
  main_visible || continue
  break
done
cp "$E2E_TMP/last.png" "${E2E_SHOTS:-/tmp}/monkey_last.png" 2>/dev/null || true
[ "$colours" -ge 5 ] || fail "the last screenshot is blank ($colours colours)"

xdotool windowactivate --sync "$MAIN_WINDOW" key --clearmodifiers alt+F4
e2e_wait_exit "$GAME_PID" 20
[ "$EXIT_CODE" -eq 0 ] || fail "exit code $EXIT_CODE after closing: $(tail -n 30 "$E2E_TMP/game.log")"
! grep -qE 'Sanitizer|runtime error:' "$E2E_TMP/game.log" || fail "sanitizer report: $(grep -m5 -E 'Sanitizer|runtime error:' -A5 "$E2E_TMP/game.log")"
echo "monkey: passed"
