#!/usr/bin/env bash
# Reproducible packages: two clean clones of HEAD, in folders of different names and
# depths, built one after the other by dpkg-buildpackage in different time zones, must
# give byte-identical packages. Prints each package's SHA-256 from both builds.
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
    dpkg-buildpackage -us -uc -b) >"$dir/build.log" 2>&1 || { tail -n 40 "$dir/build.log"; fail "build in $dir"; }
}
build "$work/one" UTC
sleep 2
build "$work/two/a/longer/path" Pacific/Kiritimati

status=0
for first in "$work"/one/*.deb "$work"/one/*.ddeb; do
  [ -e "$first" ] || continue
  name=$(basename "$first")
  second=$work/two/a/longer/path/$name
  [ -f "$second" ] || fail "the second build made no $name"
  sha256sum "$first" "$second"
  if ! cmp -s "$first" "$second"; then
    echo "DIFFERENT: $name" >&2
    command -v diffoscope >/dev/null && diffoscope "$first" "$second" | head -n 60 >&2
    status=1
  fi
done
[ "$status" -eq 0 ] || fail "the packages differ"
echo "reproducible: passed"
