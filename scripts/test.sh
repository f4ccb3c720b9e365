#!/usr/bin/env bash
# Sets everything up, then builds and runs every test twice: a normal build and an address/undefined-
# behaviour sanitizer build. The real-window smoke test runs under Xvfb. Last, the fuzz build: each
# libFuzzer target runs 10 s on its seeds (scripts/fuzz.sh).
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
echo "== fuzz build, every target 10 s =="
KOR_FUZZ_JOBS="$jobs" "$root/scripts/fuzz.sh"
