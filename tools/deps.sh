#!/usr/bin/env bash
# Installs the Debian packages that are missing: "play" for building and playing,
# "check" for that plus the test tools. Safe to run again.
set -euo pipefail

play_packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-qpa-plugins qt6-wayland libgl-dev
  libx11-dev libxcb1-dev libdbus-1-dev libsdl2-dev libsdl2-mixer-dev libasound2-dev libfluidsynth-dev libsndfile1-dev libsoxr-dev libzstd-dev timgm6mb-soundfont
  fonts-freefont-ttf fonts-dejavu-core
)
check_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb openbox xdotool imagemagick x11-utils sox file midicsv
  desktop-file-utils appstream dpkg-dev debhelper devscripts autopkgtest clang libclang-rt-14-dev faketime
  time libxtst-dev lintian man-db python3 clang-format git gdb
  python3-pyatspi at-spi2-core dbus orca qt6-base-private-dev weston
  pipewire wireplumber pipewire-pulse pulseaudio-utils
)

wanted=("${play_packages[@]}")
[ "${1:-play}" = check ] && wanted+=("${check_packages[@]}")

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
