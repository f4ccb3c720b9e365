#!/usr/bin/env bash
# The present cost of each look (window.conf's look) against sharp on the software path, side by side:
# bench/present_bench times one present, from the frame buffer to the finished SDL_RenderPresent, in a
# 960x720 window and in fullscreen at 1920x1080 (openbox on Xvfb screens of those sizes), the looks
# interleaved round by round; and the idle CPU of START waiting at the main menu in each look (the 960x720
# window), which a look must not raise: it is drawn only when the picture changes. The medians of the
# rounds, with each look's ratio to sharp.
# Usage: looks_bench.sh BUILD_DIR [ROUNDS] [FRAMES] [IDLE_SECONDS]   (defaults 5, 300 and 3)
set -euo pipefail

build="$(cd "${1:?usage: looks_bench.sh BUILD_DIR [ROUNDS] [FRAMES]}" && pwd)"
rounds="${2:-5}"
frames="${3:-300}"
idle_seconds="${4:-3}"
present="$build/bench/present_bench"
demo="$build/demo"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=../tests/smoke/private_xvfb.sh
source "$here/../tests/smoke/private_xvfb.sh"
# shellcheck source=../tests/smoke/window_helpers.sh
source "$here/../tests/smoke/window_helpers.sh"
need_tools Xvfb openbox
[ -x "$present" ] || skip "no present_bench in $build"
find_start

work="$(mktemp -d /tmp/kor-looks-bench-XXXXXX)"
fail() { echo "looks_bench: $*" >&2; exit 2; }
trap cleanup_private_run EXIT
looks=(sharp scanlines crt)

# Times each look $rounds times on the server running now, fullscreen $2, under the name $1.
measure() {
    local settings="$XDG_CONFIG_HOME/korvanthelm/window.conf" round look
    mkdir -p "$(dirname "$settings")"
    for round in $(seq "$rounds"); do
        for look in "${looks[@]}"; do
            printf 'renderer = software\nfullscreen = %s\nlook = %s\n' "$2" "$look" >"$settings"
            "$present" "$frames" | awk -v l="$look" -v s="$1" '{ print l, s, $6 }' >>"$work/results"
        done
    done
}

# START through its title to the menu in look $1, then its CPU over $idle_seconds while it waits there.
idle_run() {
    printf 'renderer = software\nlook = %s\n' "$1" >"$XDG_CONFIG_HOME/korvanthelm/window.conf"
    launch skip
    wait_line "kor: main menu at"
    sleep 1
    local before after wall_before wall_after
    before=$(cpu_ns "$start_pid")
    wall_before=$(date +%s%N)
    sleep "$idle_seconds"
    after=$(cpu_ns "$start_pid")
    wall_after=$(date +%s%N)
    kill -TERM "$start_pid"
    wait "$start_pid" || true
    start_pid=""
    awk -v l="$1" -v idle=$((after - before)) -v wall=$((wall_after - wall_before)) \
        'BEGIN { print l, "idle_cpu_percent", 100 * idle / wall }' >>"$work/results"
}

start_private_xvfb
measure present_960x720_us off
cp -r "$demo" "$work/game"
[ -e "$work/game/CONFIG.DAT" ] || "$build/tools/kortool/kortool" config new "$work/game/CONFIG.DAT" >/dev/null
wait_tenths=600
for round in $(seq "$rounds"); do
    for look in "${looks[@]}"; do
        idle_run "$look"
    done
done
kill "$xvfb_pid" 2>/dev/null || true
start_private_xvfb 1920x1080
start_window_manager
measure present_1920x1080_us on
kill "$wm_pid" "$xvfb_pid" 2>/dev/null || true
xvfb_pid="" wm_pid=""

# Medians, side by side, with each look's ratio to sharp.
awk -v order="${looks[*]}" -f "$here/side_by_side.awk" "$work/results"
