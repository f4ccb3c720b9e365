#!/usr/bin/env bash
# What recording a session costs in the real window: bench/idle_cpu.sh side by side without and with
# KOR_RECORD, alternating, ROUNDS times each, then the medians of the idle CPU at the main menu and of
# the time to the first frames, and the size of the recording.
# Usage: record_cost.sh BUILD_DIR [ROUNDS] [SECONDS]   (ROUNDS defaults to 3, SECONDS to 5)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:?usage: record_cost.sh BUILD_DIR [ROUNDS] [SECONDS]}" && pwd)"
rounds="${2:-3}"
seconds="${3:-5}"
work="$(mktemp -d /tmp/kor-record-cost-XXXXXX)"
trap 'rm -rf "$work"' EXIT

measure() { # $1 label, then the environment to add
    local label="$1" out
    shift
    status=0
    out="$(env "$@" bash "$here/idle_cpu.sh" "$build" "" "$seconds" 2>&1)" || status=$?
    [ "$status" -eq 77 ] && { echo "$out"; exit 77; }
    echo "$out" | sed -n 's/^idle CPU at the main menu: \([0-9.]*\)%.*/\1/p' >>"$work/$label.cpu"
    echo "$out" | sed -n 's/^first frame presented: *\([0-9.]*\) ms.*/\1/p' >>"$work/$label.first"
    echo "$out" | sed -n 's/^first visible frame: *\([0-9.]*\) ms.*/\1/p' >>"$work/$label.visible"
}
for round in $(seq "$rounds"); do
    measure off KOR_RECORD=
    measure on KOR_RECORD="$work/session-$round.korrec"
done
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
printf '%-24s %12s %12s\n' "" "recording off" "recording on"
printf '%-24s %11s%% %11s%%\n' "idle CPU at the menu" "$(median "$work/off.cpu")" "$(median "$work/on.cpu")"
printf '%-24s %9s ms %9s ms\n' "first frame" "$(median "$work/off.first")" "$(median "$work/on.first")"
printf '%-24s %9s ms %9s ms\n' "first visible frame" "$(median "$work/off.visible")" "$(median "$work/on.visible")"
printf 'recording of one run (start-up, %s s at the menu, SIGTERM): %s bytes\n' "$seconds" \
    "$(stat -c %s "$work/session-1.korrec")"
