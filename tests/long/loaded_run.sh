#!/usr/bin/env bash
# The check preset's tests, run RUNS times (default 5) while two busy loops keep both cores
# of a small machine loaded: a test that holds only on an idle machine fails here. Prints
# each run's failed tests and the count of runs that passed; exits non-zero unless all did.
# Further arguments go to ctest (e.g. -L e2e). Logs: build/check/loaded-run-N.log.
# Usage: tests/long/loaded_run.sh [RUNS] [CTEST_ARGS...]
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-5}
shift || true
[ -d build/check ] || { echo "no build/check: build the check preset first" >&2; exit 2; }

hogs=()
stop_hogs() { for pid in "${hogs[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap stop_hogs EXIT
for _ in 1 2; do
  yes >/dev/null &
  hogs+=($!)
done

passed=0
for ((run = 1; run <= runs; run++)); do
  log=build/check/loaded-run-$run.log
  if ctest --preset check "$@" >"$log" 2>&1; then
    passed=$((passed + 1))
    echo "run $run: passed, all $(grep -o "out of [0-9]*" "$log" | grep -o "[0-9]*") tests"
  else
    failed=$(awk '/The following tests FAILED/ { on = 1; next } on && / - / { print $3 }' "$log" | tr '\n' ' ')
    echo "run $run: failed: ${failed:-see $log}"
  fi
done
echo "loaded run: $passed of $runs runs passed"
[ "$passed" -eq "$runs" ]
