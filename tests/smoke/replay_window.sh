#!/usr/bin/env bash
# Record a real-window session and replay it on the simulator. On a private Xvfb server, with real X key
# events, START plays one session through the title (or not, with SKIP), the options with a redefinition
# of the controls, the high scores and a Start -> stand-in -> score -> name entry round trip, recording it
# with KOR_RECORD. The recording is then replayed with START-sim in a copy of the folder as it was before
# the session: the replay must report every frame and DAC upload identical, and leave the same CONFIG.DAT
# and the same exec arguments. Three sessions: with SKIP, without it (the title scroll), and a first run
# (no CONFIG.DAT: the self-test in the window). Finally the recording is replayed against a folder with
# one PALETTE.VGA entry changed and must name the first differing upload with snaps of both sides.
# Usage: replay_window.sh BUILD_DIR [DEMO_DIR]   (DEMO_DIR defaults to BUILD_DIR/demo)
# Exit status 0 pass, 1 fail, 77 skipped (a tool or a program is missing).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:?usage: replay_window.sh BUILD_DIR [DEMO_DIR]}" && pwd)"
demo="${2:-$build/demo}"

# shellcheck source=private_xvfb.sh
source "$here/private_xvfb.sh"
# shellcheck source=window_helpers.sh
source "$here/window_helpers.sh"
need_tools Xvfb xdotool
[ -d "$demo" ] || skip "no demo directory at $demo"
for program in "$demo/START" "$demo/KOR.EXE" "$build/START-sim" "$build/tools/standin/KOR-sim.EXE"; do
    [ -x "$program" ] || skip "no $program"
done
sim="$build/START-sim"
kortool="$build/tools/kortool/kortool"
[ -x "$kortool" ] || skip "no kortool"

work="$(mktemp -d /tmp/kor-replay-window-XXXXXX)"
trap cleanup_private_run EXIT
fail_logs=("*.out" "*.err")
fail_tail=40
wait_tenths=150

start_private_xvfb
step "Xvfb on $DISPLAY"

# Types keys into the window (the window of whichever program runs now).
keys() {
    local window
    for _ in $(seq 50); do
        window="$(newest_window)"
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || fail "no window to type into"
    xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window" 2>/dev/null || true
    for key in "$@"; do
        xdotool key --delay 120 "$key"
        sleep 0.15
    done
}

# One session: $1 name, $2 "skip" or "", $3 "first" for a first run (no CONFIG.DAT).
session() {
    local name="$1" skipArg="$2" first="$3"
    local game="$work/$name-game"
    cp -a "$demo" "$game"
    rm -f "$game/CONFIG.DAT"
    [ "$first" = first ] || "$kortool" config new "$game/CONFIG.DAT" >/dev/null
    cp -a "$game" "$work/$name-before"
    err="$work/$name.err"
    (cd "$game" && exec env KOR_RECORD="$work/$name.korrec" KOR_TRACE_ACTIVITY=1 ./START $skipArg </dev/null \
        >"$work/$name.out" 2>"$err") &
    start_pid=$!
    if [ "$first" = first ]; then
        wait_activity "self-test: press any key"
        keys space
        # The demo folder's check passes; should it not, the question to go on takes a y.
        sleep 1.5
        grep -q "kor: main menu at" "$err" || keys y
    fi
    if [ -z "$skipArg" ]; then
        wait_activity title
        sleep 1.5
        keys space
    fi
    wait_activity "main menu"
    keys c
    wait_activity options
    keys 3 3
    wait_activity "control redefinition"
    sleep 1.2
    for key in w z a d k l; do
        keys "$key"
        sleep 0.7
    done
    xdotool keydown Escape
    sleep 0.4
    xdotool keyup Escape
    sleep 0.4
    keys a
    sleep 0.3
    keys Escape
    wait_activity "main menu" 1
    keys h
    wait_activity "high scores"
    sleep 0.5
    keys Escape
    wait_activity "main menu" 2
    keys s
    wait_activity "target briefing"
    sleep 1.5
    keys space
    wait_activity "stand-in game"
    sleep 0.5
    keys e 1 2 3 4 Return 5 Return
    wait_activity "high-score entry"
    sleep 0.5
    keys A n n Return
    wait_activity "main menu"
    sleep 0.5
    keys q
    local status
    wait_end 10 "$name: START did not end"
    [ "$status" -eq 0 ] || fail "$name: START ended with status $status"
    [ -s "$work/$name.korrec" ] || fail "$name: no recording"
    # The session did what it was meant to: the six new keys (W Z A D K L) and Ann's score are saved.
    [ "$(od -An -tx1 -j22 -N12 "$game/CONFIG.DAT" | tr -d ' \n')" = 11002c001e00200025002600 ] ||
        fail "$name: the redefinition did not reach CONFIG.DAT"
    grep -q Ann "$game/CONFIG.DAT" || fail "$name: the name entry did not reach CONFIG.DAT"
    step "$name: recorded $(stat -c %s "$work/$name.korrec") bytes"

    # The replay, in the folder as it was before the session.
    local replay="$work/$name-replay"
    cp -a "$work/$name-before" "$replay"
    mkdir "$work/$name-out"
    status=0
    (cd "$replay" && KORSIM_REPLAY="$work/$name.korrec" KORSIM_OUT="$work/$name-out" "$sim" \
        >"$work/$name-replay.out" 2>"$work/$name-replay.err") || status=$?
    [ "$status" -eq 0 ] || fail "$name: the replay ended with status $status: $(cat "$work/$name-replay.err")"
    local verdict
    verdict="$(grep '^replay: identical' "$work/$name-replay.err" || true)"
    [ -n "$verdict" ] || fail "$name: the replay did not report identical: $(cat "$work/$name-replay.err")"
    cmp -s "$game/CONFIG.DAT" "$replay/CONFIG.DAT" || fail "$name: the replay left another CONFIG.DAT"
    printf './KOR.EXE\tKOR00000.LVL\n./START\t~SC=1234~5\n' >"$work/exec.expected"
    cmp -s "$work/exec.expected" "$work/$name-out/exec.txt" ||
        fail "$name: exec arguments $(cat "$work/$name-out/exec.txt")"
    step "$name: $verdict, same CONFIG.DAT and exec arguments"
}

session skip skip ""
session title "" ""
session first skip first

# The same recording against a folder with one palette entry changed.
changed="$work/changed"
cp -a "$work/skip-before" "$changed"
printf '\x3f' | dd of="$changed/PALETTE.VGA" bs=1 seek=30 conv=notrunc 2>/dev/null
mkdir "$work/changed-out"
status=0
(cd "$changed" && KORSIM_REPLAY="$work/skip.korrec" KORSIM_OUT="$work/changed-out" "$sim" \
    >/dev/null 2>"$work/changed.err") || status=$?
[ "$status" -eq 4 ] || fail "a changed palette: status $status, not 4"
grep -q "PALETTE.VGA differs" "$work/changed.err" || fail "a changed palette: the folder note is missing"
grep -q "replay: differs at .*DAC upload .*entry 10 is" "$work/changed.err" ||
    fail "a changed palette: no first differing upload: $(cat "$work/changed.err")"
[ -s "$work/changed-out/replay-recorded.png" ] && [ -s "$work/changed-out/replay-replayed.png" ] ||
    fail "a changed palette: the snaps of both sides are missing"
step "a changed palette entry: $(grep 'replay: differs' "$work/changed.err")"
step "PASS"
