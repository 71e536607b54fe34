#!/usr/bin/env bash
# Without a usable display the game says so in one line and exits non-zero, no core dump;
# also when the display takes the connection and never answers.
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
err=$(mktemp)
xvfb=
trap 'rm -f "$err"; [ -z "$xvfb" ] || { kill -CONT "$xvfb"; kill "$xvfb"; } 2>/dev/null || true' EXIT
check() {
  local what=$1; shift
  local code=0
  env -u WAYLAND_DISPLAY "$@" timeout 60 "$KVARNBOL" 2>"$err" || code=$?
  [ "$code" -eq 1 ] || fail "$what: exit code $code, expected 1"
  [ "$(wc -l <"$err")" -eq 1 ] || fail "$what: expected one line, got: $(cat "$err")"
  grep -q 'no display' "$err" || fail "$what: unclear message: $(cat "$err")"
}
check "DISPLAY unset" -u DISPLAY -u QT_QPA_PLATFORM
check "no server on the display" -u QT_QPA_PLATFORM DISPLAY=:4242
check "bogus platform" QT_QPA_PLATFORM=bogus

# A server that is stopped: the kernel still accepts the connection, nothing answers.
source "$(dirname "$0")/../support/xvfb.sh"
xvfb_start /dev/null || fail "Xvfb did not start"
xvfb=$XVFB_PID
kill -STOP "$xvfb"
check "display not answering" -u QT_QPA_PLATFORM DISPLAY="$DISPLAY"
grep -q 'does not answer' "$err" || fail "the reason is not given: $(cat "$err")"
echo "no_display: passed"
