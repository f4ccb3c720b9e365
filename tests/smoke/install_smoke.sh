#!/usr/bin/env bash
# The installed front-end as a player meets it: installs the build into a DESTDIR, starts the installed
# launcher `korvanthelm` with a fresh HOME on a private Xvfb server and checks, with real X input, that
#   - the per-user folder $HOME/.local/share/korvanthelm is laid out from the installed demo data;
#   - the first-run self-test runs in the window (no terminal) and passes: after its key it asks no
#     question and goes on to the main menu, which shows as the simulator draws it;
#   - Start -> target briefing -> the stand-in KOR.EXE -> a score sent back -> name entry works, and the
#     name lands in the high-score table;
#   - CONFIG.DAT is written in the per-user folder and nowhere else.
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
need_tools Xvfb xdotool import convert python3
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
step "Xvfb on $DISPLAY"

out="$work/run.out"
err="$work/run.err"
(cd "$work/cwd" && exec env -u XDG_DATA_HOME HOME="$work/home" KOR_TRACE_ACTIVITY=1 "$launcher" skip \
    </dev/null >"$out" 2>"$err") &
start_pid=$!

# Finds the program's window (a new one after each hand-over) and gives it the focus; sets window.
focus_window() {
    window=""
    for _ in $(seq 100); do
        window="$(xdotool search --onlyvisible --name '^KORVANTHELM' 2>/dev/null | tail -n1 || true)"
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || fail "no program window appeared"
    focus
}
press() {
    focus_window
    xdotool key --delay 60 "$@"
}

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
focus_window
verdict=""
for _ in $(seq 20); do
    grab_once "$work/shot.rgb" || continue
    picture_rect "$shot_width" "$shot_height"
    # shellcheck disable=SC2086
    if verdict="$(python3 "$here/compare_frame.py" "$work/shot.rgb" "$shot_width" "$shot_height" $rect \
        "$work/ref1.rgb" "$work/ref2.rgb")"; then
        break
    fi
    verdict="no match: $verdict"
    sleep 0.25
done
case "$verdict" in "" | "no match"*) fail "the window does not show the menu ($verdict)" ;; esac
step "menu shows: $verdict"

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
    -not -path "$folder/*" -not -path "$work/ref-*")"
[ -z "$others" ] || fail "CONFIG.DAT written outside the per-user folder: $others"
step "PASS"
