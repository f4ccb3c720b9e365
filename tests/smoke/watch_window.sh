#!/usr/bin/env bash
# Watching a recording in the real window. A session is recorded on the simulator in a copy of the demo
# folder (the main menu fading in, the high scores, the launch of the stand-in, a score and its name entry
# back in START, the closing lines), with snaps of the simulator's screen at chosen moments. Then, on a
# private Xvfb with openbox, START --watch plays the recording and, with real X keys, it is checked that
#   - the window shows the simulator's snap at each sampled moment of all three program runs (--from),
#     scaled as the window scales, and goes on playing at the recording's speed (and 4x);
#   - a pause holds the picture, and a step moves one picture on: the fade's next frame, exactly;
#   - the game folder it ran in is unchanged afterwards (checksums of every file), and a folder that
#     differs from the recorded one is named as the replay names it;
#   - a damaged recording is refused with status 2;
#   - the window's --help offers --watch, the simulator's does not.
# Usage: watch_window.sh BUILD_DIR [DEMO_DIR]   (DEMO_DIR defaults to BUILD_DIR/demo)
# Exit status 0 pass, 1 fail, 77 skipped (a tool or a program is missing).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:?usage: watch_window.sh BUILD_DIR [DEMO_DIR]}" && pwd)"
demo="${2:-$build/demo}"

# shellcheck source=private_xvfb.sh
source "$here/private_xvfb.sh"
# shellcheck source=window_helpers.sh
source "$here/window_helpers.sh"
need_tools Xvfb xdotool import convert python3 openbox xprop sha256sum
find_start
sim="$build/START-sim"
standin_sim="$build/tools/standin/KOR-sim.EXE"
kortool="$build/tools/kortool/kortool"
for program in "$sim" "$standin_sim" "$kortool"; do
    [ -x "$program" ] || skip "no $program"
done

work="$(mktemp -d /tmp/kor-watch-window-XXXXXX)"
trap cleanup_private_run EXIT
fail_logs=("*.out" "*.err")
fail_tail=40
launch_env=()

# ---- The session, recorded on the simulator --------------------------------------------------------------
cp -a "$demo" "$work/game"
rm -f "$work/game/CONFIG.DAT"
"$kortool" config new "$work/game/CONFIG.DAT" >/dev/null
# The simulator runs in a copy whose programs are its own builds (a snapshot leaves programs out).
cp -a "$work/game" "$work/recorded"
cp -f "$sim" "$work/recorded/START"
cp -f "$standin_sim" "$work/recorded/KOR.EXE"
cat >"$work/session.txt" <<'EOF'
at 150
snap fading
at 164
snap fading2
at 4000
snap menu
key h
at 6000
snap scores
key Esc
key s
at 9000
snap briefing
key Space
at 14000
snap standin
key e
type "1234\n"
type "5\n"
type "Ann\n"
at 24000
snap entered
key q
EOF
mkdir "$work/snaps"
(cd "$work/recorded" && KOR_RECORD="$work/session.korrec" KORSIM_SCRIPT="$work/session.txt" \
    KORSIM_OUT="$work/snaps" ./START skip >"$work/record.out" 2>"$work/record.err") ||
    fail "the simulator did not record the session"
printf './KOR.EXE\tKOR00000.LVL\n./START\t~SC=1234~5\n' >"$work/exec.expected"
cmp -s "$work/exec.expected" "$work/snaps/exec.txt" || fail "the session did not launch and come back"
for snap in fading fading2 menu scores briefing standin entered; do
    convert "$work/snaps/$snap.png" -depth 8 "rgb:$work/$snap.rgb"
done
step "recorded $(stat -c %s "$work/session.korrec") bytes through the launch and back"

# The window's build offers its watch mode in the help; the simulator's, which has none, does not.
help="$("$start" --help)"
[[ $help == *"  --watch FILE [FOLDER] [--from SECONDS] [--paused]"$'\n'* ]] || fail "START --help offers no --watch: $help"
[[ $help == *$'\n\nIn the window: '* ]] || fail "START --help lost its closing lines: $help"
[[ "$("$sim" --help)" != *--watch* ]] || fail "START-sim --help offers --watch"
step "START --help offers --watch, START-sim's does not"

# Every file of the game folder with its checksum, to see that watching changes nothing.
folder_sums() { (cd "$work/game" && find . -type f -print0 | sort -z | xargs -0 sha256sum); }
folder_sums >"$work/sums.before"

start_private_xvfb
start_window_manager
step "Xvfb on $DISPLAY, openbox"

# Starts START --watch on the recording in the game folder with the arguments given.
watch() { launch --watch "$work/session.korrec" "$@"; }

# Grabs the window until it shows the snap $1 (at most 3 s); $2 the tolerance (default 6).
expect_snap() {
    local verdict=""
    for _ in $(seq 12); do
        grab "$work/shot.rgb"
        picture_rect "$shot_width" "$shot_height"
        # shellcheck disable=SC2086
        if verdict="$(python3 "$here/compare_frame.py" "$work/shot.rgb" "$shot_width" "$shot_height" $rect \
            "$work/$1.rgb" "$work/$1.rgb" ${2:-})"; then
            step "$1: $verdict"
            return 0
        fi
        sleep 0.25
    done
    cp "$work/shot.png" "/tmp/watch_window_failed_$1.png" || true
    fail "the window does not show the snap $1 ($verdict); its picture kept in /tmp/watch_window_failed_$1.png"
}

quit_watch() {
    focus
    xdotool key q
    wait_end 10 "START --watch did not end on q"
    [ "$status" -eq 0 ] || fail "q ended START --watch with status $status"
}

# ---- The snaps at their moments of all three runs ----------------------------------------------------------
for sample in "menu 4.0" "scores 6.0" "briefing 9.0" "standin 14.0" "entered 24.0"; do
    read -r snap at <<<"$sample"
    watch --from "$at" --paused
    find_window
    wait_line "watch: paused at"
    [ "$(geometry)" = "960 720" ] || fail "the watch window is $(geometry), not 960 720"
    expect_snap "$snap"
    quit_watch
done
grep -q "KOR.EXE" "$work"/run-4.err || fail "the stand-in's picture is not named as KOR.EXE's: $(cat "$work"/run-4.err)"

# ---- Pause and step, exactly -----------------------------------------------------------------------------
watch --from 0.150 --paused
find_window
wait_line "watch: paused at"
expect_snap fading 0
picture="$(sed -n 's/.*(picture \([0-9]*\):.*/\1/p' "$err" | tail -n1)"
sleep 0.5
grab "$work/held-1.rgb"
sleep 0.5
grab "$work/held-2.rgb"
cmp -s "$work/held-1.rgb" "$work/held-2.rgb" || fail "the paused picture changed"
focus
xdotool key Right
wait_line "watch: step at"
stepped="$(sed -n 's/.*step at .*(picture \([0-9]*\):.*/\1/p' "$err" | tail -n1)"
[ "$stepped" = "$((picture + 1))" ] || fail "a step went from picture $picture to $stepped"
expect_snap fading2 0
cmp -s "$work/held-2.rgb" "$work/shot.rgb" && fail "the step did not change the picture"
# shellcheck disable=SC2086
python3 "$here/compare_frame.py" "$work/held-2.rgb" "$shot_width" "$shot_height" $rect "$work/fading2.rgb" \
    "$work/fading2.rgb" 0 >/dev/null && fail "the fade's frames cannot be told apart: the step shows nothing"
step "a pause holds picture $picture, a step shows picture $stepped"

# ---- Playing at the recording's speed ----------------------------------------------------------------------
# Plays from the pause at $3 s of the session for $2 s of real time at speed $1 (1 or 4) and pauses again:
# the session must have moved on by the speed times the time that passed, within $4 s (what the key presses
# and the polls for the trace may take on a busy machine). Sets paused_at, where the session is now.
play_for() {
    local speed="$1" seconds="$2" from="$3" within="$4" plays pauses began took
    plays="$(grep -c "watch: playing at" "$err" || true)"
    pauses="$(grep -c "watch: paused at" "$err" || true)"
    if [ "$speed" != 1 ]; then
        xdotool key "$speed"
        wait_line "watch: ${speed}x"
    fi
    xdotool key space
    wait_err_lines "watch: playing at" "$plays" "START --watch ended" "the play was not told"
    began="$(date +%s.%N)"
    sleep "$seconds"
    xdotool key space
    wait_err_lines "watch: paused at" "$pauses" "START --watch ended" "the pause was not told"
    took="$(python3 -c "print($(date +%s.%N) - $began)")"
    paused_at="$(sed -n 's/^watch: paused at \([0-9.]*\) s.*/\1/p' "$err" | sed -n "$((pauses + 1))p")"
    python3 -c "import sys; s, w = float('$paused_at') - float('$from'), $speed * float('$took'); sys.exit(0 if abs(s - w) < $within else 1)" ||
        fail "the session moved from $from s to $paused_at s while $took s passed at ${speed}x"
}

# From the fade, 2 s of real time at 1x and then 2 s at 4x move the session on by about 2 s and 8 s.
focus
play_for 1 2 0.164 1.0
first="$paused_at"
play_for 4 2 "$first" 2.5
second="$paused_at"
step "played to $first s at 1x, then to $second s at 4x"
quit_watch

# ---- To the end, and closing the window ---------------------------------------------------------------------
watch --from 25.0
find_window
wait_line "watch: the end of the recording"
python3 "$here/close_window.py" "$window"
wait_end 10 "closing the window did not end START --watch"
[ "$status" -eq 0 ] || fail "closing the window gave status $status"
step "the session's end is told; closing the window ends the watch"

# ---- The folder ---------------------------------------------------------------------------------------------
folder_sums >"$work/sums.after"
cmp -s "$work/sums.before" "$work/sums.after" || fail "watching changed the game folder: $(diff "$work/sums.before" "$work/sums.after")"
grep -q "differs from the recorded one" "$work"/run-*.err && fail "the folder of the session was named as differing"
step "the game folder is unchanged"

# The simulator's folder after the session holds the new scores: it is named as differing, and not changed.
(cd "$work/recorded" && find . -type f -print0 | sort -z | xargs -0 sha256sum) >"$work/recorded.before"
launch --watch "$work/session.korrec" "$work/recorded" --paused
find_window
wait_line "watch: paused at"
grep -q "watch: the game folder differs from the recorded one:" "$err" || fail "the changed folder was not named"
grep -q "  CONFIG.DAT differs (436 bytes recorded, 436 here)" "$err" || fail "CONFIG.DAT was not named: $(cat "$err")"
quit_watch
(cd "$work/recorded" && find . -type f -print0 | sort -z | xargs -0 sha256sum) >"$work/recorded.after"
cmp -s "$work/recorded.before" "$work/recorded.after" || fail "watching changed the folder it was given"
step "a folder that differs is named: $(grep -c '^  ' "$err") file(s)"

# ---- A damaged recording ------------------------------------------------------------------------------------
head -c 4000 "$work/session.korrec" >"$work/damaged.korrec"
printf 'garbage!' | dd of="$work/damaged.korrec" bs=1 seek=2000 conv=notrunc 2>/dev/null
launch --watch "$work/damaged.korrec"
wait_end 10 "START --watch did not refuse the damaged recording"
[ "$status" -eq 2 ] || fail "a damaged recording gave status $status"
grep -q "the recording is damaged" "$err" || fail "the damage was not named: $(cat "$err")"
step "a damaged recording is refused: $(cat "$err")"
step "PASS"
