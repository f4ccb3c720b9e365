#!/usr/bin/env bash
# Held keys in the real window, under a private Xvfb with openbox and the X server's own auto-repeat on,
# driven by real X key-down and key-up events:
#   - Esc held for 0.8 s to end the key test of the control redefinition leaves the options screen at the
#     accept question: A then accepts the new keys, and one more Esc leaves the options;
#   - Enter held for 0.8 s at the stand-in game's last prompt hands over to START, and the new high score's
#     name entry that follows takes no key from it: the name typed afterwards is stored.
# Usage: held_keys.sh BUILD_DIR [DEMO_DIR]   Exit status 0 pass, 1 fail, 77 skipped.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:?usage: held_keys.sh BUILD_DIR [DEMO_DIR]}" && pwd)"
demo="${2:-$build/demo}"

# shellcheck source=private_xvfb.sh
source "$here/private_xvfb.sh"
# shellcheck source=window_helpers.sh
source "$here/window_helpers.sh"
need_tools Xvfb xdotool xset openbox python3
find_start
kortool="$build/tools/kortool/kortool"
[ -x "$kortool" ] || skip "no kortool in $build"

work="$(mktemp -d /tmp/kor-held-keys-XXXXXX)"
trap cleanup_private_run EXIT

start_private_xvfb
start_window_manager
# The X server's usual typematic: the first repeat after 660 ms, then 25 a second.
xset r on
xset r rate 660 25
step "Xvfb on $DISPLAY with openbox, auto-repeat after 660 ms at 25/s"

cp -r "$demo" "$work/game"
"$kortool" config new "$work/game/CONFIG.DAT" >/dev/null

keys() {
    focus
    xdotool key --clearmodifiers "$@"
    sleep 0.1
}
# Holds the key $1 down for $2 seconds.
hold() {
    focus
    xdotool keydown "$1"
    sleep "$2"
    xdotool keyup "$1"
}
menus_shown() { grep -c "kor: main menu at" "$err" || true; }
# The bytes of CONFIG.DAT at offset $1, $2 of them, in hexadecimal.
config_bytes() { python3 -c "import sys; d=open(sys.argv[1],'rb').read(); print(d[$1:$1+$2].hex())" "$work/game/CONFIG.DAT"; }

# ---- Esc held to end the key test ------------------------------------------------------------------------
launch skip
find_window
wait_line "kor: main menu at"
keys c
wait_line "kor: options at"
keys 3
keys 3
wait_line "kor: control redefinition at"
sleep 0.5
# z x k l for up, down, left, right; the two action keys w and e.
for key in z x k l w e; do
    keys "$key"
    sleep 0.3
done
hold Escape 0.8
sleep 0.5
kill -0 "$start_pid" 2>/dev/null || fail "holding Esc to end the key test ended START"
[ "$(menus_shown)" -eq 1 ] || fail "holding Esc to end the key test left the options screen"
keys a
keys Escape
wait_err_lines "kor: main menu at" 1 "START ended instead of showing the menu" "Esc did not leave the options"
# The six controls, 16 bits each: z 2Ch, x 2Dh, k 25h, l 26h, w 11h, e 12h.
[ "$(config_bytes 22 12)" = "2c002d002500260011001200" ] ||
    fail "the new keys were not accepted: CONFIG.DAT holds $(config_bytes 22 12) as the controls"
keys q
wait_end 10
step "Esc held 0.8 s at the end of the key test: the accept question stayed, A accepted"

# ---- Enter held across the hand-over back from the game --------------------------------------------------
launch skip
find_window
wait_line "kor: main menu at"
keys s
wait_line "kor: target briefing at"
sleep 1 # the briefing's fade-in; then a key ends the target's blinking
keys space
wait_line "kor: stand-in game at"
find_window
sleep 0.3
keys e
xdotool type --delay 50 1234
keys Return
xdotool type --delay 50 5
hold Return 0.8
wait_line "kor: high-score entry at"
sleep 1
kill -0 "$start_pid" 2>/dev/null || fail "START ended during the name entry"
[ "$(grep -c "kor: high-score entry at" "$err")" -eq 1 ] || fail "no name entry after the hand-over"
[ "$(grep -c "kor: main menu at" "$err")" -eq 1 ] || fail "the held Enter ended the name entry"
find_window
focus
xdotool type --delay 50 Ann
keys Return
wait_err_lines "kor: main menu at" 1 "START ended after the name entry" "Enter did not end the name entry"
keys q
wait_end 10
# The row of the new score (1234, level 5) holds the name typed after the hand-over.
# kortool reads the table: CONFIG.DAT's layout is written once, in the front-end's own code.
name="$("$kortool" config dump "$work/game/CONFIG.DAT" |
    sed -n 's/^  [0-7] *1234  level *5  "\(.*\)"$/\1/p' | head -n 1)"
[ "$name" = "Ann" ] || fail "the new score's name is '$name', not 'Ann'"
step "Enter held 0.8 s across the hand-over: the name entry waited and kept 'Ann'"
step "PASS"
