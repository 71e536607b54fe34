#!/usr/bin/env bash
# The short fuzz run of ./check on a fresh corpus in a temporary folder, removed afterwards
# unless a target found something.
# Usage: smoke.sh SECONDS FUZZ_BIN_DIR SOUNDS_DIR
set -euo pipefail
corpus=$(mktemp -d)
if bash "$(dirname "$0")/run.sh" "$@" "$corpus"; then
  rm -rf "$corpus"
else
  echo "corpus and findings kept in $corpus" >&2
  exit 1
fi
