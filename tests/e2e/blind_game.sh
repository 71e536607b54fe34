#!/usr/bin/env bash
# A game played blind with Orca running: the scripted player reads only AT-SPI and
# presses only keys; Orca's speech, taken from its debug log, must hold the launch, each
# hit with the new score, the last ten seconds and the verdict with the final score.
# BLIND_GAMES games (1 unless given) on a clock BLIND_SPEED times as fast (1 unless
# given); with BLIND_WINS set, at least that many must be won. BLIND_KEEP names a folder
# to keep Orca's log, the player's and the game's in.
source "$(dirname "$0")/lib.sh"
games=${BLIND_GAMES:-1}
speed=${BLIND_SPEED:-1}
[ "$speed" = 1 ] || e2e_fast_clock "$speed"
e2e_start_x
e2e_start_a11y
e2e_start_orca
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export BLIND_READY=$E2E_TMP/orca-ready
/usr/bin/python3 "$(dirname "$0")/blind_player.py" "$games" "$(awk -v s="$speed" 'BEGIN { print 100 / s }')" \
  >"$E2E_TMP/player.log" 2>&1 &
player=$!
E2E_PIDS+=("$player")
e2e_launch
# Orca drops what the game says before it has taken in the window: no shot before it
# speaks the focus.
orca_on_game() { e2e_orca_speech | grep -qF "Влево"; }
e2e_until 60 orca_on_game || fail "Orca never spoke the game's focus"
touch "$BLIND_READY"
wait "$player" || fail "the player: $(cat "$E2E_TMP/player.log"); game: $(cat "$E2E_TMP/game.log")"
cat "$E2E_TMP/player.log"

# Orca speaks what is queued in its own time: its log holds the final words once it has.
final=$(sed -n 's/^game [0-9]*: //p' "$E2E_TMP/player.log" | tail -n 1)
said_final() { e2e_orca_speech | grep -qF -- "$final"; }
e2e_until 60 said_final || true
e2e_stop_orca
[ -z "${BLIND_KEEP:-}" ] || cp "$E2E_TMP/orca.log" "$E2E_TMP/player.log" "$E2E_TMP/game.log" "$BLIND_KEEP"
speech=$(e2e_orca_speech)
heard() { grep -qF -- "$1" <<<"$speech" || fail "Orca did not say \"$1\"; it said: $(tail -n 40 <<<"$speech")"; }
heard "Пуск"
heard "Осталось 10 секунд"
# Every hit the player was told of, each with its new score, and the final score with the
# verdict.
hits=$(sed -n 's/^  \(Попадание .*\)  \[.*/\1/p' "$E2E_TMP/player.log")
[ -n "$hits" ] || fail "the player heard of no hit"
while read -r hit; do heard "$hit"; done <<<"$hits"
heard "$final"
won=$(sed -n 's/^won \([0-9]*\) of.*/\1/p' "$E2E_TMP/player.log")
[ -z "${BLIND_WINS:-}" ] || [ "$won" -ge "$BLIND_WINS" ] || fail "won $won of $games games, wanted $BLIND_WINS"
echo "blind_game: passed (won $won of $games)"
