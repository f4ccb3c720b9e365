#!/usr/bin/env bash
# Builds the libraries the Windows programs link (SDL2, libpng, zlib) for x86_64-w64-mingw32 from Debian's
# own sources, fetched with `apt-get source`, and installs them into one prefix inside the build tree
# (build/windows/deps by default, or the folder given). A second run finds the stamp and does nothing.
# Installs the Windows build's Debian packages when they are missing (install-deps.sh --windows), and a
# deb-src entry of its own for the archive the machine's apt sources already use.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
deps="${1:-$root/build/windows/deps}"
mkdir -p "$deps"
deps="$(cd "$deps" && pwd)"
stamp="$deps/.built"
host=x86_64-w64-mingw32
# The sources this prefix is built from; a change here rebuilds it.
sources=(zlib libpng1.6 libsdl2)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "${sources[*]}" ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

"$root/scripts/install-deps.sh" --windows

# A deb-src entry for bookworm's main component, on the mirror the machine's own entries name (read from
# its apt sources, so no host is written here).
srcList=/etc/apt/sources.list.d/korvanthelm-windows-src.sources
needUpdate=0
if [ ! -f "$srcList" ]; then
  mirror="$(
    {
      cat /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '
        /^[[:space:]]*$/ { if (uris != "" && suites ~ /(^| )bookworm( |$)/) print uris; uris = ""; suites = "" }
        /^URIs:/ { uris = $2 }
        /^Suites:/ { $1 = ""; suites = $0 " " }
        END { if (uris != "" && suites ~ /(^| )bookworm( |$)/) print uris }' || true
      cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
        awk '$1 == "deb" && $0 ~ / bookworm / { for (i = 2; i <= NF; i++) if ($i ~ /:\/\//) { print $i; break } }' || true
    } | head -n 1
  )"
  if [ -z "$mirror" ]; then
    echo "windows-deps: no apt source for bookworm found in /etc/apt/sources.list*" >&2
    exit 1
  fi
  keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  {
    echo "Types: deb-src"
    echo "URIs: $mirror"
    echo "Suites: bookworm"
    echo "Components: main"
    if [ -f "$keyring" ]; then echo "Signed-By: $keyring"; fi
  } | $sudo tee "$srcList" >/dev/null
  needUpdate=1
fi
if [ "$needUpdate" -eq 1 ]; then
  $sudo apt-get update -qq
fi

cc="$(command -v $host-gcc-posix)"
cxx="$(command -v $host-g++-posix)"
jobs="${KOR_DEPS_JOBS:-4}"
src="$deps/src"
rm -rf "$src" "$deps/include" "$deps/lib" "$deps/bin" "$deps/share"
mkdir -p "$src"
cd "$src"
# A deb-src entry written by an earlier run may not be in apt's lists yet: update once and try again.
if ! apt-get source -qq "${sources[@]}" >/dev/null 2>&1; then
  $sudo apt-get update -qq
  apt-get source -qq "${sources[@]}" >/dev/null
fi

# The toolchain of the dependencies: the same compilers as the programs' toolchain file.
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
cmakeCommon=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX="$deps" -DCMAKE_PREFIX_PATH="$deps")

echo "== zlib for $host =="
# zlib's configure knows MinGW (libz.a, as every other build names it); the programs link it statically.
zlibDir="$(find "$src" -maxdepth 1 -type d -name 'zlib-*' | head -n 1)"
(cd "$zlibDir" && CHOST=$host CC="$cc" AR=$host-ar RANLIB=$host-ranlib ./configure --static \
  --prefix="$deps" >/dev/null && make -s -j "$jobs" libz.a >/dev/null && make -s install >/dev/null)

echo "== libpng for $host =="
pngDir="$(find "$src" -maxdepth 1 -type d -name 'libpng1.6-*' | head -n 1)"
cmake -S "$pngDir" -B "$src/build-png" "${cmakeCommon[@]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON \
  -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DZLIB_LIBRARY="$deps/lib/libz.a" \
  -DZLIB_INCLUDE_DIR="$deps/include" >/dev/null
cmake --build "$src/build-png" -j "$jobs" >/dev/null
cmake --install "$src/build-png" >/dev/null

echo "== SDL2 for $host =="
# SDL2 stays a DLL, as it ships with Windows games; its own copies of the C runtime pieces are linked in.
sdlDir="$(find "$src" -maxdepth 1 -type d -name 'libsdl2-*' | head -n 1)"
cmake -S "$sdlDir" -B "$src/build-sdl" "${cmakeCommon[@]}" -DSDL_SHARED=ON -DSDL_STATIC=OFF \
  -DSDL_TEST=OFF -DSDL_TESTS=OFF >/dev/null
cmake --build "$src/build-sdl" -j "$jobs" >/dev/null
cmake --install "$src/build-sdl" >/dev/null

# The sources and their build trees are not needed once installed.
rm -rf "$src"
echo "${sources[*]}" >"$stamp"
echo "windows-deps: SDL2, libpng and zlib for $host are in $deps"
