#!/usr/bin/env bash
# The Windows installer (scripts/windows.sh) under Wine on a private Xvfb server: it checks that
#   - `setup.exe /S` installs silently for the user alone: the programs and the game folder under
#     %LOCALAPPDATA%\Programs\KORVANTHELM, the Start-menu entry, the entry in the list of installed apps,
#     nothing under Program Files;
#   - the Start-menu entry (opened as the shell opens it) lays out the player's folder
#     %LOCALAPPDATA%\korvanthelm from the installed game folder, passing its check, and starts START.EXE
#     there, whose first-run self-test shows in the window and creates CONFIG.DAT there;
#   - two starts at once both start, and leave a folder that passes its check and nothing else;
#   - over a player's folder holding another game's file it refuses with one line, writing nothing;
#   - `Uninstall.exe /S` removes the programs, the entry and the list's entry, and leaves the player's
#     folder as it was.
# Usage: wine_installer.sh WINDOWS_BUILD_DIR
# Exit status 0 pass, 1 fail, 77 skipped (a tool or the installer is missing).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:?usage: wine_installer.sh WINDOWS_BUILD_DIR}" && pwd)"

# shellcheck source=private_xvfb.sh
source "$here/private_xvfb.sh"
# shellcheck source=window_helpers.sh
source "$here/window_helpers.sh"
# shellcheck source=wine_prefix.sh
source "$here/wine_prefix.sh"
need_tools Xvfb xdotool python3
setup="$(find "$build/package" -maxdepth 1 -name 'korvanthelm-*-setup.exe' 2>/dev/null | head -n1)"
[ -n "$setup" ] || skip "no installer in $build/package (scripts/windows.sh $build makes it)"
begin_wine_test wine-installer

# The user's folders in the prefix, as Unix paths.
user_dir="$(find "$WINEPREFIX/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -n1)"
local_dir="$user_dir/AppData/Local"
instdir="$local_dir/Programs/KORVANTHELM"
player="$local_dir/korvanthelm"
entry="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/KORVANTHELM.lnk"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\korvanthelm'
# What an earlier run left in the prefix goes first, so that the run starts as a fresh user.
rm -rf "$instdir" "$player" "$entry"
"$wine" reg delete "$key" /f >/dev/null 2>&1 || true

# Runs a Windows program, waits until every program of the prefix has ended (an uninstaller goes on in a
# copy of itself, a START.EXE in its hand-overs) and fails with $1 when that takes over $2 seconds.
run_to_end() {
    local what=$1 seconds=$2
    shift 2
    "$wine" "$@" </dev/null >>"$work/wine.out" 2>>"$work/wine.err" || fail "$what gave status $?"
    timeout "$seconds" "$wineserver" --wait || fail "$what did not end within $seconds s"
}
# Everything under folder $1 with its checksum, to see that nothing changed.
listing() { (cd "$1" && find . -type f -exec md5sum {} + | LC_ALL=C sort); }
kortool_check() { (cd "$1" && "$wine" "$instdir/kortool.exe" check verify --strict CHECK.DAT) >"$work/verify.out" 2>&1; }

# ---- Silent install --------------------------------------------------------------------------------------------
run_to_end "the silent install" 60 "$setup" /S
for file in korvanthelm.exe kortool.exe korvanthelm.ico README.txt LICENSE.txt Uninstall.exe game/CHECK.DAT \
    game/KOR.EXE game/PICS.DAT; do
    [ -f "$instdir/$file" ] || fail "the install has no $file in $instdir"
done
find "$instdir/game" -maxdepth 1 -iname START.EXE | grep -q . || fail "the install has no game/START.EXE"
[ -f "$entry" ] || fail "no Start-menu entry at $entry"
"$wine" reg query "$key" /v UninstallString >"$work/reg.out" 2>&1 || fail "no entry in the list of installed apps"
[ -z "$(find "$WINEPREFIX/drive_c/Program Files" "$WINEPREFIX/drive_c/Program Files (x86)" -iname '*korvanthelm*' \
    2>/dev/null)" ] || fail "the install wrote under Program Files"
step "/S installed $(find "$instdir" -type f | wc -l) files into $instdir with a Start-menu entry"

# ---- The Start-menu entry -----------------------------------------------------------------------------------
# Opened as the shell opens a shortcut; the program has no console then, so the trace is not seen: the
# window and the folder tell what happened.
"$wine" start /unix "$entry" </dev/null >>"$work/wine.out" 2>>"$work/wine.err" || fail "the entry did not open"
find_window_of_prefix() {
    window=""
    for _ in $(seq 300); do
        window="$(xdotool search --onlyvisible --name '^KORVANTHELM$' 2>/dev/null | tail -n1 || true)"
        [ -n "$window" ] && return 0
        sleep 0.1
    done
    fail "$1: no window named KORVANTHELM appeared"
}
find_window_of_prefix "the Start-menu entry"
for file in $(cd "$instdir/game" && ls); do
    cmp -s "$instdir/game/$file" "$player/$file" || fail "the player's folder has no copy of $file"
done
kortool_check "$player" || fail "the player's folder fails its check: $(cat "$work/verify.out")"
[ ! -e "$player/CONFIG.DAT" ] || fail "CONFIG.DAT exists before the self-test was answered"
step "the entry laid out $player ($(ls "$player" | wc -l) files, passing its check) and START.EXE's window opened"
# The self-test waits for a key, then CONFIG.DAT is written; closing the window then ends the program.
for _ in $(seq 100); do
    xdotool windowfocus "$window" 2>/dev/null || true
    xdotool key --window "$window" space 2>/dev/null || true
    [ -e "$player/CONFIG.DAT" ] && break
    sleep 0.2
done
[ -e "$player/CONFIG.DAT" ] || fail "the self-test's key did not lead to CONFIG.DAT in the player's folder"
sleep 0.5
window="$(xdotool search --onlyvisible --name '^KORVANTHELM$' 2>/dev/null | tail -n1 || true)"
[ -n "$window" ] && python3 "$here/close_window.py" "$window"
timeout 30 "$wineserver" --wait || fail "START.EXE did not end after its window was closed"
step "START.EXE ran in the player's folder: after the self-test's key CONFIG.DAT was written there"

# ---- Two starts at once, then another game's file -------------------------------------------------------------
printf 'the player notes' >"$player/notes.txt"
rm -f "$player/PICS.DAT" "$player/MISC.DAT" "$player/START.EXE" "$player/START.exe"
"$wine" "$instdir/korvanthelm.exe" --version >/dev/null 2>&1 || true # the Wine server and its services up
("$wine" "$instdir/korvanthelm.exe" skip </dev/null >"$work/first.out" 2>"$work/first.err") &
first=$!
("$wine" "$instdir/korvanthelm.exe" skip </dev/null >"$work/second.out" 2>"$work/second.err") &
second=$!
wait "$first" || fail "the first of two starts gave status $?: $(cat "$work/first.err")"
wait "$second" || fail "the second of two starts gave status $?: $(cat "$work/second.err")"
for _ in $(seq 300); do
    [ "$(xdotool search --onlyvisible --name '^KORVANTHELM$' 2>/dev/null | wc -l)" -ge 2 ] && break
    sleep 0.1
done
windows="$(xdotool search --onlyvisible --name '^KORVANTHELM$' 2>/dev/null || true)"
[ "$(echo "$windows" | grep -c .)" -ge 2 ] || fail "two starts at once did not open two windows"
kortool_check "$player" || fail "after two starts at once the folder fails its check: $(cat "$work/verify.out")"
[ -z "$(find "$player" -maxdepth 1 -name '.*')" ] || fail "two starts at once left $(find "$player" -maxdepth 1 -name '.*')"
for window in $windows; do python3 "$here/close_window.py" "$window"; done
timeout 30 "$wineserver" --wait || fail "the two START.EXE did not end after their windows were closed"
step "two starts at once both started and completed the layout"

cp -a "$player" "$work/kept"
mv "$player" "$work/player-aside"
mkdir "$player"
printf 'a picture file of another game' >"$player/PICS.DAT"
status=0
"$wine" "$instdir/korvanthelm.exe" skip </dev/null >"$work/refused.out" 2>"$work/refused.err" || status=$?
[ "$status" -eq 2 ] || fail "over another game's file the program gave status $status, not 2"
tr -d '\r' <"$work/refused.err" >"$work/refused.txt"
[ "$(wc -l <"$work/refused.txt")" -eq 1 ] && grep -q "^korvanthelm: .*holds PICS.DAT" "$work/refused.txt" ||
    fail "over another game's file the program did not answer with one line: $(cat "$work/refused.err")"
[ "$(ls -A "$player")" = PICS.DAT ] || fail "the program wrote into a folder it refused"
rm -rf "$player"
mv "$work/player-aside" "$player"
step "over another game's file: one line, status 2, nothing written"

# ---- Silent uninstall ---------------------------------------------------------------------------------------
listing "$player" >"$work/player.before"
run_to_end "the silent uninstall" 60 "$instdir/Uninstall.exe" /S
[ ! -e "$instdir" ] || fail "the uninstall left $(find "$instdir" | head -n 5)"
[ ! -e "$entry" ] || fail "the uninstall left the Start-menu entry"
if "$wine" reg query "$key" >/dev/null 2>&1; then fail "the uninstall left the entry in the list of installed apps"; fi
listing "$player" | diff "$work/player.before" - >&2 || fail "the uninstall changed the player's folder"
step "/S uninstalled the programs and the entries and left $player as it was"
step "PASS"
