# Shared steps of the bench scripts: a private Xvfb, medians. Source it.
set -euo pipefail

BENCH_TMP=$(mktemp -d)
BENCH_PIDS=()
bench_cleanup() {
  for pid in "${BENCH_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$BENCH_TMP"
}
trap bench_cleanup EXIT

source "$(dirname "${BASH_SOURCE[0]}")/../tests/support/xvfb.sh"

# Starts Xvfb, without a window manager; exports DISPLAY.
bench_start_x() {
  xvfb_start "$BENCH_TMP/xvfb.log" || { echo "Xvfb did not start" >&2; exit 1; }
  BENCH_PIDS+=("$XVFB_PID")
}

# Median of the numbers on standard input, one a line.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
