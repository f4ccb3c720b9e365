#!/usr/bin/env bash
# Makes the example clip of the documentation, docs/clips/session.apng, from the recording beside it,
# docs/clips/session.korrec, with korexport. With --record it first records that session afresh on the
# simulator in a copy of the demo folder (scripts/record_session.sh): the first run's check of the folder,
# the menu, a Practice launch of the stand-in game, which sends a score back, the name entry in START and
# the closing lines. Give the build folder (build/default). The clip is at the screen's own size, 320x200:
# the smallest file, shown at 4:3 by the page that shows it.
# Usage: example_clip.sh [--record] [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
record=no
if [ "${1:-}" = "--record" ]; then
    record=yes
    shift
fi
build="$(cd "${1:-$root/build/default}" && pwd)"
clips="$root/docs/clips"

if [ "$record" = yes ]; then
    work="$(mktemp -d /tmp/kor-example-clip-XXXXXX)"
    trap 'rm -rf "$work"' EXIT
    printf '%b' 'at 700\nkey Space\nat 1400\nkey y\nat 2300\nkey p\nat 2800\ntype "0\\n"\nat 3800\nkey e\n'\
'type "2600\\n"\ntype "1\\n"\nat 5000\ntype "Ann\\n"\nat 6000\nkey q\n' |
        "$root/scripts/record_session.sh" "$build" "$work/game" "$clips/session.korrec" skip
fi
"$build/tools/export/korexport" "$clips/session.korrec" -o "$clips/session.apng" --size 320x200
