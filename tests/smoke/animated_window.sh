#!/usr/bin/env bash
# The pictures of animated screens, as the real window showed them, against the playback of their
# recording. On a private Xvfb server START runs as from a desktop launcher (its own session, standard input
# from /dev/null), recorded, driven by real X keys; while each animation runs the window is grabbed again
# and again, each grab timed on the wall clock. The recording is then exported as PNG frames (korexport)
# and every grab must equal one of the pictures the playback has on show at the grab's time, give or take
# two display frames; each animation must have been caught in at least two of its states. The screens:
#   first   a first run: the self-test's text screen with its blinking cursor, the title's scroll, the
#           main menu's fade-out and the high scores' fade-in; quit with Q, its clip must end with the window's last
#           picture (the closing lines went to standard output, not to the window);
#   score   a start with a score: the name entry's blinking cursor, then the target briefing's blink,
#           ended by SIGTERM.
# Usage: animated_window.sh BUILD_DIR [DEMO_DIR]   (DEMO_DIR defaults to BUILD_DIR/demo)
# Exit status 0 pass, 1 fail, 77 skipped (a tool or a program is missing).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:?usage: animated_window.sh BUILD_DIR [DEMO_DIR]}" && pwd)"
demo="${2:-$build/demo}"

# shellcheck source=private_xvfb.sh
source "$here/private_xvfb.sh"
# shellcheck source=window_helpers.sh
source "$here/window_helpers.sh"
need_tools Xvfb xdotool import convert python3 setsid
find_start
kortool="$build/tools/kortool/kortool"
korexport="$build/tools/export/korexport"
[ -x "$kortool" ] || skip "no kortool"
[ -x "$korexport" ] || skip "no korexport (built where FFmpeg's libraries are found)"

work="$(mktemp -d /tmp/kor-animated-window-XXXXXX)"
trap cleanup_private_run EXIT
fail_logs=("*.err")
fail_tail=40
wait_tenths=200

start_private_xvfb 1700x1300
mkdir -p "$XDG_CONFIG_HOME/korvanthelm"
# The player draws 1600x1200 with whole blocks of 5x6 for each pixel of the graphics screen: the window
# draws the same.
printf "window = 1600x1200\n" >"$XDG_CONFIG_HOME/korvanthelm/window.conf"
step "Xvfb on $DISPLAY"

# Starts a recorded session $1 in a fresh copy of the demo folder with the arguments that follow: in a
# session of its own, no terminal anywhere, as a desktop launcher starts it. $2 "first" leaves CONFIG.DAT
# out (a first run).
begin_session() {
    name="$1" first="$2"
    shift 2
    game="$work/$name-game"
    cp -a "$demo" "$game"
    rm -f "$game/CONFIG.DAT"
    [ "$first" = first ] || "$kortool" config new "$game/CONFIG.DAT" >/dev/null
    err="$work/$name.err"
    (cd "$game" && exec setsid env KOR_RECORD="$work/$name.korrec" KOR_TRACE_ACTIVITY=1 \
        KOR_TRACE_FIRST_FRAME=1 "$start" "$@" </dev/null >"$work/$name.out" 2>"$err") &
    start_pid=$!
}

# Grabs the program's window for $2 seconds under the label $1.
grab_for() {
    find_window
    python3 "$here/shown_pictures.py" grab "$window" "$(geometry | tr ' ' x)" "$work/$name-grabs" "$1" "$2"
}
# The same while the script goes on (to press the key that starts the animation), for at most $2 seconds
# and once grabs_settle was called only until the window stops changing.
grab_meanwhile() {
    find_window
    rm -f "$work/settled" "$work/settled.grabbing"
    python3 "$here/shown_pictures.py" grab "$window" "$(geometry | tr ' ' x)" "$work/$name-grabs" "$1" "$2" \
        "$work/settled" &
    grabber=$!
    for _ in $(seq 100); do
        [ -e "$work/settled.grabbing" ] && return 0
        kill -0 "$grabber" 2>/dev/null || break
        sleep 0.1
    done
    fail "$name: the grabs did not begin"
}
grabs_settle() {
    touch "$work/settled"
    wait "$grabber" || fail "$name: the window could not be grabbed"
}

# Waits for the session to end with status $1, exports its recording as frames at the window's size and
# holds the grabs against them.
end_session() {
    local expected="$1"
    wait_end 15 "$name: START did not end"
    [ "$status" -eq "$expected" ] || fail "$name: START ended with status $status, not $expected"
    [ -s "$work/$name.korrec" ] || fail "$name: no recording"
    "$korexport" "$work/$name.korrec" -o "$work/$name-frames/" --size 1600x1200 >/dev/null ||
        fail "$name: korexport did not export the recording"
    # The program's clock against the wall clock at one moment, and the clock its run started at.
    local clockUs wallUs startUs
    clockUs="$(sed -n 's/^kor: first visible frame presented at \([0-9]*\) us$/\1/p' "$err" | head -n1)"
    wallUs="$(sed -n 's/^kor: first visible frame on the wall clock at \([0-9]*\) us$/\1/p' "$err" | head -n1)"
    startUs="$("$kortool" replay show "$work/$name.korrec" | sed -n 's/^.*run "START".*, clock \([0-9]*\) us,.*$/\1/p' |
        head -n1)"
    [ -n "$clockUs" ] && [ -n "$wallUs" ] && [ -n "$startUs" ] || fail "$name: no clock to time the grabs by"
    python3 "$here/shown_pictures.py" check "$work/$name-grabs" "$work/$name-frames" "$wallUs" "$clockUs" \
        "$startUs" >"$work/$name.check" 2>"$work/$name.check.err" ||
        fail "$name: the window showed what the playback does not: $(cat "$work/$name.check" "$work/$name.check.err")"
    step "$name: $(paste -sd ';' "$work/$name.check")"
}

# Presses keys $@ in the program's window.
keys() {
    find_window
    focus
    xdotool key --delay 80 "$@"
}

# ---- A first run: the self-test's text cursor, the title's scroll, the menu's fade-in ------------------
begin_session first first
wait_activity "self-test: press any key"
grab_for text-cursor 1.5
keys space
wait_activity title
# The title's picture fades in, stays for 4 s, then scrolls for 1.4 s.
grab_for title-scroll 9
keys space
wait_activity "main menu"
# The menu fades out, the high scores fade in.
grab_meanwhile fades 10
keys h
wait_activity "high scores"
grabs_settle
keys Escape
wait_activity "main menu" 1
keys q
end_session 0
# Started from the desktop, the window closed at Q and the closing lines went to standard output, which no
# one sees: the clip ends with the window's last picture.
last="$(awk '!/^#/ { name = $1 } END { print name }' "$work/first-frames/frames.txt")"
[ "$(python3 "$here/shown_pictures.py" kind "$work/first-frames/$last")" = graphics ] ||
    fail "first: the clip ends with a text picture ($last), which the window never showed"
step "first: the clip ends with the window's last picture"

# ---- A start with a score: the name entry's cursor, the briefing's blinking target ---------------------
begin_session score "" "~SC=1234~5"
wait_activity "high-score entry"
grab_for name-cursor 2
keys A n n Return
wait_activity "main menu"
keys s
wait_activity "target briefing"
grab_for briefing-blink 2.5
kill -TERM "$start_pid"
end_session 0
step "PASS"
