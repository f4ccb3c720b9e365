#!/usr/bin/env bash
# Takes the pictures of docs/real-window.md's scaling modes: the high-score screen of the demo in a
# 1000x560 window in each mode, grabbed from a private Xvfb with openbox.
# Usage: scripts/scaling_pictures.sh BUILD_DIR OUT_DIR
set -euo pipefail
build="$(cd "${1:?usage: scaling_pictures.sh BUILD_DIR OUT_DIR}" && pwd)"
mkdir -p "${2:?usage: scaling_pictures.sh BUILD_DIR OUT_DIR}"
out="$(cd "$2" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d /tmp/kor-scaling-XXXXXX)"
fail() { echo "scaling_pictures: $*" >&2; exit 1; }
# shellcheck source=../tests/smoke/private_xvfb.sh
source "$here/../tests/smoke/private_xvfb.sh"
wm_pid=""
trap '[ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null; cleanup_private_run' EXIT
start_private_xvfb
openbox --sm-disable >/dev/null 2>&1 &
wm_pid=$!
sleep 1
cp -r "$build/demo" "$work/game"
[ -e "$work/game/CONFIG.DAT" ] || "$build/tools/kortool/kortool" config new "$work/game/CONFIG.DAT" >/dev/null
mkdir -p "$XDG_CONFIG_HOME/korvanthelm"
for mode in aspect integer smooth; do
    printf 'scaling = %s\nwindow = 1000x560\n' "$mode" >"$XDG_CONFIG_HOME/korvanthelm/window.conf"
    (cd "$work/game" && exec env KOR_TRACE_ACTIVITY=1 "$build/demo/START" skip </dev/null >/dev/null \
        2>"$work/err") &
    start_pid=$!
    for _ in $(seq 100); do grep -q "main menu at" "$work/err" && break; sleep 0.1; done
    window="$(xdotool search --onlyvisible --name '^KORVANTHELM$' | head -n1)"
    xdotool windowfocus --sync "$window" key h
    for _ in $(seq 100); do grep -q "high scores at" "$work/err" && break; sleep 0.1; done
    sleep 1.5
    import -window "$window" "$out/scaling-$mode.png"
    kill -TERM "$start_pid"
    wait "$start_pid" || true
    start_pid=""
done
echo "scaling_pictures: written to $out"
