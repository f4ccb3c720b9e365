#!/usr/bin/env bash
# Sets up what building and running the programs needs and starts the front-end on the bundled demo data
# in a real window. Only the programs and the demo data are built; scripts/test.sh builds the rest.
# Arguments are passed on to START (for example: scripts/demo.sh skip).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" --play
cmake --preset default -S "$root" -DKOR_BUILD_TESTS=OFF -DKOR_BUILD_BENCH=OFF >/dev/null
cmake --build --preset default --target demo_check
cd "$root/build/default/demo"
exec ./START "$@"
