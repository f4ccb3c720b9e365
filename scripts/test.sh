#!/usr/bin/env bash
# Sets everything up, then builds and runs the tests four times: a normal build, an address/undefined-
# behaviour sanitizer build, a Release build with GCC and a Debug build with Debian's clang-14 (the
# last two without the real-window tests and the shell tests of the installed programs, which the first
# two run); then
# the Windows build (MinGW-w64) with its unit, scenario and golden-frame tests under Wine; then builds the
# .deb and checks it, and the Windows zip and installer (scripts/windows.sh), which it tests once under
# Wine. The real-window smoke tests run under Xvfb. Then the web build and its
# tests in headless Chromium, where Debian's Emscripten and Chromium are installed. Last, the fuzz build:
# each libFuzzer target runs 10 s on its seeds (scripts/fuzz.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
cd "$root"
jobs="$(nproc)"
for preset in default asan release clang; do
  echo "== $preset build =="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  # The real-window tests (label "window") and the shell tests over the installed programs (label
  # "installed": the launcher's and the shared mod's) run in the plain and the sanitizer build; the
  # Release and clang builds run everything else, which keeps CI within an hour on two cores.
  skip=()
  case "$preset" in release | clang) skip=(-LE "window|installed") ;; esac
  ctest --preset "$preset" -j "$jobs" --output-on-failure "${skip[@]}"
done
echo "== windows build (MinGW-w64), its tests under wine64 =="
# The libraries are built once into build/windows/deps (a stamp); the suite runs in a Wine prefix of the
# build tree's own.
scripts/windows-deps.sh
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
# One Wine server for the whole suite: each test is a Wine process of its own, and a server left to end
# after each of them can be shutting down just as the next test's process starts. Wine's own services
# are started with it, away from the tests' output: started by a test, they would hold that test's
# output open until the server ends.
wine_server="$(command -v wineserver || echo /usr/lib/wine/wineserver64)"
export WINEPREFIX="$root/build/windows/wine"
"$wine_server" -p
WINEDEBUG=-all "$(command -v wine64 || echo /usr/lib/wine/wine64)" cmd /c exit </dev/null >/dev/null 2>&1 || true
ctest --preset windows -j "$jobs" --output-on-failure
"$wine_server" -k || true
unset WINEPREFIX
echo "== deb package =="
scripts/deb.sh --check
echo "== Windows packages, tested under Wine =="
scripts/windows.sh build/windows --check build/default
if command -v emcc >/dev/null && [ -x /usr/bin/chromium ]; then
  echo "== web build =="
  cmake --preset web >/dev/null
  cmake --build --preset web -j "$jobs"
  bash tests/web/run_web_tests.sh build/default build/web || [ $? -eq 77 ] # 77: a tool it needs is missing
fi
echo "== fuzz build, every target 10 s =="
KOR_FUZZ_JOBS="$jobs" "$root/scripts/fuzz.sh"
