#!/usr/bin/env bash
# The real window's own features under a private Xvfb with a window manager (openbox), so fullscreen
# really happens, driven by real X input:
#   - Ctrl+F5 saves into the pictures folder that user-dirs.dirs names a PNG with START-sim's snap of the
#     same screen (the high scores) as its pixels and palette and the 4:3 shape in a pHYs chunk, and with
#     screenshot-upscale its 1600x1200 enlargement in blocks of 5x6; a notice shows over the picture for a
#     moment and is in neither the screenshot taken meanwhile nor the picture afterwards;
#   - Alt+Enter fills the screen and comes back, the picture where each scaling mode puts it, and the
#     combination delivers no key (the high-score screen, which any key leaves, stays);
#   - the settings file remembers fullscreen across a restart and the hand-over to the game; a damaged
#     line gives a warning and the default;
#   - START's and the game's windows have the desktop entry's StartupWMClass as their class, and a window
#     the player moved stays where it is across the hand-over to the game and back;
#   - a fatal error with standard output going nowhere stays in the window until a key (status 1);
#   - the first run's question on a terminal (script(1) gives one) says on standard error to answer there.
# Usage: window_features.sh BUILD_DIR [DEMO_DIR]   Exit status 0 pass, 1 fail, 77 skipped.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:?usage: window_features.sh BUILD_DIR [DEMO_DIR]}" && pwd)"
demo="${2:-$build/demo}"

# shellcheck source=private_xvfb.sh
source "$here/private_xvfb.sh"
# shellcheck source=window_helpers.sh
source "$here/window_helpers.sh"
need_tools Xvfb xdotool openbox import convert identify python3 xprop xwininfo
find_start
sim="$build/START-sim"
kortool="$build/tools/kortool/kortool"
[ -x "$sim" ] && [ -x "$kortool" ] || skip "no START-sim or kortool in $build"

work="$(mktemp -d /tmp/kor-window-features-XXXXXX)"
trap cleanup_private_run EXIT

start_private_xvfb
start_window_manager
step "Xvfb on $DISPLAY with openbox"
settings="$XDG_CONFIG_HOME/korvanthelm/window.conf"
# The player's pictures folder, as xdg-user-dirs names it: screenshots go into a folder of their own there.
mkdir -p "$XDG_CONFIG_HOME/korvanthelm"
printf 'XDG_PICTURES_DIR="%s/pictures"\n' "$work" >"$XDG_CONFIG_HOME/user-dirs.dirs"
shots="$work/pictures/korvanthelm"

cp -r "$demo" "$work/game"
[ -e "$work/game/CONFIG.DAT" ] || "$kortool" config new "$work/game/CONFIG.DAT" >/dev/null

# The high-score screen as the simulator draws it.
mkdir -p "$work/ref" "$work/ref-out"
cp -r "$work/game/." "$work/ref/"
printf 'key h\nwait 3000\nsnap scores\nquit\n' >"$work/ref-script"
(cd "$work/ref" && KORSIM_SCRIPT="$work/ref-script" KORSIM_OUT="$work/ref-out" "$sim" skip >/dev/null 2>&1) ||
    true
[ -s "$work/ref-out/scores.png" ] || fail "START-sim did not snap the high scores"
convert "$work/ref-out/scores.png" -depth 8 "rgb:$work/ref.rgb"

stop() {
    kill -TERM "$start_pid"
    wait_end 10
}
expect_size() {
    local size=""
    for _ in $(seq 50); do
        size="$(geometry)"
        [ "$size" = "$1" ] && return 0
        sleep 0.1
    done
    fail "$2: the window is $size, not $1"
}
keys() {
    focus
    xdotool key --clearmodifiers "$@"
}
# Grabs the window and compares it with the reference inside the rectangle $1 (x y w h).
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
    cp "$work/shot.png" /tmp/window_features_failed_shot.png || true
    fail "$2: the picture is not at $1 ($verdict); screenshot kept in /tmp/window_features_failed_shot.png"
}
show_scores() {
    find_window
    wait_line "kor: main menu at"
    keys h
    wait_line "kor: high scores at"
    sleep 1
}

# Fails unless the PNG $1 shows START-sim's snap of the scores, pixel for pixel, with the same palette.
same_as_snap() {
    convert "$1" -depth 8 "rgb:$work/shot-pixels.rgb"
    cmp -s "$work/shot-pixels.rgb" "$work/ref.rgb" || fail "$1 does not show START-sim's snap"
    [ "$(identify -format '%k' "$1")" = "$(identify -format '%k' "$work/ref-out/scores.png")" ] ||
        fail "$1 has another number of colours than START-sim's snap"
}
# The notice in a 960x720 window: its text at the picture's scale (3), at the bottom left.
notice_rect="12 666 402 42"
notice_shown() {
    grab "$work/notice.rgb"
    # shellcheck disable=SC2086
    python3 "$here/picture_facts.py" notice "$work/notice.rgb" "$shot_width" "$shot_height" $notice_rect
}

# ---- Screenshot, fullscreen and back (aspect) ----------------------------------------------------------
printf 'screenshot-upscale = on\n' >"$settings"
launch skip
show_scores
expect_size "960 720" "a first start"
keys ctrl+F5
wait_line "kor: screenshot saved to"
notice_shown || fail "no notice over the picture after Ctrl+F5"
keys ctrl+F5 # a second one while the notice is on show
wait_err_lines "kor: screenshot saved to" 3 "START ended" "the second screenshot was not saved"
mapfile -t saved < <(sed -n 's/^kor: screenshot saved to //p' "$err")
for shot in "${saved[@]}"; do
    case "$shot" in "$shots"/korvanthelm-*.png) ;; *) fail "a screenshot went to $shot, not under $shots" ;; esac
done
for shot in "${saved[0]}" "${saved[2]}"; do
    same_as_snap "$shot"
    [ "$(python3 "$here/picture_facts.py" shape "$shot")" = "6:5 0" ] ||
        fail "$shot has no pHYs chunk of pixels 5 wide to 6 tall"
done
for shot in "${saved[1]}" "${saved[3]}"; do
    [ "$(identify -format '%wx%h' "$shot")" = "1600x1200" ] || fail "$shot is not 1600x1200"
    convert "$shot" -sample 320x200! -depth 8 "rgb:$work/large-sampled.rgb"
    convert "$shot" -scale 320x200! -depth 8 "rgb:$work/large-averaged.rgb"
    cmp -s "$work/large-sampled.rgb" "$work/ref.rgb" && cmp -s "$work/large-averaged.rgb" "$work/ref.rgb" ||
        fail "$shot is not the snap in whole blocks of 5x6"
done
[ "${saved[2]}" != "${saved[0]}" ] || fail "the second screenshot took the first one's name"
step "Ctrl+F5 twice saved $(basename "${saved[0]}") and $(basename "${saved[2]}") with their 1600x1200 copies: START-sim's snap, 4:3 in pHYs, no notice in them"
sleep 2.2
notice_shown && fail "the notice is still over the picture after 2 s"
expect_picture "0 0 960 720" "the picture after the notice"
keys alt+Return
expect_size "1280 1024" "after Alt+Enter"
expect_picture "0 32 1280 960" "aspect in fullscreen"
grep -q "^fullscreen = on" "$settings" || fail "the settings file does not say fullscreen = on"
keys alt+Return
expect_size "960 720" "after the second Alt+Enter"
grep -q "^fullscreen = off" "$settings" || fail "the settings file does not say fullscreen = off"
sleep 0.3
[ "$(grep -c "kor: main menu at" "$err")" -eq 1 ] || fail "Alt+Enter reached the program (the scores were left)"
stop
step "Alt+Enter toggled fullscreen twice without reaching the program"

# ---- Remembered fullscreen, integer scaling --------------------------------------------------------------
printf 'fullscreen = on\nscaling = integer\n' >"$settings"
launch skip
show_scores
expect_size "1280 1024" "a start with fullscreen = on"
expect_picture "106 112 1067 800" "integer (4 rows each, 4:3) in fullscreen"
stop
grep -q "^fullscreen = on" "$settings" && grep -q "^scaling = integer" "$settings" ||
    fail "the settings were not kept"

# The game (the stand-in KOR.EXE, on the same backend) opens fullscreen too.
launch skip
find_window
wait_line "kor: main menu at"
keys s
wait_line "kor: target briefing at"
sleep 1 # the briefing's fade-in; then a key ends the target's blinking
keys space
wait_line "kor: stand-in game at"
find_window
expect_size "1280 1024" "the game after the hand-over"
stop
step "the game read the settings and opened fullscreen"

# ---- One application to the desktop, and the window's place across the hand-over and back -------------
rm -f "$settings"
desktop_class="$(sed -n 's/^StartupWMClass=//p' "$here/../../assets/desktop/korvanthelm.desktop")"
[ -n "$desktop_class" ] || fail "the desktop entry names no StartupWMClass"
expect_class() {
    local class
    class="$(xprop -id "$window" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = //p')"
    [ "$class" = "\"$desktop_class\", \"$desktop_class\"" ] ||
        fail "$1's window class is $class, not the desktop entry's $desktop_class"
}
# The window's inside, on the screen: "x y".
place() { xwininfo -id "$window" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 } END { print x, y }'; }
expect_place() {
    for _ in $(seq 30); do
        [ "$(place)" = "$1" ] && return 0
        sleep 0.1
    done
    fail "$2: the window is at $(place), not at $1 where it was moved"
}
launch skip
find_window
wait_line "kor: main menu at"
expect_class START
centred="$(place)"
xdotool windowmove "$window" 40 30
for _ in $(seq 30); do
    [ "$(place)" != "$centred" ] && break
    sleep 0.1
done
moved="$(place)"
[ "$moved" != "$centred" ] || fail "the window did not move from $centred"
keys s
wait_line "kor: target briefing at"
sleep 1
keys space
wait_line "kor: stand-in game at"
find_window
expect_class KOR.EXE
expect_place "$moved" "the game after the hand-over"
keys Escape
wait_activity "main menu" 1
find_window
expect_class "START after the game"
expect_place "$moved" "START after the game"
stop
grep -q "^position = " "$settings" || fail "the settings file does not keep the window's place"
step "START and the game are one application ($desktop_class) and the window stayed at $moved across the hand-over and back"

# ---- A damaged settings file, smooth scaling --------------------------------------------------------------
printf 'scaling = smooth\nfullscreen = maybe\njust words\ncolour = red\n' >"$settings"
launch skip
show_scores
expect_size "960 720" "a start with a damaged fullscreen line"
[ "$(grep -c "window.conf line" "$err")" -eq 3 ] || fail "not one warning for each of the three bad lines"
keys alt+Return
expect_size "1280 1024" "smooth after Alt+Enter"
expect_picture "0 32 1280 960" "smooth in fullscreen"
stop
step "a damaged settings file gave three warnings and the defaults"

# ---- A fatal error stays in the window ------------------------------------------------------------------
rm -f "$settings"
rm "$work/game/PALETTE.VGA"
launch skip
# The graphics window closed with the error; the text screen's window is the one open once that is traced.
wait_activity "fatal error"
find_window
kill -0 "$start_pid" 2>/dev/null || fail "START did not wait with its fatal error in the window"
keys alt+Return
expect_size "1280 1024" "Alt+Enter on the window's text screen"
kill -0 "$start_pid" 2>/dev/null || fail "Alt+Enter ended the fatal error's wait as a key would"
keys space
wait_end 10
[ "$status" -eq 1 ] || fail "the fatal error gave status $status"
grep -q "ERROR: Unable to load palette." "$out" || fail "the fatal error is not on standard output"
step "a fatal error stayed in the window (Alt+Enter there too) until a key; status 1"

# ---- The first run's question on a terminal says where to answer ----------------------------------------
if command -v script >/dev/null; then
    rm -rf "$work/first" && cp -r "$demo" "$work/first" && rm -f "$work/first/CONFIG.DAT"
    : >"$work/first.err"
    (cd "$work/first" && exec timeout 10 script -qec "$start 2>$work/first.err" /dev/null </dev/null \
        >/dev/null 2>&1) &
    script_pid=$!
    for _ in $(seq 100); do
        grep -q "kor: answer here; the window opens after the check" "$work/first.err" && break
        sleep 0.1
    done
    kill "$script_pid" 2>/dev/null || true
    wait "$script_pid" 2>/dev/null || true
    grep -q "kor: answer here; the window opens after the check" "$work/first.err" ||
        fail "the terminal was not told to answer there: $(cat "$work/first.err")"
    step "the first run's check on a terminal says to answer there"
fi
step "PASS"
