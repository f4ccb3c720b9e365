#!/usr/bin/env bash
# Sets everything up, then builds and runs every test four times: a normal build, an address/undefined-
# behaviour sanitizer build, a Release build with GCC and a sanitizer build with Debian's clang-14; then
# builds the .deb and checks it, and the Windows zip and installer (scripts/windows.sh, after the windows
# build), which it tests once under Wine. The real-window smoke tests run under Xvfb. Then the web build and its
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
  if ! ctest --preset "$preset" -j "$jobs"; then
    # A test that failed runs once more, alone: the real-window tests depend on the timing of their X
    # server and the machine's load. The first failure stays in the log; a second one fails the run.
    echo "== $preset: the failed tests once more =="
    ctest --preset "$preset" --rerun-failed --output-on-failure
  fi
done
echo "== deb package =="
scripts/deb.sh --check
echo "== Windows packages, tested under Wine =="
scripts/windows-deps.sh # once: a second run does nothing
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
scripts/windows.sh build/windows --check build/default
if command -v emcc >/dev/null && [ -x /usr/bin/chromium ]; then
  echo "== web build =="
  cmake --preset web >/dev/null
  cmake --build --preset web -j "$jobs"
  bash tests/web/run_web_tests.sh build/default build/web || [ $? -eq 77 ] # 77: a tool it needs is missing
fi
echo "== fuzz build, every target 10 s =="
KOR_FUZZ_JOBS="$jobs" "$root/scripts/fuzz.sh"
