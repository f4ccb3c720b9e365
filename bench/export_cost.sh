#!/usr/bin/env bash
# What exporting a recording costs: a session of about 60 s recorded on the simulator in a copy of the demo
# folder (the title scroll, the menu, the options, the high scores, a launch of the stand-in and the name
# entry back in START) and the title scroll alone (to the menu), exported by korexport on one core
# (taskset) to 960x720 WebM, MP4, an animated PNG and an animated GIF (the title also at 320x200).
# Reports the CPU seconds (user and system) per second of video (the least of three runs), how much
# faster than real time that is, and the file sizes.
# Usage: export_cost.sh BUILD_DIR [CORE]   (CORE, the processor to run on, defaults to the last one)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

build="$(cd "${1:?usage: export_cost.sh BUILD_DIR [CORE]}" && pwd)"
core="${2:-$(($(nproc) - 1))}"
korexport="$build/tools/export/korexport"
[ -x "$korexport" ] || { echo "export_cost: no $korexport (FFmpeg's development libraries missing?)" >&2; exit 77; }
work="$(mktemp -d /tmp/kor-export-cost-XXXXXX)"
trap 'rm -rf "$work"' EXIT

# Both sessions play in one game folder, each from the first run (scripts/record_session.sh).
record() { # $1 recording, $2 script
    printf '%b' "$2" | "$root/scripts/record_session.sh" "$build" "$work/game" "$1"
}
# About 60 s: the whole title (21.6 s), then the menu's screens at a player's pace.
record "$work/session.korrec" 'at 1000\nkey Space\nat 1500\nkey y\nat 24000\nkey c\nwait 2500\nkey 2\n'\
'wait 1500\nkey Esc\nwait 2000\nkey h\nwait 4000\nkey Esc\nwait 2000\nkey i\nwait 3000\nkey Space\n'\
'wait 3000\nkey Esc\nwait 2000\nkey s\nwait 3000\nkey Space\nwait 4000\nkey e\ntype "4321\\n"\n'\
'type "3\\n"\nwait 2000\ntype "Bench\\n"\nwait 4000\nkey q\n'
# The title alone: from the start to the menu, then quit.
record "$work/title.korrec" 'at 1000\nkey Space\nat 1500\nkey y\nat 23500\nkey q\n'

# Each export runs three times and the run of least CPU time counts: on a shared machine the others' work
# only ever adds to an export's time (caches, memory, the core's other thread).
measure() { # $1 recording, $2 output, then korexport's options
    local cpu="" run recording="$1" output="$2"
    shift 2
    for run in 1 2 3; do
        /usr/bin/time -o "$work/time.txt" -f '%U %S' taskset -c "$core" "$korexport" "$recording" \
            -o "$output" "$@" >"$work/summary.txt"
        cpu="$(awk -v best="$cpu" '{ t = $1 + $2; if (best == "" || t < best + 0) best = t } END { print best }' \
            "$work/time.txt")"
    done
    local seconds
    seconds="$(sed -n 's/.* frames, \([0-9.]*\) s, .*/\1/p' "$work/summary.txt")"
    awk -v cpu="$cpu" -v seconds="$seconds" -v size="$(stat -c %s "$output")" -v name="$(basename "$output")" \
        -v frames="$(sed -n 's/.*: \([0-9]*\) frames,.*/\1/p' "$work/summary.txt")" 'BEGIN {
        used = cpu + 0
        printf "%-14s %6.1f s %5d frames  %7.2f MB  %6.2f s CPU  %6.3f s CPU per s  %6.1fx real time\n",
            name, seconds, frames, size / 1048576, used, used / seconds, seconds / used }'
}
echo "korexport on core $core ($(nproc) cores), 960x720 but title-320:"
measure "$work/session.korrec" "$work/session.webm"
measure "$work/session.korrec" "$work/session.apng"
measure "$work/session.korrec" "$work/session.gif"
measure "$work/session.korrec" "$work/session.mp4"
measure "$work/title.korrec" "$work/title.webm"
measure "$work/title.korrec" "$work/title.apng"
measure "$work/title.korrec" "$work/title-320.apng" --size 320x200
measure "$work/title.korrec" "$work/title.gif"
measure "$work/title.korrec" "$work/title-320.gif" --size 320x200
echo "recordings: session $(stat -c %s "$work/session.korrec") bytes, title $(stat -c %s "$work/title.korrec") bytes"
