#!/usr/bin/env bash
# Sets everything up and starts the front-end on the bundled demo data in a real window.
# Arguments are passed on to START (for example: scripts/demo.sh skip).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
cmake --preset default -S "$root" >/dev/null
cmake --build --preset default
cd "$root/build/default/demo"
exec ./START "$@"
