#!/usr/bin/env bash
# Sets everything up, then builds and runs every test twice: a normal build and an address/undefined-
# behaviour sanitizer build. The real-window smoke test runs under Xvfb. Then the web build and its tests in
# headless Chromium, where Debian's Emscripten and Chromium are installed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
cd "$root"
jobs="$(nproc)"
for preset in default asan; do
  echo "== $preset build =="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
if command -v emcc >/dev/null && [ -x /usr/bin/chromium ]; then
  echo "== web build =="
  cmake --preset web >/dev/null
  cmake --build --preset web -j "$jobs"
  bash tests/web/run_web_tests.sh build/default build/web || [ $? -eq 77 ] # 77: a tool it needs is missing
fi
