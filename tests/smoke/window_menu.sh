#!/usr/bin/env bash
# The window's menu under a private Xvfb with openbox, driven by real X input, in a recorded session:
#   - Ctrl+F1 at the high scores (a screen any key leaves) opens the menu over the picture; a damaged line
#     of window.conf is named in it (its warning colour is on show);
#   - Enter, Down and Right in it change the scaling to integer: window.conf says so at once, and once the
#     menu is closed with the mouse (a click on Back, the right button at the top) the picture is where
#     integer scaling puts it, with no menu over it;
#   - no key of the menu reached the program: the high scores are still on show until a key after it, and
#     the recording holds no press or release of them;
#   - the program's clock stood still while the menu was open for 2 s: the clock reads the same as the menu
#     opens and closes, and the session's recorded time is short of the time it took by the menu's time;
#   - the recording replays as identical on START-sim.
# Usage: window_menu.sh BUILD_DIR [DEMO_DIR]   Exit status 0 pass, 1 fail, 77 skipped.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:?usage: window_menu.sh BUILD_DIR [DEMO_DIR]}" && pwd)"
demo="${2:-$build/demo}"

# shellcheck source=private_xvfb.sh
source "$here/private_xvfb.sh"
# shellcheck source=window_helpers.sh
source "$here/window_helpers.sh"
need_tools Xvfb xdotool openbox import convert python3
find_start
sim="$build/START-sim"
kortool="$build/tools/kortool/kortool"
[ -x "$sim" ] && [ -x "$kortool" ] || skip "no START-sim or kortool in $build"

work="$(mktemp -d /tmp/kor-window-menu-XXXXXX)"
trap cleanup_private_run EXIT

start_private_xvfb
start_window_manager
step "Xvfb on $DISPLAY with openbox"
settings="$XDG_CONFIG_HOME/korvanthelm/window.conf"
mkdir -p "$XDG_CONFIG_HOME/korvanthelm"

cp -r "$demo" "$work/game"
[ -e "$work/game/CONFIG.DAT" ] || "$kortool" config new "$work/game/CONFIG.DAT" >/dev/null
cp -a "$work/game" "$work/before"

# The high-score screen as the simulator draws it.
sim_snap_rgb $'key h\nwait 3000\nsnap scores\nquit\n' scores "$work/ref-out" "$work/ref.rgb"

keys() {
    focus
    xdotool key --clearmodifiers --delay 80 "$@"
}
# Grabs the window until the picture matches the high scores inside the rectangle $1 (x y w h).
expect_picture() {
    local verdict=""
    for _ in $(seq 12); do
        if grab_once "$work/shot.rgb"; then
            # shellcheck disable=SC2086
            if verdict="$(python3 "$here/compare_frame.py" "$work/shot.rgb" "$shot_width" "$shot_height" $1 \
                "$work/ref.rgb" "$work/ref.rgb")"; then
                step "$2: $verdict"
                return 0
            fi
        fi
        sleep 0.25
    done
    fail "$2: the picture is not at $1 ($verdict)"
}
# The pixels of the menu's warning colour (the text screen's light red) in the last grab.
warning_pixels() {
    python3 -c '
import sys
data = open(sys.argv[1], "rb").read()
print(sum(1 for i in range(0, len(data), 3) if data[i:i + 3] == b"\xff\x55\x55"))' "$work/shot.rgb"
}
# The program's clock in the trace line "kor: $1 at T us".
clock_at() { sed -n "s/^kor: $1 at \([0-9]*\) us.*/\1/p" "$err" | tail -n1; }
now_us() { echo $(($(date +%s%N) / 1000)); }

# A damaged line, which the menu names; the rest of the file is taken.
printf 'scaling = sideways\n' >"$settings"
launch_env=(KOR_TRACE_ACTIVITY=1 KOR_RECORD="$work/session.korrec")
began_us="$(now_us)"
launch skip
find_window
wait_activity "main menu"
keys h
wait_activity "high scores"
sleep 1
picture_rect 960 720
expect_picture "$rect" "the high scores before the menu"
[ "$(warning_pixels)" -eq 0 ] || fail "the high scores hold the menu's warning colour already"

keys ctrl+F1
wait_activity "window menu opened"
grab "$work/shot.rgb"
[ "$(warning_pixels)" -gt 0 ] || fail "the menu does not name the damaged window.conf"
# Display, then Scaling, one step on: from aspect to integer.
keys Return Down Right
for _ in $(seq 50); do
    grep -qx 'scaling = integer' "$settings" && break
    sleep 0.1
done
grep -qx 'scaling = integer' "$settings" || fail "window.conf does not say scaling = integer: $(cat "$settings")"
step "the menu wrote scaling = integer to window.conf"
sleep 2
# The pointer closes it: a click on Back, then the right button, which goes back, at the top. The display
# page is a panel of eleven 16-pixel rows centred in the window: a margin, the title and a blank, the two
# lines naming window.conf and a blank, the four items (Back the ninth row) and a margin.
focus
xdotool mousemove --window "$window" 480 $(((720 - 11 * 16) / 2 + 9 * 16 + 8)) click 1
sleep 0.3
xdotool click 3
wait_activity "window menu closed"
opened="$(clock_at "window menu opened")"
closed="$(clock_at "window menu closed")"
[ "$opened" = "$closed" ] || fail "the program's clock ran on while the menu was open: $opened, then $closed us"
step "the program's clock stood at $opened us while the menu was open"

# 320x200 in whole rows at 4:3 in a 960x720 window: 3 rows a row, 800x600.
expect_picture "80 60 800 600" "integer scaling, the menu closed"
[ "$(grep -c "kor: main menu at" "$err")" -eq 1 ] || fail "a key of the menu reached the program"
keys space
wait_activity "main menu" 1
keys q
wait_end 10 "START did not end after q"
[ "$status" -eq 0 ] || fail "START ended with status $status"
took_us=$(($(now_us) - began_us))

# The replay, in the folder as it was before the session.
mkdir "$work/replay-out"
cp -a "$work/before" "$work/replay"
status=0
(cd "$work/replay" && KORSIM_REPLAY="$work/session.korrec" KORSIM_OUT="$work/replay-out" "$sim" \
    >"$work/run-replay.out" 2>"$work/run-replay.err") || status=$?
[ "$status" -eq 0 ] || fail "the replay ended with status $status"
grep -q '^replay: identical' "$work/run-replay.err" || fail "the replay did not report identical"
cmp -s "$work/game/CONFIG.DAT" "$work/replay/CONFIG.DAT" || fail "the replay left another CONFIG.DAT"
recorded_us="$(sed -n 's/.*time_us=\([0-9]*\).*/\1/p' "$work/replay-out/exit.txt" | tail -n1)"
[ -n "$recorded_us" ] || fail "the replay wrote no time: $(cat "$work/replay-out/exit.txt")"
[ "$recorded_us" -lt $((took_us - 2000000)) ] ||
    fail "the recording holds the menu's time: $recorded_us us of a session of $took_us us"
# The keys the program got: H, the chord's Ctrl (released at once as the menu opened), Space and Q; none
# of the menu's, neither press nor release.
got="$("$kortool" replay script "$work/session.korrec" | sed -n 's/^bytes //p' | tr '\n' ' ')"
[ "$got" = "23 A3 1D 9D 39 B9 10 90 " ] || fail "the recording holds other keys than H, Ctrl, Space and Q: $got"
step "$(grep '^replay: identical' "$work/run-replay.err"); recorded $recorded_us us of $took_us us"
step "PASS"
