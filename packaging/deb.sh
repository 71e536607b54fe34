#!/usr/bin/env bash
# Builds the Debian source and binary packages with dpkg-buildpackage from a copy of this
# tree, so the tree itself stays clean, then has lintian check both.
# Usage: packaging/deb.sh [OUT_DIR]  (default build/deb; the packages land there)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/build/deb}")
src=$out/kvarnbol
rm -rf "$out"
mkdir -p "$src"
tar -C "$root" --exclude-vcs --exclude=./build --exclude='./obj-*' -c . | tar -C "$src" -x
cd "$src"
# The tests ran before; a parallel build on every core.
export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:-nocheck parallel=$(nproc)}"
dpkg-buildpackage -us -uc
lintian --fail-on error,warning "$out"/kvarnbol_*.changes
