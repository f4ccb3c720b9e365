#!/usr/bin/env bash
# Measures the real-window START on a private Xvfb server: the CPU it uses while it waits at the main menu,
# its peak memory, and how long after the launch its first frames were shown.
# Usage: idle_cpu.sh BUILD_DIR [DEMO_DIR] [SECONDS]   (DEMO_DIR defaults to BUILD_DIR/demo, SECONDS to 5)
# Exit status 1 when the idle CPU exceeds 1% of one core, 77 when a tool or the demo directory is missing.
set -euo pipefail

build="$(cd "${1:?usage: idle_cpu.sh BUILD_DIR [DEMO_DIR] [SECONDS]}" && pwd)"
demo="${2:-$build/demo}"
seconds="${3:-5}"
limit_percent=1

# shellcheck source=../tests/smoke/private_xvfb.sh
source "$(dirname "$0")/../tests/smoke/private_xvfb.sh"
# shellcheck source=../tests/smoke/window_helpers.sh
source "$(dirname "$0")/../tests/smoke/window_helpers.sh"
need_tools Xvfb xdotool
find_start
kortool="$build/tools/kortool/kortool"

work="$(mktemp -d /tmp/kor-idle-cpu-XXXXXX)"
trap cleanup_private_run EXIT
launch_env=(KOR_TRACE_FIRST_FRAME=1 KOR_TRACE_ACTIVITY=1)
# A run that cannot be measured ends with status 2 (1 is a measurement over the limit).
fail() {
    echo "idle_cpu: $*" >&2
    [ -s "${err:-}" ] && cat "$err" >&2
    exit 2
}

start_private_xvfb

cp -r "$demo" "$work/game"
if [ ! -e "$work/game/CONFIG.DAT" ]; then # straight to the menu, past the first-run dialogue
    [ -x "$kortool" ] || skip "no kortool to write CONFIG.DAT"
    "$kortool" config new "$work/game/CONFIG.DAT" >/dev/null
fi

# utime + stime in clock ticks, as a cross-check.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

launched_ns=$(date +%s%N)
launch skip
wait_activity "main menu"
window_ns=""
for _ in $(seq 100); do
    if xdotool search --onlyvisible --name '^KORVANTHELM$' >/dev/null 2>&1; then
        window_ns=$(date +%s%N)
        break
    fi
    sleep 0.05
done
sleep 1 # let the fade-in end: from here on the menu only waits for a key

ticks_before=$(cpu_ticks "$start_pid")
ns_before=$(cpu_ns "$start_pid")
wall_before=$(date +%s%N)
sleep "$seconds"
ticks_after=$(cpu_ticks "$start_pid")
ns_after=$(cpu_ns "$start_pid")
wall_after=$(date +%s%N)
peak_kb=$(awk '/VmHWM/ { print $2 }' "/proc/$start_pid/status")
threads=$(awk '/Threads/ { print $2 }' "/proc/$start_pid/status")

kill -TERM "$start_pid"
for _ in $(seq 50); do
    kill -0 "$start_pid" 2>/dev/null || break
    sleep 0.1
done
status=0
wait "$start_pid" || status=$?
start_pid=""

hz=$(getconf CLK_TCK)
trace_us() { sed -n "s/^kor: $1 presented at \([0-9]*\) us$/\1/p" "$err" | head -n1; }
first_us=$(trace_us "first frame")
visible_us=$(trace_us "first visible frame")
awk -v ns=$((ns_after - ns_before)) -v wall=$((wall_after - wall_before)) \
    -v ticks=$((ticks_after - ticks_before)) -v hz="$hz" -v peak="$peak_kb" -v threads="$threads" \
    -v first="${first_us:-0}" -v visible="${visible_us:-0}" -v launched="$launched_ns" \
    -v window="${window_ns:-0}" -v status="$status" -v limit="$limit_percent" '
BEGIN {
    percent = 100 * ns / wall
    printf "idle CPU at the main menu: %.3f%% of one core (%.1f ms in %.1f s; %d clock ticks)\n",
           percent, ns / 1e6, wall / 1e9, ticks
    printf "peak memory (VmHWM):       %.1f MiB, %d threads\n", peak / 1024, threads
    printf "first frame presented:     %.1f ms after start-up\n", first / 1000
    printf "first visible frame:       %.1f ms after start-up\n", visible / 1000
    if (window > 0) printf "window visible:            %.1f ms after the launch\n", (window - launched) / 1e6
    printf "SIGTERM at the menu:       exit status %d\n", status
    if (percent > limit) { printf "idle CPU above %d%%\n", limit; exit 1 }
}'
