#!/usr/bin/env bash
# Records a scripted session of START on the simulator. GAME_DIR is the game folder it plays in, laid out
# when it is not there yet: the build's demo data, with the simulator builds under the names the programs
# exec (START, KOR.EXE). Its CONFIG.DAT is removed first, so every session begins with the first run's
# questions. The simulator's key script is read from standard input; the arguments after RECORDING go to
# START. What the simulator shows on the way is not kept.
# Usage: record_session.sh BUILD_DIR GAME_DIR RECORDING [START's arguments...] <SCRIPT
set -euo pipefail
usage="usage: record_session.sh BUILD_DIR GAME_DIR RECORDING [ARGUMENTS...] <SCRIPT"
build="$(cd "${1:?$usage}" && pwd)"
game="${2:?$usage}"
recording="${3:?$usage}"
shift 3
case "$recording" in /*) ;; *) recording="$PWD/$recording" ;; esac
work="$(mktemp -d /tmp/kor-record-session-XXXXXX)"
trap 'rm -rf "$work"' EXIT

if [ ! -d "$game" ]; then
    mkdir -p "$game"
    cp "$build"/demo/*.DAT "$build"/demo/*.VGA "$build"/demo/*.LVL "$game/"
    ln -s "$build/START-sim" "$game/START"
    ln -s "$build/demo/KOR-sim.EXE" "$game/KOR.EXE"
fi
cat >"$work/script.txt"
rm -f "$game/CONFIG.DAT"
(cd "$game" && KOR_RECORD="$recording" KORSIM_SCRIPT="$work/script.txt" KORSIM_OUT="$work/out" ./START "$@" \
    >/dev/null)
