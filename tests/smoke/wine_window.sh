#!/usr/bin/env bash
# The Windows zip played as a player plays it, under Wine on a private Xvfb server with openbox: the zip
# (scripts/windows.sh) is unzipped into a fresh folder and its START.EXE started there, and with real X
# key events (xdotool) it is checked that
#   - the first start's self-test passes (the zip keeps the times CHECK.DAT lists) and the main menu shows
#     in the window as the Linux simulator draws it;
#   - Start -> target briefing -> the stand-in KOR.EXE -> a score sent back -> name entry -> quit works
#     across Windows' hand-overs (a new process each), the name and score landing in the table;
#   - CONFIG.DAT ends byte for byte as the Linux build's START leaves it after the same keys, played in the
#     same way on the same server just before.
# Usage: wine_window.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR
# Exit status 0 pass, 1 fail, 77 skipped (a tool, the zip or the Linux build is missing).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:?usage: wine_window.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR}" && pwd)"
linux="$(cd "${2:?usage: wine_window.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR}" && pwd)"

# shellcheck source=private_xvfb.sh
source "$here/private_xvfb.sh"
# shellcheck source=window_helpers.sh
source "$here/window_helpers.sh"
# shellcheck source=wine_prefix.sh
source "$here/wine_prefix.sh"
need_tools Xvfb xdotool openbox import convert python3 unzip
zip="$(find "$build/package" -maxdepth 1 -name 'korvanthelm-*-windows.zip' 2>/dev/null | head -n1)"
[ -n "$zip" ] || skip "no zip in $build/package (scripts/windows.sh $build makes it)"
sim="$linux/START-sim"
kortool="$linux/tools/kortool/kortool"
[ -x "$sim" ] && [ -x "$kortool" ] && [ -x "$linux/demo/START" ] || skip "no Linux build in $linux"
begin_wine_test wine-window openbox

# ---- Helpers ----------------------------------------------------------------------------------------------
# Waits up to 30 s until $err names the activity $1 in more than $2 (default 0) lines. Under Windows each
# hand-over starts a new process, so there is no one process to watch: the time alone bounds the wait.
wait_trace() {
    local lines
    for _ in $(seq 300); do
        lines="$(grep -c -- "kor: $1 at" "$err" 2>/dev/null || true)"
        [ "${lines:-0}" -gt "${2:-0}" ] && return 0
        sleep 0.1
    done
    fail "$label did not reach $1"
}
# Waits until the window shows the menu as the simulator draws it.
expect_menu() {
    focus_window
    if shows_simulator_picture; then
        step "$label: the menu shows as the simulator draws it ($verdict)"
        return 0
    fi
    cp "$work/shot.png" /tmp/wine_window_failed_shot.png 2>/dev/null || true
    fail "$label: the window does not show the menu ($verdict); screenshot kept in /tmp/wine_window_failed_shot.png"
}
# The player's keys from the first start to the quit: the self-test's key, the menu, Start, the briefing,
# the stand-in's score, the name, q. Each key waits for the screen that takes it.
play() {
    wait_trace "self-test: press any key"
    [ ! -e "$1/CONFIG.DAT" ] || fail "$label: CONFIG.DAT exists before the self-test was answered"
    press space
    wait_trace "main menu"
    if grep "kor: self-test" "$err" | grep -qv "press any key"; then
        fail "$label: the self-test asked a question: $(grep "kor: self-test" "$err" | tail -n1)"
    fi
    expect_menu
    press s
    wait_trace "target briefing"
    sleep 1
    press space
    wait_trace "stand-in game"
    press e 9 9 9 9 9 9 Return 3 Return
    wait_trace "return to START"
    wait_trace "high-score entry"
    sleep 1 # the entry fades in and drops the keys typed before
    press z e d Return
    wait_trace "main menu" 1
    press q
}

# ---- The reference menu: the Linux simulator in a copy of the zip's game -----------------------------------
mkdir "$work/zip"
unzip -q "$zip" -d "$work/zip"
game="$(find "$work/zip" -mindepth 1 -maxdepth 1 -type d | head -n1)"
[ -f "$game/START.EXE" ] || [ -f "$game/START.exe" ] || fail "the zip has no START.EXE at the top of its folder"
(cd "$game" && "$kortool" check verify --strict CHECK.DAT >"$work/verify.out" 2>&1) ||
    fail "the unzipped folder fails its check: $(cat "$work/verify.out")"
for seed in 1 2; do
    rm -rf "$work/ref" && cp -a "$game" "$work/ref" && mkdir -p "$work/ref-out-$seed"
    "$kortool" config new "$work/ref/CONFIG.DAT" >/dev/null
    printf 'time %d\nsnap menu\nkey q\n' "$((1000000 * seed))" >"$work/ref-script"
    (cd "$work/ref" && KORSIM_SCRIPT="$work/ref-script" KORSIM_OUT="$work/ref-out-$seed" "$sim" skip \
        >/dev/null 2>&1) || fail "START-sim did not draw the reference menu"
    convert "$work/ref-out-$seed/menu.png" -depth 8 "rgb:$work/ref$seed.rgb"
done

# ---- The Linux build, the same keys --------------------------------------------------------------------------
label="the Linux START"
cp -a "$linux/demo" "$work/linux-game"
rm -f "$work/linux-game/CONFIG.DAT" "$work/linux-game/config.dat"
out="$work/linux.out"
err="$work/linux.err"
(cd "$work/linux-game" && exec env KOR_TRACE_ACTIVITY=1 ./START skip </dev/null >"$out" 2>"$err") &
start_pid=$!
play "$work/linux-game"
wait_end 10 "$label did not end after q"
[ "$status" -eq 0 ] || fail "$label: q gave status $status"
step "$label played the round trip"

# ---- START.EXE of the zip under Wine -----------------------------------------------------------------------
label="START.EXE under Wine"
out="$work/wine.out"
err="$work/wine.err"
started=$(date +%s)
(cd "$game" && exec env KOR_TRACE_ACTIVITY=1 "$wine" START.EXE skip </dev/null >"$out" 2>"$err") &
start_pid=$!
play "$game"
# The last START.EXE ends after q; the chain's programs are the prefix's only ones, so its server ends
# once they have.
timeout 30 "$wineserver" --wait || fail "$label: the programs did not end within 30 s of q"
wait "$start_pid" 2>/dev/null || true
start_pid=""
grep -q "Type START SKIP to skip scrolling title screen." "$out" || fail "$label: no closing lines after q"
step "$label played the round trip in $(($(date +%s) - started)) s"

"$kortool" config dump "$game/CONFIG.DAT" >"$work/config.txt" || fail "kortool cannot read the CONFIG.DAT of Wine's run"
grep -qi "zed" "$work/config.txt" && grep -q "999999" "$work/config.txt" ||
    fail "the name or the score of Wine's run is not in the high-score table"
cmp "$work/linux-game/CONFIG.DAT" "$game/CONFIG.DAT" >"$work/cmp.out" 2>&1 || {
    "$kortool" config dump "$work/linux-game/CONFIG.DAT" >"$work/linux-config.txt" || true
    diff "$work/linux-config.txt" "$work/config.txt" >&2 || true
    fail "CONFIG.DAT differs from the Linux build's after the same keys: $(cat "$work/cmp.out")"
}
step "CONFIG.DAT is byte for byte the Linux build's (ZED with 999999 in the table)"
step "PASS"
