#!/usr/bin/env bash
# Without a usable display the game says so in one line and exits non-zero, no core dump.
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
err=$(mktemp)
trap 'rm -f "$err"' EXIT
check() {
  local what=$1; shift
  local code=0
  env -u WAYLAND_DISPLAY "$@" timeout 20 "$KVARNBOL" 2>"$err" || code=$?
  [ "$code" -eq 1 ] || fail "$what: exit code $code, expected 1"
  [ "$(wc -l <"$err")" -eq 1 ] || fail "$what: expected one line, got: $(cat "$err")"
  grep -q 'no display' "$err" || fail "$what: unclear message: $(cat "$err")"
}
check "DISPLAY unset" -u DISPLAY -u QT_QPA_PLATFORM
check "display not answering" -u QT_QPA_PLATFORM DISPLAY=:4242
check "bogus platform" QT_QPA_PLATFORM=bogus
echo "no_display: passed"
