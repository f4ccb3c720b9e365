#!/usr/bin/env bash
# The real window side by side for the default presentation path and each forced renderer, interleaved
# (round 1: default, software, accelerated; round 2: ...), medians of the rounds and each path's ratio to
# the default. On a private Xvfb 1280x1024 without a window manager, START runs its whole title into the
# menu and waits there:
#   peak memory (VmHWM) and threads at the menu, the first visible frame after the launch (exec), CPU
#   (user+sys) for start-up and the whole title, frames presented a second during the title, idle CPU at
#   the menu;
# then bench/present_bench times one present at 960x720 (windowed) and in fullscreen at 1920x1080 and
# 3840x2160 (Xvfb screens of those sizes, with openbox so that fullscreen happens).
# Usage: window_bench.sh BUILD_DIR [ROUNDS] [IDLE_SECONDS]   (defaults 3 and 5; about 90 s a round)
set -euo pipefail

build="$(cd "${1:?usage: window_bench.sh BUILD_DIR [ROUNDS] [IDLE_SECONDS]}" && pwd)"
rounds="${2:-3}"
idle_seconds="${3:-5}"
demo="$build/demo"
start="$demo/START"
present="$build/bench/present_bench"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=../tests/smoke/private_xvfb.sh
source "$here/../tests/smoke/private_xvfb.sh"
# shellcheck source=../tests/smoke/window_helpers.sh
source "$here/../tests/smoke/window_helpers.sh"
need_tools Xvfb openbox xprop
[ -x "$start" ] && [ -x "$present" ] || skip "no START or present_bench"

work="$(mktemp -d /tmp/kor-window-bench-XXXXXX)"
# A run that cannot be measured ends with status 2.
fail() { echo "window_bench: $*" >&2; exit 2; }
trap cleanup_private_run EXIT
launch_env=(KOR_TRACE_FIRST_FRAME=1 KOR_TRACE_ACTIVITY=1 KOR_TRACE_PRESENTS=1)
start_private_xvfb
cp -r "$demo" "$work/game"
[ -e "$work/game/CONFIG.DAT" ] || "$build/tools/kortool/kortool" config new "$work/game/CONFIG.DAT" >/dev/null
settings="$XDG_CONFIG_HOME/korvanthelm/window.conf"
mkdir -p "$(dirname "$settings")"
paths=(default software accelerated)
use_path() { # writes the settings file for path $1 (fullscreen $2)
    local renderer=auto
    [ "$1" = default ] || renderer=$1
    printf 'renderer = %s\nfullscreen = %s\n' "$renderer" "${2:-off}" >"$settings"
}

trace() { sed -n "s/^kor: $1/\1/p" "$err" | head -n1; }

# One START from the launch through the title to the menu; appends "path metric value" lines to results.
title_run() {
    use_path "$1"
    local launched_ns pid
    launched_ns=$(date +%s%N)
    launch
    pid=$start_pid
    local menu_cpu=""
    for _ in $(seq 1500); do
        if grep -q "kor: main menu at" "$err"; then menu_cpu=$(cpu_ns "$pid"); break; fi
        kill -0 "$pid" 2>/dev/null || fail "START ended before the menu: $(cat "$err")"
        sleep 0.02
    done
    [ -n "$menu_cpu" ] || fail "START did not reach the menu"
    sleep 1
    local before after wall_before wall_after
    before=$(cpu_ns "$pid")
    wall_before=$(date +%s%N)
    sleep "$idle_seconds"
    after=$(cpu_ns "$pid")
    wall_after=$(date +%s%N)
    local peak threads
    peak=$(awk '/VmHWM/ { print $2 }' "/proc/$pid/status")
    threads=$(awk '/Threads/ { print $2 }' "/proc/$pid/status")
    kill -TERM "$pid"
    wait "$pid" || true
    start_pid=""
    local visible_wall scroll
    visible_wall=$(trace 'first visible frame on the wall clock at \([0-9]*\) us')
    # The scroll: the longest run of presents each within 20 ms of the one before.
    scroll=$(sed -n 's/^kor: frame [0-9]* presented at \([0-9]*\) us$/\1/p' "$err" | awk '
        { if (NR > 1 && $1 - last < 20000) { n++ } else { n = 0; first = $1 } last = $1
          if (n > best) { best = n; span = $1 - first } }
        END { print (span > 0 ? best / (span / 1e6) : 0) }')
    awk -v p="$1" -v peak="$peak" -v threads="$threads" -v launched="$launched_ns" -v visible="$visible_wall" \
        -v cpu="$menu_cpu" -v idle=$((after - before)) -v wall=$((wall_after - wall_before)) \
        -v scroll="$scroll" 'BEGIN {
        print p, "peak_mib", peak / 1024
        print p, "threads", threads
        print p, "first_visible_ms", visible / 1000 - launched / 1e6
        print p, "title_cpu_s", cpu / 1e9
        print p, "scroll_fps", scroll
        print p, "idle_cpu_percent", 100 * idle / wall
    }' >>"$work/results"
}

for round in $(seq "$rounds"); do
    for path in "${paths[@]}"; do
        title_run "$path"
        echo "window_bench: round $round, $path: title and menu measured" >&2
    done
done

# One present, windowed on this server and fullscreen on servers of the two sizes.
for round in $(seq "$rounds"); do
    for path in "${paths[@]}"; do
        use_path "$path" off
        "$present" 300 | awk -v p="$path" '{ print p, "present_960x720_us", $6 }' >>"$work/results"
    done
done
kill "$xvfb_pid" 2>/dev/null || true
for size in 1920x1080 3840x2160; do
    start_private_xvfb "$size"
    start_window_manager
    for round in $(seq "$rounds"); do
        for path in "${paths[@]}"; do
            use_path "$path" on
            "$present" 300 | awk -v p="$path" -v s="$size" '{ print p, "present_" s "_us", $6 }' >>"$work/results"
        done
    done
    kill "$wm_pid" "$xvfb_pid" 2>/dev/null || true
    xvfb_pid="" wm_pid=""
done

# Medians, side by side, with each path's ratio to the default.
awk -v order="${paths[*]}" -f "$here/side_by_side.awk" "$work/results"
