#!/usr/bin/env bash
# Makes the upstream tarball kvarnbol-VERSION.tar.xz from a tag, or from HEAD when none is
# given, and beside it kvarnbol_VERSION.orig.tar.xz, the link dpkg-source looks for. git
# archive lists the files in the tree's order and stamps each with the commit's time, owner
# root and fixed modes; debian/ stays out (.gitattributes); xz on one thread packs the same
# way everywhere. The same commit gives the same bytes.
# Usage: packaging/tarball.sh [TAG [OUT_DIR]]  (default HEAD and build; prints the tarball)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rev=${1:-HEAD}
out=$(realpath -m "${2:-$root/build}")
fail() { echo "tarball: $*" >&2; exit 1; }

git -C "$root" rev-parse -q --verify "$rev^{commit}" >/dev/null || fail "no commit $rev in $root"
version=$(git -C "$root" show "$rev:CMakeLists.txt" |
  sed -n 's/^project(kvarnbol VERSION \([0-9][0-9.]*\).*/\1/p')
[ -n "$version" ] || fail "no project version in $rev:CMakeLists.txt"
# A release tag names the version it holds.
if git -C "$root" rev-parse -q --verify "refs/tags/$rev" >/dev/null && [ "$rev" != "v$version" ]; then
  fail "tag $rev holds version $version: a release is tagged v$version"
fi

mkdir -p "$out"
tarball=$out/kvarnbol-$version.tar.xz
git -C "$root" -c tar.umask=0022 archive --format=tar --prefix="kvarnbol-$version/" "$rev" |
  xz -T1 -6 -c >"$tarball.part"
mv "$tarball.part" "$tarball"
ln -sfn "kvarnbol-$version.tar.xz" "$out/kvarnbol_$version.orig.tar.xz"
echo "$tarball"
