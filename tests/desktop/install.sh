#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks the standard layout: the program, the
# desktop entry, the metainfo, the icon in the hicolor theme, valid as an AppStream tree,
# the manual page and the documentation.
# Usage: install.sh <build dir> <app id>
set -euo pipefail
build=$1 id=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
[ -x "$prefix/bin/kvarnbol" ] || fail "no bin/kvarnbol"
[ -f "$prefix/share/applications/$id.desktop" ] || fail "no desktop entry"
[ -f "$prefix/share/metainfo/$id.metainfo.xml" ] || fail "no metainfo"
for size in 16 22 24 32 48 64 128 256; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
  file "$icon" | grep -q "PNG image data, $size x $size" || fail "no ${size}x${size} icon"
done
for f in man/man6/kvarnbol.6.gz doc/kvarnbol/README.md; do
  [ -f "$prefix/share/$f" ] || fail "no share/$f"
done
grep -q "^Icon=$id$" "$prefix/share/applications/$id.desktop" || fail "the desktop entry names another icon"
appstreamcli validate-tree --no-net "$prefix"
echo "install: passed"
