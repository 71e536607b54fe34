#!/usr/bin/env bash
# Reproducible packages: two clean clones of HEAD, in folders of different names and
# depths, each making the upstream tarball and building the source and binary packages
# from it (packaging/deb.sh) one after the other in different time zones, must give
# byte-identical tarballs and packages. Prints each file's SHA-256 from both builds.
# Usage: tests/long/reproducible.sh [WORK_DIR]  (default a temporary folder, removed after)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
commit=$(git -C "$root" rev-parse HEAD)
if [ $# -gt 0 ]; then
  work=$(realpath -m "$1")
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
fail() { echo "FAIL: $*" >&2; exit 1; }

# build <folder> <time zone>
build() {
  local dir=$1
  mkdir -p "$dir"
  git clone -q "$root" "$dir/kvarnbol"
  git -C "$dir/kvarnbol" checkout -q "$commit"
  echo "$(date -u +%T) building in $dir"
  (cd "$dir/kvarnbol" && TZ=$2 DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" \
    packaging/deb.sh "$dir/out") >"$dir/build.log" 2>&1 || { tail -n 40 "$dir/build.log"; fail "build in $dir"; }
}
build "$work/one" UTC
sleep 2
build "$work/two/a/longer/path" Pacific/Kiritimati

status=0 compared=0
# The .buildinfo and .changes name the build's folder and time: left out.
for first in "$work"/one/out/*.tar.xz "$work"/one/out/*.dsc "$work"/one/out/*.deb "$work"/one/out/*.ddeb; do
  [ -f "$first" ] && [ ! -L "$first" ] || continue
  name=$(basename "$first")
  second=$work/two/a/longer/path/out/$name
  [ -f "$second" ] || fail "the second build made no $name"
  sha256sum "$first" "$second"
  compared=$((compared + 1))
  if ! cmp -s "$first" "$second"; then
    echo "DIFFERENT: $name" >&2
    command -v diffoscope >/dev/null && diffoscope "$first" "$second" | head -n 60 >&2
    status=1
  fi
done
# The upstream and Debian tarballs, the .dsc, the package and its debug symbols.
[ "$compared" -ge 5 ] || fail "only $compared files to compare in $work/one/out"
[ "$status" -eq 0 ] || fail "the packages differ"
echo "reproducible: passed"
