#!/usr/bin/env bash
# Long fuzz run: each target for SECONDS (default 1800) on a corpus kept between runs in
# build/sanitize/fuzz-long, seeded like the smoke run. Build the sanitize preset first
# (cmake --workflow --preset sanitize). Findings land in build/sanitize/fuzz-long/findings;
# each one becomes a row of the malformed-file matrix (tests/support/malformed_sounds.cpp).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build/sanitize
exec bash "$root/tests/fuzz/run.sh" "${1:-1800}" "$build/tests/fuzz" "$build/src/app" "$build/fuzz-long"
