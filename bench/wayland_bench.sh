#!/usr/bin/env bash
# The window on a Wayland session without X side by side with X: START skip, interleaved rounds of three
# paths, medians of the rounds:
#   wayland      a private headless sway (pixman), the default settings: the shared-memory path
#   wayland-gl   the same sway, renderer = accelerated: SDL's GL renderer (Mesa's llvmpipe without a GPU)
#   x11          a private Xvfb, the default settings: SDL's software renderer on the X window
# For each: peak memory (VmHWM) and threads once the menu shows, and the first visible frame after the
# launch (exec). Run it as an ordinary user (sway refuses root; Xlib keeps its compose cache for users
# other than root only), e.g. runuser -u bench -- bench/wayland_bench.sh build/default.
# Usage: wayland_bench.sh BUILD_DIR [ROUNDS]   (ROUNDS defaults to 5)
set -euo pipefail

build="$(cd "${1:?usage: wayland_bench.sh BUILD_DIR [ROUNDS]}" && pwd)"
rounds="${2:-5}"
demo="$build/demo"
start="$demo/START"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=../tests/smoke/private_xvfb.sh
source "$here/../tests/smoke/private_xvfb.sh"
# shellcheck source=../tests/smoke/window_helpers.sh
source "$here/../tests/smoke/window_helpers.sh"
# shellcheck source=../tests/smoke/private_sway.sh
source "$here/../tests/smoke/private_sway.sh"
need_tools Xvfb sway swaymsg
[ -x "$start" ] || skip "no START in $demo"
[ "$(id -u)" -ne 0 ] || skip "sway refuses to run as root: run this as an ordinary user"

work="$(mktemp -d /tmp/kor-wayland-bench-XXXXXX)"
# A run that cannot be measured ends with status 2.
fail() { echo "wayland_bench: $*" >&2; exit 2; }
cleanup() {
    cleanup_private_run
    if [ -n "$sway_pid" ]; then kill "$sway_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT
start_private_xvfb
x_display="$DISPLAY"
start_private_sway
cp -r "$demo" "$work/game"
[ -e "$work/game/CONFIG.DAT" ] || "$build/tools/kortool/kortool" config new "$work/game/CONFIG.DAT" >/dev/null
settings="$XDG_CONFIG_HOME/korvanthelm/window.conf"
mkdir -p "$(dirname "$settings")"
paths=(wayland wayland-gl x11)

# One START skip on path $1 until the menu shows; appends "path metric value" lines to the results.
menu_run() {
    local renderer=auto
    [ "$1" = wayland-gl ] && renderer=accelerated
    printf 'renderer = %s\n' "$renderer" >"$settings"
    if [ "$1" = x11 ]; then
        launch_env=(-u WAYLAND_DISPLAY DISPLAY="$x_display" KOR_TRACE_FIRST_FRAME=1 KOR_TRACE_ACTIVITY=1)
    else
        launch_env=(-u DISPLAY WAYLAND_DISPLAY="$WAYLAND_DISPLAY" KOR_TRACE_FIRST_FRAME=1 KOR_TRACE_ACTIVITY=1)
    fi
    local launched_ns
    launched_ns=$(date +%s%N)
    launch skip
    for _ in $(seq 500); do
        grep -q "kor: first visible frame on the wall clock" "$err" && grep -q "kor: main menu at" "$err" && break
        kill -0 "$start_pid" 2>/dev/null || fail "START ended before the menu on $1: $(cat "$err")"
        sleep 0.02
    done
    sleep 1 # the menu's fade-in
    local peak threads visible
    peak=$(awk '/VmHWM/ { print $2 }' "/proc/$start_pid/status")
    threads=$(awk '/Threads/ { print $2 }' "/proc/$start_pid/status")
    kill -TERM "$start_pid"
    wait "$start_pid" || true
    start_pid=""
    visible=$(sed -n 's/^kor: first visible frame on the wall clock at \([0-9]*\) us$/\1/p' "$err" | head -n1)
    [ -n "$visible" ] || fail "no visible frame on $1: $(cat "$err")"
    echo "$1 peak_mib $(awk -v k="$peak" 'BEGIN { print k / 1024 }')" >>"$work/results"
    echo "$1 threads $threads" >>"$work/results"
    echo "$1 first_visible_ms $(awk -v v="$visible" -v l="$launched_ns" 'BEGIN { print v / 1000 - l / 1e6 }')" \
        >>"$work/results"
}

for path in "${paths[@]}"; do menu_run "$path"; done # warm-up: the libraries in the page cache
: >"$work/results"
for round in $(seq "$rounds"); do
    for path in "${paths[@]}"; do
        menu_run "$path"
    done
    echo "wayland_bench: round $round measured" >&2
done

# Medians, side by side, with each path's ratio to the default.
awk -v order="${paths[*]}" -f "$here/side_by_side.awk" "$work/results"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
