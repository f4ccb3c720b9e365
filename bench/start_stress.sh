#!/usr/bin/env bash
# Starts the real START many times at once on one private Xvfb and counts the starts that did not get
# their window ("Graphics hardware not detected", the VGA question, or no first frame). Each start runs
# in its own copy of the demo game directory, waits for its first frame, then gets SIGTERM.
# Usage: start_stress.sh BUILD_DIR [STARTS] [PARALLEL] [DEMO_DIR]
#   FIRST_RUN=1: without CONFIG.DAT (the first run's self-test in the window, and its VGA check);
#   HOLD=SECONDS: each start keeps its window that long after its first frame.
# With more than about 120 starts at once an Xvfb reaches its 256-client limit (SDL takes two connections)
# and the later starts have to wait for slots.
set -euo pipefail
build="$(cd "${1:?usage: start_stress.sh BUILD_DIR [STARTS] [PARALLEL] [DEMO_DIR]}" && pwd)"
starts="${2:-200}"
parallel="${3:-24}"
demo="${4:-$build/demo}"
here="$(cd "$(dirname "$0")" && pwd)"
start="$demo/START"
[ -x "$start" ] || start="$build/START"
work="$(mktemp -d /tmp/kor-start-stress-XXXXXX)"
fail() { echo "start_stress: $*" >&2; exit 1; }
# shellcheck source=../tests/smoke/private_xvfb.sh
source "$here/../tests/smoke/private_xvfb.sh"
trap cleanup_private_run EXIT
start_private_xvfb
# Straight to the menu unless the first run (with its self-test and VGA check) is asked for.
cp -r "$demo" "$work/template"
if [ "${FIRST_RUN:-0}" = 0 ] && [ ! -e "$work/template/CONFIG.DAT" ]; then
    "$build/tools/kortool/kortool" config new "$work/template/CONFIG.DAT" >/dev/null
fi

one() {
    local n="$1" dir="$work/g$1"
    cp -r "$work/template" "$dir"
    (cd "$dir" && exec env KOR_TRACE_FIRST_FRAME=1 "$start" skip </dev/null >out 2>err) &
    local pid=$! ok=0
    # A start that asks the VGA question or reports no graphics has failed; on a first run the window
    # shows the self-test's text, so staying up for 2 s without either counts as a start.
    for step in $(seq 200); do
        if grep -q "detected\|kor: no" "$dir/out" "$dir/err" 2>/dev/null; then break; fi
        if grep -q "first frame presented" "$dir/err" 2>/dev/null; then ok=1; break; fi
        if [ "${FIRST_RUN:-0}" != 0 ] && [ "$step" -ge 40 ]; then ok=1; break; fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    sleep "${HOLD:-0}"
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    if [ "$ok" = 1 ]; then echo ok; else echo "FAIL $n: $(tr '\n' ' ' <"$dir/out") $(tr '\n' ' ' <"$dir/err")"; fi
    rm -rf "$dir"
}

results="$work/results"
: >"$results"
for ((i = 0; i < starts; i += parallel)); do
    pids=()
    for ((j = i; j < i + parallel && j < starts; ++j)); do
        one "$j" >>"$results" &
        pids+=($!)
    done
    wait "${pids[@]}"
done
failed=$(grep -c FAIL "$results" || true)
grep FAIL "$results" | head -5 || true
echo "start_stress: $starts starts, $parallel at once: $failed without a window"
