#!/usr/bin/env bash
# The X server going away under START (the desktop session ending, the server killed) ends it in order,
# as a signal does: START on a private Xvfb with openbox is brought to the options screen with a setting
# changed and not yet saved, or to the name entry of a new high score with two letters typed, and the
# server is then killed (SIGKILL, and SIGTERM as a server's own shutdown). Each time START must end within
# seconds with status 0, keep the change or the name in CONFIG.DAT, print its closing lines on standard
# output, say on standard error that the connection was lost (never Xlib's own message, which comes with
# status 1) and leave no temporary file in the game folder.
# Usage: lost_display.sh BUILD_DIR [DEMO_DIR]   Exit status 0 pass, 1 fail, 77 skipped.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:?usage: lost_display.sh BUILD_DIR [DEMO_DIR]}" && pwd)"
demo="${2:-$build/demo}"

# shellcheck source=private_xvfb.sh
source "$here/private_xvfb.sh"
# shellcheck source=window_helpers.sh
source "$here/window_helpers.sh"
need_tools Xvfb xdotool openbox
find_start
kortool="$build/tools/kortool/kortool"
[ -x "$kortool" ] || skip "no kortool in $build"

work="$(mktemp -d /tmp/kor-lost-display-XXXXXX)"
trap cleanup_private_run EXIT

keys() {
    focus
    xdotool key --delay 80 "$@"
}

# Brings START to $1 (options or entry) on a fresh server, kills the server with signal $2 and checks the
# end.
lose_display_at() {
    local case=$1 signal=$2
    start_private_xvfb
    start_window_manager
    rm -rf "$work/game"
    cp -r "$demo" "$work/game"
    rm -f "$work/game/CONFIG.DAT"
    "$kortool" config new "$work/game/CONFIG.DAT" >/dev/null
    cp "$work/game/CONFIG.DAT" "$work/config.before"
    case $case in
    options)
        launch skip
        find_window
        wait_line "kor: main menu at"
        sleep 0.5
        keys c
        wait_activity options
        sleep 0.8
        keys 1 plus plus # the sound mode, changed and not yet saved
        ;;
    entry)
        launch "~SC=5000~3"
        find_window
        wait_line "kor: high-score entry at"
        sleep 1.2
        keys Z E
        ;;
    esac
    sleep 0.5
    kill "-$signal" "$xvfb_pid"
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
    kill "$wm_pid" 2>/dev/null || true
    wm_pid=""
    wait_end 5 "START ($case, server killed with SIG$signal) still runs 5 s after the X server went away"
    [ "$status" -eq 0 ] || fail "$case, SIG$signal: START ended with status $status, not 0 as for a signal"
    grep -q "^Type START SKIP to skip scrolling title screen.$" "$out" ||
        fail "$case, SIG$signal: no closing lines on standard output"
    grep -q "^kor: the connection to the X server is lost; ending in order$" "$err" ||
        fail "$case, SIG$signal: standard error does not say that the connection was lost"
    if grep -q "^X connection to" "$err"; then fail "$case, SIG$signal: Xlib ended the program"; fi
    local dump
    dump="$("$kortool" config dump "$work/game/CONFIG.DAT")" ||
        fail "$case, SIG$signal: CONFIG.DAT does not read back"
    case $case in
    options)
        grep -q "soundMode *2 " <<<"$dump" || fail "options, SIG$signal: the changed sound mode was lost"
        ;;
    entry)
        grep -q '^ *0 *5000 *level *3 *"ZE"$' <<<"$dump" ||
            fail "entry, SIG$signal: the name typed so far was not kept: $(grep -m1 ' 0 ' <<<"$dump")"
        ;;
    esac
    if ls -A "$work/game" | grep -q '^\.'; then fail "$case, SIG$signal: hidden files left in the game folder"; fi
    step "$case, server killed with SIG$signal: status 0, kept in CONFIG.DAT, closing lines on standard output"
}

for signal in KILL TERM; do
    lose_display_at options "$signal"
    lose_display_at entry "$signal"
done
step "PASS"
