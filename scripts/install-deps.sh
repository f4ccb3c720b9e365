#!/usr/bin/env bash
# Installs the Debian packages the build, the demo and the tests need (with sudo when not root).
# With --play, only what building and running the programs needs (scripts/demo.sh); with --windows, only
# what the Windows build needs (scripts/windows-deps.sh).
set -euo pipefail
# The Windows build: the MinGW-w64 compilers, Wine's 64-bit loader for its tests, NSIS for its installer,
# dpkg-dev for `apt-get source` of the libraries it builds.
windows_packages=(
  cmake ninja-build make dpkg-dev libgtest-dev libcli11-dev
  gcc-mingw-w64-x86-64 g++-mingw-w64-x86-64 wine64 nsis
)
packages=(
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libx11-dev libwayland-dev libpng-dev libcli11-dev
)
if [ "${1:-}" = "--windows" ]; then
  packages=("${windows_packages[@]}")
elif [ "${1:-}" != "--play" ]; then
  packages+=(
    clang-format zlib1g-dev
    libavformat-dev libavcodec-dev libavutil-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth xdotool x11-utils x11-xserver-utils imagemagick openbox
    sway grim
    clang-14 lintian appstream desktop-file-utils man-db strace
    zip unzip git tzdata ffmpeg mtools
    emscripten chromium
    "${windows_packages[@]}"
  )
fi
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
