#!/usr/bin/env bash
# The first visible frame of the real window, measured from the exec of START (bash's clock is read in
# the subshell that then execs it) to its first non-black present, for two builds side by side: runs of
# `START skip` alternate between them on one private Xvfb, and the medians and their ratio are printed.
# With one build, only its own figures. Each build's demo folder is copied, so their CONFIG.DAT and
# settings stay apart; Xlib's compose cache is warmed by a first run of each that is not counted.
# Usage: first_frame.sh BUILD_DIR [OTHER_BUILD_DIR] [ROUNDS]   (ROUNDS defaults to 9)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
builds=("$(cd "${1:?usage: first_frame.sh BUILD_DIR [OTHER_BUILD_DIR] [ROUNDS]}" && pwd)")
if [ -n "${2:-}" ]; then builds+=("$(cd "$2" && pwd)"); fi
rounds="${3:-9}"
# shellcheck source=../tests/smoke/private_xvfb.sh
source "$here/../tests/smoke/private_xvfb.sh"
# shellcheck source=../tests/smoke/window_helpers.sh
source "$here/../tests/smoke/window_helpers.sh"
need_tools Xvfb

work="$(mktemp -d /tmp/kor-first-frame-XXXXXX)"
trap cleanup_private_run EXIT
fail() {
    echo "first_frame: $*" >&2
    exit 2
}
start_private_xvfb
for i in "${!builds[@]}"; do
    build="${builds[$i]}"
    [ -x "$build/demo/START" ] || fail "no START in $build/demo"
    cp -r "$build/demo" "$work/game-$i"
    [ -e "$work/game-$i/CONFIG.DAT" ] ||
        "$build/tools/kortool/kortool" config new "$work/game-$i/CONFIG.DAT" >/dev/null
done

# One run of build $1: appends "index milliseconds" to the results unless $2 is "warm-up".
one_run() {
    local game="$work/game-$1" err="$work/run.err" launched visible
    (
        cd "$game"
        export KOR_TRACE_FIRST_FRAME=1
        echo "$EPOCHREALTIME" >"$work/launched"
        exec ./START skip </dev/null >/dev/null 2>"$err"
    ) &
    start_pid=$!
    for _ in $(seq 100); do
        grep -q "first visible frame on the wall clock" "$err" 2>/dev/null && break
        sleep 0.02
    done
    kill "$start_pid" 2>/dev/null || true
    wait "$start_pid" 2>/dev/null || true
    start_pid=""
    visible=$(sed -n 's/^kor: first visible frame on the wall clock at \([0-9]*\) us$/\1/p' "$err")
    [ -n "$visible" ] || fail "no visible frame from ${builds[$1]}: $(cat "$err")"
    launched=$(tr -d . <"$work/launched")
    [ "${2:-}" = warm-up ] || echo "$1 $(((visible - launched) / 10))" >>"$work/results"
}

for i in "${!builds[@]}"; do one_run "$i" warm-up; done
for _ in $(seq "$rounds"); do
    for i in "${!builds[@]}"; do
        sleep 0.3 # the server settles after the last client left
        one_run "$i"
    done
done

sort -k1,1n -k2,2n "$work/results" | awk -v names="${builds[*]}" '
{ values[$1] = values[$1] " " $2 / 100 }
END {
    count = split(names, name, " ")
    for (i = 0; i < count; ++i) {
        n = split(values[i], v, " ")
        median[i] = v[int((n + 1) / 2)]
        printf "%s: first visible frame %.1f ms after exec (median of %d; %.1f to %.1f)", name[i + 1], median[i], n, v[1], v[n]
        if (i > 0) printf ", x%.2f of the first", median[i] / median[0]
        printf "\n"
    }
}'
