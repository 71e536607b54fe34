#!/usr/bin/env bash
# Start-up with too little memory or too few threads: under Xvfb, the game started with a
# range of address-space limits (ulimit -v, KiB). Each start either shows the main window or
# ends with exit code 1 and a last line on stderr that says why; never a signal's death
# (abort, crash, core dump) and never a wait past the deadline.
# Usage: tests/long/startup_limits.sh [BUILD_DIR] [LIMITS...]  (build dir default build/check)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/check}
shift || true
limits=("$@")
[ ${#limits[@]} -gt 0 ] || limits=($(seq 100000 5000 200000))
KVARNBOL="$build/src/app/kvarnbol"
source "$root/tests/e2e/lib.sh"
e2e_start_x
deadline=40
failures=0
for limit in "${limits[@]}"; do
  log="$E2E_TMP/limit-$limit.log"
  (ulimit -c 0; ulimit -v "$limit"; exec env SDL_AUDIODRIVER=dummy "$KVARNBOL") >"$log" 2>&1 &
  pid=$!
  verdict=hang
  for _ in $(seq $((deadline * 4))); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid" && code=0 || code=$?
      last=$(tail -n 1 "$log")
      if [ "$code" -eq 1 ] && [[ "$last" == "kvarnbol: "* ]]; then
        verdict="ended: $last"
      elif [ "$code" -eq 127 ] && [[ "$last" == *"error while loading shared libraries"* ]]; then
        verdict="not loaded: ${last##*: }" # the loader's own line: too little to load at all
      else
        verdict="FAIL: exit code $code, last line: $last"
      fi
      break
    fi
    if xdotool search --onlyvisible --pid "$pid" --name '^Кварнбол$' >/dev/null 2>&1; then
      verdict="window shown"
      kill "$pid"; wait "$pid" 2>/dev/null || true
      break
    fi
    sleep 0.25
  done
  if [ "$verdict" = hang ]; then
    verdict="FAIL: neither a window nor an end within $deadline s"
    kill -KILL "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true
  fi
  printf '%7s KiB  %s\n' "$limit" "$verdict"
  [[ "$verdict" != FAIL* ]] || failures=$((failures + 1))
done
[ "$failures" -eq 0 ] || fail "$failures of ${#limits[@]} limits"
echo "startup_limits: passed"
