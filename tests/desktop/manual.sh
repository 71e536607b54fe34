#!/usr/bin/env bash
# The manual page formats without a single warning, as man and lintian read it.
# Usage: manual.sh <kvarnbol.6>
set -euo pipefail
page=$1
warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "FAIL: $page: $warnings" >&2; exit 1; }
grep -q '^\.SH EXIT STATUS' "$page" || { echo "FAIL: $page has no exit status" >&2; exit 1; }
echo "manual: passed"
