#!/usr/bin/env bash
# Runs each fuzz target for SECONDS on its corpus in CORPUS_DIR, seeded with the
# malformed-file matrix and the game's own sound files; a crash, a hang or a broken promise
# of a target leaves its input in CORPUS_DIR/findings and fails the run.
# Usage: run.sh SECONDS FUZZ_BIN_DIR SOUNDS_DIR CORPUS_DIR
set -euo pipefail
seconds=$1 bin=$2 sounds=$3 corpus=$4
# The targets' scratch folders go to a private TMPDIR, removed when the run ends.
TMPDIR=$(mktemp -d)
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT
mkdir -p "$corpus/findings"
"$bin/fuzz_seeds" "$corpus/seeds"
mkdir -p "$corpus/checks" "$corpus/wave" "$corpus/midi"
cp -n "$corpus"/seeds/wave/* "$sounds"/*.wav "$corpus/wave/"
cp -n "$corpus"/seeds/midi/* "$sounds/Passport.mid" "$corpus/midi/"
cp -n "$corpus"/wave/* "$corpus"/midi/* "$corpus/checks/"

# Library leaks at exit are not ours to find here; the targets' own memory is bounded by
# -rss_limit_mb and each input's by -malloc_limit_mb.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The three targets run side by side.
fuzz() {
  local dir=$1 target=$2 log="$corpus/$2.log"
  if "$bin/$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -malloc_limit_mb=512 \
      -max_len=262144 -print_final_stats=1 -artifact_prefix="$corpus/findings/$target-" \
      "$corpus/$dir" >"$log" 2>&1; then
    echo "$target: $(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}') executions in ${seconds} s, corpus $(ls "$corpus/$dir" | wc -l) files, no finding"
  else
    echo "$target: FINDING, see $log and $corpus/findings" >&2
    grep -E 'ERROR|SUMMARY|runtime error|abort|did not|accept|reached' "$log" | head -20 >&2 || true
    return 1
  fi
}
pids=()
for pair in checks:fuzz_sound_checks wave:fuzz_wave_load midi:fuzz_midi_load; do
  fuzz "${pair%%:*}" "${pair#*:}" &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
exit $status
