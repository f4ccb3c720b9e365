#!/usr/bin/env bash
# Sets everything up, then builds and runs every test four times: a normal build, an address/undefined-
# behaviour sanitizer build, a Release build with GCC and a sanitizer build with Debian's clang-14; then
# builds the .deb and checks it. The real-window smoke tests run under Xvfb.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
cd "$root"
jobs="$(nproc)"
for preset in default asan release clang; do
  echo "== $preset build =="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
echo "== deb package =="
scripts/deb.sh --check
