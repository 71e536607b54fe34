#!/usr/bin/env bash
# The game's generated sound files: wave files that common tools accept, a MIDI file that
# parses, ends every note it starts and lasts 30 to 60 s, and the same bytes on every run.
# Needs SOUNDS (the folder beside the executable) and SOUNDGEN (the generator).
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }

for f in Fire5c.wav Hit6a.wav; do
  file -b "$SOUNDS/$f" | grep -q '^RIFF (little-endian) data, WAVE audio, Microsoft PCM' || fail "$f: $(file -b "$SOUNDS/$f")"
  [ "$(soxi -t "$SOUNDS/$f")" = wav ] || fail "$f is not a wave file to sox"
  soxi -e "$SOUNDS/$f" | grep -q 'Signed Integer PCM' || fail "$f is not PCM"
  awk -v d="$(soxi -D "$SOUNDS/$f")" 'BEGIN { exit !(d >= 0.3 && d <= 3) }' || fail "$f lasts $(soxi -D "$SOUNDS/$f") s"
  peak=$(sox "$SOUNDS/$f" -n stat 2>&1 | awk '/^Maximum amplitude/ { print $3 }')
  awk -v p="$peak" 'BEGIN { exit !(p > 0.3 && p < 0.99) }' || fail "$f peaks at $peak: silent or clipped"
done

mid="$SOUNDS/Passport.mid"
file -b "$mid" | grep -q '^Standard MIDI data (format 1)' || fail "Passport.mid: $(file -b "$mid")"
csv=$(midicsv "$mid") || fail "midicsv cannot parse Passport.mid"
awk -F', *' '
  $3 == "Header" { division = $6 }
  $3 == "Tempo" { tempi++; tempo = $4 }
  $3 == "Note_on_c" && $6 > 0 { key = $1 " " $4 " " $5; if (on[key]) { print "note on twice: " $0; bad = 1 } on[key] = 1; notes++ }
  ($3 == "Note_off_c" || ($3 == "Note_on_c" && $6 == 0)) { key = $1 " " $4 " " $5; if (!on[key]) { print "note off without on: " $0; bad = 1 } on[key] = 0 }
  $3 == "End_track" { if ($2 > end) end = $2 }
  END {
    for (k in on) if (on[k]) { print "never ended: " k; bad = 1 }
    seconds = end * tempo / division / 1e6
    if (tempi != 1 || seconds < 30 || seconds > 60) { print "lasts " seconds " s with " tempi " tempo events"; bad = 1 }
    if (notes < 100) { print "only " notes " notes"; bad = 1 }
    exit bad
  }' <<<"$csv" || fail "Passport.mid does not end its notes or has the wrong length"

again=$(mktemp -d)
trap 'rm -rf "$again"' EXIT
"$SOUNDGEN" "$again"
for f in Fire5c.wav Hit6a.wav Passport.mid; do
  cmp -s "$SOUNDS/$f" "$again/$f" || fail "$f differs between two runs of the generator"
done
echo "sound files: passed"
