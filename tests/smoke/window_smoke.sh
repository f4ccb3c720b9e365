#!/usr/bin/env bash
# Smoke test of the real window: runs START in a copy of the demo game directory on a private Xvfb server
# and checks, with real X input, that
#   - without CONFIG.DAT the first-run dialogue shows in the window (no terminal), and closing the window
#     ends the program in order without creating CONFIG.DAT (when the program has that dialogue);
#   - the window "KORVANTHELM" opens at 960x720 and shows the main menu as the simulator draws it, colours
#     coming through the DAC, letterboxed 4:3 after a resize;
#   - a key typed into the window reaches the BIOS read: q quits with the closing lines on stdout;
#   - closing the window (WM_DELETE_WINDOW) ends the program in order: status 0, no closing lines,
#     CONFIG.DAT untouched.
# Usage: window_smoke.sh BUILD_DIR [DEMO_DIR]   (DEMO_DIR defaults to BUILD_DIR/demo)
# Exit status 0 pass, 1 fail, 77 skipped (a tool or the demo directory is missing).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:?usage: window_smoke.sh BUILD_DIR [DEMO_DIR]}" && pwd)"
demo="${2:-$build/demo}"

# shellcheck source=private_xvfb.sh
source "$here/private_xvfb.sh"
# shellcheck source=window_helpers.sh
source "$here/window_helpers.sh"
need_tools Xvfb xdotool import convert python3
find_start
sim="$build/START-sim"
[ -x "$sim" ] || skip "no START-sim in $build"
kortool="$build/tools/kortool/kortool"

work="$(mktemp -d /tmp/kor-window-smoke-XXXXXX)"
trap cleanup_private_run EXIT
launch_env=(KOR_TRACE_FIRST_FRAME=1 KOR_TRACE_ACTIVITY=1)

# ---- A private X server on a free display ----------------------------------------------------------------
start_private_xvfb
step "Xvfb on $DISPLAY"

# ---- Helpers ---------------------------------------------------------------------------------------------
# Keeps grabbing until the window shows the simulator's menu (the fade-in takes a third of a second).
expect_menu() {
    if shows_simulator_picture; then
        step "$1: $verdict"
        return 0
    fi
    cp "$work/shot.png" "/tmp/window_smoke_failed_shot.png" || true
    fail "$1: the window does not show the menu ($verdict); screenshot kept in /tmp/window_smoke_failed_shot.png"
}

# ---- The first-run dialogue in the window ----------------------------------------------------------------
cp -r "$demo" "$work/game"
rm -f "$work/game/CONFIG.DAT" "$work/game/config.dat"
# Does this build hold the first-run dialogue? The simulator shows it on its console record.
cp -r "$work/game" "$work/probe"
mkdir "$work/probe-out"
(cd "$work/probe" && KORSIM_SCRIPT=/dev/null KORSIM_OUT="$work/probe-out" "$sim" skip >/dev/null 2>&1) || true
if grep -q "KORVANTHELM v2.0" "$work/probe-out/console.txt" 2>/dev/null; then
    launch skip
    find_window
    text_white=0
    for _ in $(seq 20); do
        grab "$work/shot.rgb"
        # The heading, white, on the first text row: the top eighth of the first 25th of the picture.
        picture_rect "$shot_width" "$shot_height"
        read -r rx ry rw rh <<<"$rect"
        text_white="$(convert "$work/shot.png" -crop "$((rw / 5))x$((rh / 25))+$rx+$ry" txt:- |
            grep -c '#FFFFFF' || true)"
        [ "$text_white" -gt 40 ] && break
        sleep 0.25
    done
    [ "$text_white" -gt 40 ] || fail "the first-run dialogue does not show in the window"
    step "first-run dialogue shows in the window ($text_white white pixels in the heading)"
    python3 "$here/close_window.py" "$window"
    wait_end 10
    [ "$status" -eq 0 ] || fail "closing the window during the dialogue gave status $status"
    [ ! -e "$work/game/CONFIG.DAT" ] || fail "CONFIG.DAT was created though the dialogue was not answered"
    step "closing the window ended the dialogue in order"
else
    step "this build has no first-run dialogue yet: its window test is left out"
fi

# ---- The main menu -----------------------------------------------------------------------------------------
if [ ! -e "$work/game/CONFIG.DAT" ]; then
    [ -x "$kortool" ] || skip "no kortool to write CONFIG.DAT"
    "$kortool" config new "$work/game/CONFIG.DAT" >/dev/null
fi
cp "$work/game/CONFIG.DAT" "$work/config.before"

# The menu as the simulator draws it, with two different star fields.
for seed in 1 2; do
    rm -rf "$work/ref" && cp -r "$work/game" "$work/ref" && mkdir -p "$work/ref-out-$seed"
    printf 'time %d\nsnap menu\nkey q\n' "$((1000000 * seed))" >"$work/ref-script"
    (cd "$work/ref" && KORSIM_SCRIPT="$work/ref-script" KORSIM_OUT="$work/ref-out-$seed" "$sim" skip \
        >/dev/null 2>&1) || fail "START-sim did not draw the reference menu"
    convert "$work/ref-out-$seed/menu.png" -depth 8 "rgb:$work/ref$seed.rgb"
done

launch skip
find_window
read -r width height < <(geometry)
[ "$width $height" = "960 720" ] || fail "the window is ${width}x${height}, not 960x720"
wait_activity "main menu"
expect_menu "menu at 960x720"
grep -q "kor: first visible frame presented" "$err" || fail "no visible frame was traced"

xdotool windowmove "$window" 0 0
xdotool windowsize "$window" 1100 600
sleep 0.3
expect_menu "menu letterboxed at 1100x600"

focus
xdotool key q
wait_end 10
[ "$status" -eq 0 ] || fail "q at the menu gave status $status"
grep -q "Type START SKIP to skip scrolling title screen." "$out" || fail "no closing lines after q"
step "q typed into the window quit with the closing lines"

# ---- Closing the window ------------------------------------------------------------------------------------
cp "$work/config.before" "$work/game/CONFIG.DAT"
launch skip
find_window
wait_activity "main menu"
sleep 0.5
python3 "$here/close_window.py" "$window"
wait_end 10
[ "$status" -eq 0 ] || fail "closing the window gave status $status"
if grep -q "Type START" "$out"; then fail "closing the window printed the closing lines"; fi
cmp -s "$work/config.before" "$work/game/CONFIG.DAT" || fail "closing the window changed CONFIG.DAT"
step "closing the window ended the program in order"
step "PASS"
