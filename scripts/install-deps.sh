#!/usr/bin/env bash
# Installs the Debian packages the build, the demo and the tests need (with sudo when not root).
# With --play, only what building and running the programs needs (scripts/demo.sh).
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libx11-dev libpng-dev libcli11-dev
)
if [ "${1:-}" != "--play" ]; then
  packages+=(
    clang-format zlib1g-dev
    libavformat-dev libavcodec-dev libavutil-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth xdotool x11-utils x11-xserver-utils imagemagick openbox
    clang-14 lintian appstream desktop-file-utils man-db strace
    zip unzip git tzdata ffmpeg
    emscripten chromium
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
