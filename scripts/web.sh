#!/usr/bin/env bash
# Builds the web page and serves it on http://127.0.0.1:8000/ (PORT=... for another port).
# The native default build comes first: the page's demo data and its CHECK.DAT are made by its kortool.
# With --no-serve it only builds.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
jobs="$(nproc)"
[ "$jobs" -gt 8 ] && jobs=8
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
cmake --preset web >/dev/null
cmake --build --preset web -j "$jobs"
[ "${1:-}" = "--no-serve" ] && exit 0
port="${PORT:-8000}"
echo "Serving build/web/site: open http://127.0.0.1:$port/ (Ctrl-C stops the server)"
exec python3 -m http.server --bind 127.0.0.1 --directory build/web/site "$port"
