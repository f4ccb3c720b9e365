#!/usr/bin/env bash
# Keeps the replay in the simulator: the window programs record sessions but never replay them, so none
# of them may hold a replay symbol (a function or table of platform/sim/replay.cpp, whose names all begin
# with "replay"). The simulator program given first must hold them, so that a stripped or renamed build
# fails here instead of passing unseen. Run by ctest (the test `replay_only_in_simulator`).
# Usage: check_replay_link.sh SIM-PROGRAM WINDOW-PROGRAM...
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 SIM-PROGRAM WINDOW-PROGRAM..." >&2
  exit 2
fi

# Defined symbols, demangled, whose name (in the anonymous namespace or not) begins with replay.
replaySymbols() {
  nm --defined-only -C "$1" | grep -E ' (\(anonymous namespace\)::)?replay[A-Z][A-Za-z]*' || true
}

status=0
if [ -z "$(replaySymbols "$1")" ]; then
  echo "$1: no replay symbol found in the simulator program (stripped, or the replay renamed?)"
  status=1
fi
shift
for program in "$@"; do
  found="$(replaySymbols "$program")"
  if [ -n "$found" ]; then
    echo "$program links the replay:"
    echo "$found" | sed 's/^/  /'
    status=1
  fi
done
exit "$status"
