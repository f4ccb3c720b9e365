#!/usr/bin/env bash
# The installed front-end as a player meets it: installs the build into a DESTDIR, starts the installed
# launcher `korvanthelm` with a fresh HOME on a private Xvfb server and checks, with real X input, that
#   - the per-user folder $HOME/.local/share/korvanthelm is laid out from the installed demo data;
#   - the first-run self-test runs in the window (no terminal) and passes: after its key it asks no
#     question and goes on to the main menu, which shows as the simulator draws it;
#   - Start -> target briefing -> the stand-in KOR.EXE -> a score sent back -> name entry works, and the
#     name lands in the high-score table;
#   - the manual pages name the installed paths and programs only (man_pages_check.sh);
#   - CONFIG.DAT is written in the per-user folder and nowhere else;
#   - after the README's steps in their order (the demo, a Ctrl+F5 screenshot, the install), the game
#     started as the desktop starts it (the desktop entry's Exec line, no terminal, openbox managing the
#     screen) lays out the per-user folder that the screenshot left, keeps what is in it, and shows the
#     first-run check, the title and the menu in the window;
#   - started so over a per-user folder that holds another game's file, the launcher's error shows in the
#     window until a key (status 2, one line on standard error).
# Usage: install_smoke.sh BUILD_DIR [ROOT]
#   ROOT: a tree already installed with the prefix /usr (an unpacked .deb, or / itself); without it the
#   build is installed into a scratch DESTDIR first. BUILD_DIR gives START-sim for the reference frames.
# Exit status 0 pass, 1 fail, 77 skipped (a tool is missing).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:?usage: install_smoke.sh BUILD_DIR}" && pwd)"

# shellcheck source=private_xvfb.sh
source "$here/private_xvfb.sh"
# shellcheck source=window_helpers.sh
source "$here/window_helpers.sh"
need_tools Xvfb xdotool openbox import convert python3
sim="$build/START-sim"
[ -x "$sim" ] || skip "no START-sim in $build"

work="$(mktemp -d /tmp/kor-install-smoke-XXXXXX)"
trap cleanup_private_run EXIT
fail_logs=(run.out run.err)
program_name="the program"
wait_tenths=150

# ---- Install and start --------------------------------------------------------------------------------
root="${2:-}"
if [ -z "$root" ]; then
    root="$work/dest"
    DESTDIR="$root" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 ||
        fail "cmake --install failed: $(tail -n 5 "$work/install.log")"
fi
root="$(cd "$root" && pwd)"
launcher="$root/usr/games/korvanthelm"
[ -x "$launcher" ] || fail "no launcher at $launcher"
"$here/man_pages_check.sh" "$root" || fail "the manual pages do not tell what is installed"
mkdir "$work/home" "$work/cwd"
folder="$work/home/.local/share/korvanthelm"

# ---- Folders that are not game folders: one line on stderr, status 2, nothing written ------------------
mkdir "$work/empty"
for given in "$work/empty" "$work/missing/folder" "$work/dest-file"; do
    [ "$given" = "$work/dest-file" ] && : >"$given"
    status=0
    (cd "$work/cwd" && HOME="$work/home" "$launcher" "$given" skip >"$work/refused.out" 2>"$work/refused.err") ||
        status=$?
    [ "$status" -eq 2 ] || fail "korvanthelm $given gave status $status, not 2"
    [ "$(wc -l <"$work/refused.err")" -eq 1 ] && [ ! -s "$work/refused.out" ] ||
        fail "korvanthelm $given did not answer with one line on stderr"
    [ -z "$(find "$work/empty" "$work/home" "$work/cwd" -mindepth 1)" ] || fail "korvanthelm $given wrote something"
done
rm -f "$work/dest-file"
step "folders that are not game folders are refused with status 2, nothing written"

# ---- XDG_DATA_HOME names the per-user folder's parent (no display: START stops at once) ----------------
(cd "$work/cwd" && env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/home" XDG_DATA_HOME="$work/xdg" \
    timeout 20 "$launcher" skip </dev/null >/dev/null 2>&1) || true
[ -f "$work/xdg/korvanthelm/CHECK.DAT" ] || fail "no per-user folder laid out in \$XDG_DATA_HOME"
[ -z "$(find "$work/home" -mindepth 1)" ] || fail "with XDG_DATA_HOME set, HOME got files"
rm -rf "$work/xdg"
step "XDG_DATA_HOME is honoured"

start_private_xvfb
start_window_manager
step "Xvfb on $DISPLAY with openbox"

out="$work/run.out"
err="$work/run.err"
(cd "$work/cwd" && exec env -u XDG_DATA_HOME HOME="$work/home" KOR_TRACE_ACTIVITY=1 "$launcher" skip \
    </dev/null >"$out" 2>"$err") &
start_pid=$!

# ---- The first run: layout and self-test --------------------------------------------------------------
wait_activity "self-test: press any key"
for file in CHECK.DAT PALETTE.VGA PICS.DAT MISC.DAT HELP.DAT KOR00000.LVL START KOR.EXE; do
    [ -f "$folder/$file" ] && [ ! -L "$folder/$file" ] || fail "the per-user folder has no copy of $file"
done
[ ! -e "$folder/CONFIG.DAT" ] || fail "CONFIG.DAT exists before the self-test was answered"
step "per-user folder laid out: $(ls "$folder" | wc -l) files"
press space
wait_activity "main menu"
# Every question of the self-test is traced before it waits; a passed test asks none.
if grep -E "kor: self-test" "$err" | grep -qv "press any key"; then
    fail "the self-test asked a question: $(grep "kor: self-test" "$err" | tail -n1)"
fi
[ -f "$folder/CONFIG.DAT" ] || fail "no CONFIG.DAT in the per-user folder after the self-test"
step "first-run self-test passed in the window and CONFIG.DAT was created"
! grep -q "kor: title at" "$err" || fail "the title ran: the launcher did not pass skip on to START"

# ---- The menu as the simulator draws it ---------------------------------------------------------------
for seed in 1 2; do
    cp -a "$folder" "$work/ref-$seed"
    mkdir "$work/ref-out-$seed"
    printf 'time %d\nsnap menu\nkey q\n' "$((1000000 * seed))" >"$work/ref-script"
    (cd "$work/ref-$seed" && KORSIM_SCRIPT="$work/ref-script" KORSIM_OUT="$work/ref-out-$seed" "$sim" skip \
        >/dev/null 2>&1) || fail "START-sim did not draw the reference menu"
    convert "$work/ref-out-$seed/menu.png" -depth 8 "rgb:$work/ref$seed.rgb"
done
# Waits until the window shows the menu as the simulator draws it.
expect_menu() {
    focus_window
    shows_simulator_picture || fail "the window does not show the menu (no match: $verdict)"
    step "menu shows: $verdict"
}
expect_menu

# ---- Start -> stand-in -> score -> name entry ---------------------------------------------------------
press s
wait_activity "target briefing"
sleep 1
press space
wait_activity "stand-in game"
step "handed over to the stand-in game"
press e 9 9 9 9 9 9 Return 3 Return
wait_activity "return to START"
wait_activity "high-score entry"
step "back in START with the score"
sleep 1 # the entry fades in and drops the keys typed before
press z e d Return
wait_activity "main menu" 1
press q
wait_end 10 "the program did not end after q"
[ "$status" -eq 0 ] || fail "q at the menu gave status $status"
"$root/usr/lib/games/korvanthelm/kortool" config dump "$folder/CONFIG.DAT" >"$work/config.txt" ||
    fail "kortool cannot read the per-user CONFIG.DAT"
grep -qi "zed" "$work/config.txt" || fail "the name entered is not in the high-score table"
grep -q "999999" "$work/config.txt" || fail "the score sent back is not in the high-score table"
step "the round trip put ZED with 999999 into the table"

# ---- The README's order, then a start from the desktop --------------------------------------------------
# A player plays the demo (`cd build/default/demo && ./START`), saves a screenshot there with Ctrl+F5, then
# installs and picks KORVANTHELM in the games menu. Everything runs with their HOME and the default
# XDG_DATA_HOME.
[ -d "$build/demo" ] || skip "no demo folder in $build"
home="$work/player"
user="$home/.local/share/korvanthelm"
mkdir "$home"
cp -a "$build/demo" "$work/demo"
[ -e "$work/demo/CONFIG.DAT" ] || "$root/usr/lib/games/korvanthelm/kortool" config new "$work/demo/CONFIG.DAT" >/dev/null
fail_logs+=(demo.err desktop.out desktop.err)
out="$work/demo.out"
err="$work/demo.err"
(cd "$work/demo" && exec env -u XDG_DATA_HOME HOME="$home" KOR_TRACE_ACTIVITY=1 ./START skip </dev/null >"$out" \
    2>"$err") &
start_pid=$!
wait_activity "main menu"
focus_window
xdotool key --clearmodifiers ctrl+F5
wait_line "kor: screenshot saved to"
press q
wait_end 10 "the demo did not end after q"
# Players of earlier versions have their screenshots in the per-user folder; where this build saves them
# elsewhere, such a folder is made as they have it.
if [ -z "$(find "$user/screenshots" -name '*.png' 2>/dev/null)" ]; then
    mkdir -p "$user/screenshots"
    cp "$root/usr/share/icons/hicolor/16x16/apps/korvanthelm.png" "$user/screenshots/korvanthelm-20260101-120000.png"
fi
(cd "$user" && find . -type f -exec md5sum {} + | sort) >"$work/strays"
step "the demo's Ctrl+F5 left $(find "$user" -type f | wc -l) file(s) under $user"

# Starts the installed game as the desktop does: the desktop entry's Exec line (without field codes), the
# installed games folder on the PATH, no terminal. Sets out, err and start_pid.
exec_line="$(sed -n 's/^Exec=//p' "$root/usr/share/applications/korvanthelm.desktop")"
read -r -a exec_words <<<"${exec_line//%[fFuUdDnNickvm]/}"
start_from_desktop() {
    out="$work/desktop.out"
    err="$work/desktop.err"
    (cd "$home" && exec env -u XDG_DATA_HOME HOME="$home" PATH="$root/usr/games:$PATH" KOR_TRACE_ACTIVITY=1 \
        "${exec_words[@]}" </dev/null >"$out" 2>"$err") &
    start_pid=$!
}
start_from_desktop
wait_activity "self-test: press any key"
press space
wait_activity "title"
press space
wait_activity "main menu"
expect_menu
press q
wait_end 10 "the game started from the desktop did not end after q"
[ "$status" -eq 0 ] || fail "the game started from the desktop ended with status $status"
(cd "$user" && find . -type f -exec md5sum {} + | sort) | grep -Fxf "$work/strays" | diff -q - "$work/strays" >/dev/null ||
    fail "the files the demo left in the per-user folder changed"
[ -f "$user/CONFIG.DAT" ] && [ -f "$user/PICS.DAT" ] || fail "the per-user folder was not laid out"
step "started from the desktop entry ($exec_line): the per-user folder was laid out around the screenshots, the menu shows"

# A per-user folder that holds another game's picture file and nothing more is not laid out: the error is
# in the window until a key.
rm -rf "$user"
mkdir -p "$user"
printf 'a picture file of another game' >"$user/PICS.DAT"
start_from_desktop
find_window
sleep 1
kill -0 "$start_pid" 2>/dev/null || fail "the launcher's error did not wait in the window"
grab "$work/shot.rgb"
picture_rect "$shot_width" "$shot_height"
read -r _ _ picture_width picture_height <<<"$rect"
# The text screen's light grey (colour 7) across most of the width, in the top rows of the 25: the error's
# lines (two or three, each broken at a space) and the blinking cursor below them; lines that ran on at
# the right edge would take more rows.
read -r text_width text_height _ text_top <<<"$(convert "$work/shot.png" -fill black +opaque "#aaaaaa" \
    -format '%@' info: | tr 'x+' '  ')"
[ "$text_width" -gt $((picture_width / 2)) ] && [ "$text_height" -le $((picture_height * 4 / 25)) ] &&
    [ "$text_height" -ge $((picture_height / 25)) ] || {
    cp "$work/shot.png" /tmp/install_smoke_failed_shot.png || true
    fail "the window does not show the error's lines (text ${text_width}x$text_height at $text_top; kept in /tmp/install_smoke_failed_shot.png)"
}
press space
wait_end 10 "the launcher's error did not end after a key"
[ "$status" -eq 2 ] || fail "the launcher's error gave status $status, not 2"
[ "$(wc -l <"$err")" -eq 1 ] && grep -q "^korvanthelm: .*holds PICS.DAT" "$err" ||
    fail "the launcher's error is not one line on standard error: $(cat "$err")"
[ "$(ls -A "$user")" = PICS.DAT ] || fail "the launcher wrote into a folder it refused"
step "over another game's file the launcher's error showed in the window until a key; status 2"
# ---- The programs of a game folder ----------------------------------------------------------------------
# A folder of one's own keeps its own START (here a script that shows its arguments); a missing KOR.EXE is
# copied in from the installation.
mkdir "$work/mine"
cp -a "$folder/PALETTE.VGA" "$folder/PICS.DAT" "$work/mine/"
printf '#!/bin/sh\necho "own START: $*"\n' >"$work/mine/START"
chmod +x "$work/mine/START"
said="$(cd "$work/cwd" && HOME="$work/home" "$launcher" "$work/mine" skip two)" || fail "the own START failed"
[ "$said" = "own START: skip two" ] || fail "the folder's own START was not run with the arguments: $said"
cmp -s "$work/mine/KOR.EXE" "$root/usr/lib/games/korvanthelm/KOR.EXE" || fail "KOR.EXE was not copied in"
step "a folder's own START runs with the arguments after the folder; a missing KOR.EXE is copied in"
# After an update of the installation the per-user folder's copies follow (only where this script
# installed, so the installation may be changed; without a display START stops at once).
if [ -z "${2:-}" ]; then
    printf 'updated' >>"$root/usr/lib/games/korvanthelm/KOR.EXE"
    (cd "$work/cwd" && env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME HOME="$work/home" timeout 20 "$launcher" skip \
        </dev/null >/dev/null 2>&1) || true
    cmp -s "$folder/KOR.EXE" "$root/usr/lib/games/korvanthelm/KOR.EXE" ||
        fail "the per-user KOR.EXE was not replaced after the installed one changed"
    step "the per-user copies of the programs follow an update"
fi

# ---- CONFIG.DAT in the per-user folder and nowhere else -------------------------------------------------
others="$(find "$work" "$root/usr/share/games/korvanthelm" "$root/usr/lib/games/korvanthelm" -iname CONFIG.DAT \
    -not -path "$folder/*" -not -path "$work/ref-*" -not -path "$work/demo/*" -not -path "$work/player/*")"
[ -z "$others" ] || fail "CONFIG.DAT written outside the per-user folder: $others"
step "PASS"
