#!/usr/bin/env bash
# Builds the Debian source and binary packages as a release is packaged: the upstream
# tarball made from a tag (HEAD when none is given, so that a clone without tags builds
# too), unpacked, with this tree's debian/ in it; dpkg-buildpackage runs the tests that
# need no display and no sound device. Then lintian checks the packages.
# Usage: packaging/deb.sh [OUT_DIR [TAG]]  (default build/deb and HEAD; the packages land
# in OUT_DIR)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/build/deb}")
rev=${2:-HEAD}
rm -rf "$out"
mkdir -p "$out"
if ! git -C "$root" diff --quiet HEAD -- . ':!debian'; then
  echo "deb.sh: the package holds $rev; changes not committed stay out of it" >&2
fi
tarball=$("$root/packaging/tarball.sh" "$rev" "$out")
tar -C "$out" -xf "$tarball"
src=${tarball%.tar.xz}
cp -a "$root/debian" "$src/"
cd "$src"
export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:-parallel=$(nproc)}"
dpkg-buildpackage -us -uc
lintian --fail-on error,warning "$out"/kvarnbol_*.changes
