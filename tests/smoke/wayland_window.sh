#!/usr/bin/env bash
# The real window on a Wayland session without X: START on a private sway (its headless backend, the
# pixman renderer, no Xwayland), keys from a keyboard of the compositor's own (wayland_keyboard.py),
# pictures with grim. With the default settings
#   - the window shows the main menu as the simulator draws it;
#   - s hands over to the game (the stand-in KOR.EXE) and Esc there back to START, whose window shows the
#     menu again;
#   - Enter held at the game's last prompt, still held as START's window takes the keyboard after the
#     hand-over, types nothing: the new high score's name entry waits, and keeps the name typed afterwards;
#   - the compositor going away ends START in order, as closing the window does.
# sway refuses to run as root: as root the test runs as the user nobody, in a folder of that user's.
# Usage: wayland_window.sh BUILD_DIR [DEMO_DIR]   Exit status 0 pass, 1 fail, 77 skipped (sway, grim or
# another tool missing, or no ordinary user to run it as).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:?usage: wayland_window.sh BUILD_DIR [DEMO_DIR]}" && pwd)"
demo="${2:-$build/demo}"

# shellcheck source=window_helpers.sh
source "$here/window_helpers.sh"
# shellcheck source=private_sway.sh
source "$here/private_sway.sh" # after the helpers: its newest_window is sway's
need_tools sway swaymsg grim convert python3
find_start
sim="$build/START-sim"
[ -x "$sim" ] || skip "no START-sim in $build"
kortool="$build/tools/kortool/kortool"
[ -x "$kortool" ] || skip "no kortool in $build"

# As root: the programs, the game folder and these scripts are copied into a folder of nobody's, and the
# test goes on as nobody from there (the build folder need not be open to other users).
if [ "$(id -u)" -eq 0 ]; then
    command -v runuser >/dev/null && id nobody >/dev/null 2>&1 ||
        skip "running as root, and no user nobody to run sway as"
    work="$(mktemp -d /tmp/kor-wayland-window-XXXXXX)"
    trap 'rm -rf "$work"' EXIT
    mkdir -p "$work/build/tools/kortool" "$work/smoke"
    cp -r "$demo" "$work/build/demo"
    cp "$sim" "$work/build/START-sim"
    cp "$kortool" "$work/build/tools/kortool/kortool"
    cp "$0" "$here/private_sway.sh" "$here/window_helpers.sh" "$here/wayland_keyboard.py" \
        "$here/compare_frame.py" "$work/smoke/"
    chown -R nobody "$work"
    status=0
    runuser -u nobody -- env HOME="$work" "$work/smoke/$(basename "$0")" "$work/build" || status=$?
    exit "$status"
fi

work="$(mktemp -d /tmp/kor-wayland-window-XXXXXX)"
keyboard_pid=""
cleanup() {
    exec 5>&- 2>/dev/null || true
    if [ -n "$keyboard_pid" ]; then kill "$keyboard_pid" 2>/dev/null || true; fi
    cleanup_private_sway
}
trap cleanup EXIT
fail_logs=("run-*.out" "run-*.err" "sway.log" "keyboard.out")
fail_tail=40
start_private_sway
step "sway (headless, pixman) on $WAYLAND_DISPLAY"

# ---- The keyboard ------------------------------------------------------------------------------------------
mkfifo "$work/keys"
python3 "$here/wayland_keyboard.py" <"$work/keys" >"$work/keyboard.out" 2>&1 &
keyboard_pid=$!
exec 5>"$work/keys"
keys_sent=0
# Sends one command to the keyboard and waits until it is done.
keyboard() {
    keys_sent=$((keys_sent + 1))
    echo "$*" >&5
    for _ in $(seq 100); do
        grep -qx "done $keys_sent" "$work/keyboard.out" && return 0
        kill -0 "$keyboard_pid" 2>/dev/null || fail "the keyboard ended"
        sleep 0.05
    done
    fail "the keyboard did not take '$*'"
}
for _ in $(seq 100); do
    grep -qx ready "$work/keyboard.out" && break
    kill -0 "$keyboard_pid" 2>/dev/null || fail "the keyboard did not start"
    sleep 0.05
done
keys() {
    keyboard tap "$@"
    sleep 0.1
}

# ---- The window, as sway has it ----------------------------------------------------------------------------
# Waits for a window newer than the one in $window (any, when it is empty); sets window.
last_window_id=0
find_window() {
    local found
    for _ in $(seq 150); do
        found="$(newest_window)"
        if [ -n "$found" ] && [ "${found%% *}" -gt "$last_window_id" ]; then
            window="$found"
            last_window_id="${found%% *}"
            return 0
        fi
        kill -0 "$start_pid" 2>/dev/null || fail "START ended before its window appeared"
        sleep 0.1
    done
    fail "no new window of app id korvanthelm appeared"
}
# The window helpers' grab, on Wayland: the window's rectangle of the output, taken with grim.
grab_once() {
    local x y w h
    read -r _ x y w h < <(newest_window)
    [ -n "${w:-}" ] || return 1
    timeout 5 grim -g "$x,$y ${w}x$h" "$work/shot.png" 2>/dev/null || return 1
    read -r shot_width shot_height < <(convert "$work/shot.png" -format '%w %h\n' info:)
    convert "$work/shot.png" -depth 8 "rgb:$1"
}
expect_menu() {
    if shows_simulator_picture; then
        step "$1: $verdict"
        return 0
    fi
    cp "$work/shot.png" "/tmp/wayland_window_failed_shot.png" 2>/dev/null || true
    fail "$1: the window does not show the menu ($verdict); screenshot kept in /tmp/wayland_window_failed_shot.png"
}

cp -r "$demo" "$work/game"
"$kortool" config new "$work/game/CONFIG.DAT" >/dev/null
# The menu as the simulator draws it, with two different star fields.
for seed in 1 2; do
    sim_snap_rgb "$(printf 'time %d\nsnap menu\nkey q' "$((1000000 * seed))")"$'\n' menu "$work/ref-out-$seed" \
        "$work/ref$seed.rgb"
done

# ---- The menu, with the default settings -------------------------------------------------------------------
launch skip
find_window
wait_activity "main menu"
read -r _ _ _ width height <<<"$window"
[ "$width $height" = "960 720" ] || fail "the window is ${width}x${height}, not 960x720"
expect_menu "the menu in the default window"
if grep -q "kor: no " "$err"; then fail "START reported: $(grep "kor: no " "$err")"; fi

# ---- The hand-over to the game and back ----------------------------------------------------------------------
keys s
wait_line "kor: target briefing at"
sleep 1 # the briefing's fade-in; then a key ends the target's blinking
keys space
wait_line "kor: stand-in game at"
find_window
keys Escape
wait_activity "main menu" 1
find_window
expect_menu "the menu after the game"
step "s handed over to the game, and Esc there back to START's menu"

# ---- Enter held as START's window takes the keyboard after the hand-over -----------------------------------
keys s
wait_err_lines "kor: target briefing at" 1 "START ended before the briefing" "s did not start a game again"
sleep 1
keys space
wait_err_lines "kor: stand-in game at" 1 "START ended before the game" "the game did not start again"
find_window
sleep 0.3
keys e
keyboard type 1234
keys Return
keyboard type 5
# Enter held at the last prompt: it hands over to START, and is released only once START's new window is
# up and has the keyboard (Wayland says which keys are down as a window gets it).
keyboard down Return
wait_line "kor: high-score entry at"
find_window
sleep 1
keyboard up Return
sleep 0.5
kill -0 "$start_pid" 2>/dev/null || fail "START ended during the name entry"
[ "$(grep -c "kor: main menu at" "$err")" -eq 2 ] || fail "the held Enter ended the name entry"
keyboard type ann
keys Return
wait_activity "main menu" 2
keys q
wait_end 10
[ "$status" -eq 0 ] || fail "q at the menu gave status $status"
# The row of the new score (1234, level 5) holds the name typed after the hand-over.
# kortool reads the table: CONFIG.DAT's layout is written once, in the front-end's own code.
name="$("$kortool" config dump "$work/game/CONFIG.DAT" |
    sed -n 's/^  [0-7] *1234  level *5  "\(.*\)"$/\1/p' | head -n 1)"
[ "${name,,}" = "ann" ] || fail "the new score's name is '$name', not 'ann'"
step "Enter held across the hand-over and into START's new window: the name entry waited and kept '$name'"

# ---- The compositor going away -----------------------------------------------------------------------------
launch skip
find_window
wait_activity "main menu"
kill "$sway_pid"
wait "$sway_pid" 2>/dev/null || true
sway_pid=""
wait_end 10 "START did not end when the compositor went away"
[ "$status" -eq 0 ] || fail "the compositor's end gave status $status"
if grep -q "Type START" "$out"; then fail "the compositor's end printed the closing lines"; fi
step "the compositor's end ended START in order"
step "PASS"
