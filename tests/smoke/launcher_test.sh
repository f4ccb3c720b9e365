#!/usr/bin/env bash
# The installed launcher `korvanthelm` on its own (no display): installs the build into a scratch DESTDIR,
# whose START is swapped for a small script that says where and with what it was started (CHECK.DAT made
# again over it), and checks
#   - the folders it takes: a symlinked game folder, a per-user folder that is a symlink, a relative name
#     beginning with '-'; an empty, partial or stray-holding per-user folder is laid out (CONFIG.DAT and
#     other files kept), a player's own game there is played as it is;
#   - the folders it refuses, each with one line "korvanthelm: ..." on standard error, status 2, nothing
#     written: a per-user folder holding a game it did not lay out, one that is a file, no HOME, a START
#     that cannot run, an installation without its CHECK.DAT;
#   - --watch goes straight to START in the current folder, laying out and writing nothing;
#   - its leftovers (hidden copies .NAME.XXXXXX, the layout folders of older versions) are removed, and
#     nobody else's files; of two starts at once the second waits for the first, and both start;
#   - killed (SIGKILL, SIGTERM) before each of its file-system changes, the next start leaves a folder
#     that passes its check and nothing else;
#   - in a private mount namespace with small tmpfs folders (skipped where mounting is not allowed): a full
#     disk fails the layout with its own line and the next start completes it; older leftovers that would
#     not leave room are removed; a failed update of START starts the old copy; a read-only game folder
#     without START gives its own line.
# Usage: launcher_test.sh BUILD_DIR   Exit status 0 pass, 1 fail, 77 skipped.
set -euo pipefail

build="$(cd "${1:?usage: launcher_test.sh BUILD_DIR}" && pwd)"
script_name=launcher_test
step() { echo "$script_name: $*"; }
fail() {
    echo "$script_name: FAIL: $*" >&2
    exit 1
}
[ -x "$build/tools/kortool/kortool" ] || {
    echo "$script_name: SKIP: no kortool in $build"
    exit 77
}

# The whole run goes into a mount namespace of its own when it can, so that the tmpfs folders below vanish
# with it.
if [ -z "${KOR_LAUNCHER_TEST_NS:-}" ] && [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then
    KOR_LAUNCHER_TEST_NS=1 exec unshare -m --propagation private bash "$0" "$@"
fi

work="$(mktemp -d /tmp/kor-launcher-test-XXXXXX)"
cleanup() {
    grep -o " $work/[^ ]*" /proc/self/mounts | sort -r | while read -r mounted; do umount "$mounted"; done
    rm -rf "$work"
}
trap cleanup EXIT
unset DISPLAY WAYLAND_DISPLAY XDG_DATA_HOME

# ---- The installation ------------------------------------------------------------------------------------
root="$work/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 ||
    fail "cmake --install failed: $(tail -n 5 "$work/install.log")"
launcher="$root/usr/games/korvanthelm"
programs="$root/usr/lib/games/korvanthelm"
data="$root/usr/share/games/korvanthelm"
kortool="$programs/kortool"
printf '#!/bin/sh\necho "START in $PWD: $*"\n' >"$programs/START"
touch -r "$programs/KOR.EXE" "$programs/START"
# CHECK.DAT over the files as installed now, each with the time of the installed KOR.EXE.
cp -p "$programs/START" "$programs/KOR.EXE" "$data/"
listed=(START KOR.EXE)
for file in "$data"/*; do
    case "${file##*/}" in START | KOR.EXE | CHECK.DAT) ;; *) listed+=("${file##*/}") ;; esac
done
(cd "$data" && "$kortool" check make -o CHECK.DAT "${listed[@]}") >/dev/null || fail "kortool check make"
rm "$data/START" "$data/KOR.EXE"
touch -r "$programs/KOR.EXE" "$data/CHECK.DAT"
installed=$(ls "$data"; echo START; echo KOR.EXE)

# Runs the launcher with HOME=$work/home (and the environment given before --) from $work/cwd; its
# standard output and error go to $work/out and $work/err, its status to $status.
mkdir "$work/cwd"
run() {
    local env=()
    while [ "$1" != -- ]; do env+=("$1"); shift; done
    shift
    status=0
    (cd "$work/cwd" && exec env HOME="$work/home" "${env[@]}" "$launcher" "$@" </dev/null >"$work/out" \
        2>"$work/err") || status=$?
}
# The launcher reached START in folder $1 (as the launcher names it, from $work/cwd) with the arguments $2.
started_in() {
    local expected
    expected="$(cd "$work/cwd" && cd -- "$1" 2>/dev/null && pwd)" || expected=$1
    [ "$status" -eq 0 ] && [ "$(cat "$work/out")" = "START in $expected: $2" ] ||
        fail "$3: not started in $expected with '$2' (status $status): $(cat "$work/out" "$work/err")"
}
# The launcher refused with one line of its own on standard error, status 2.
refused() {
    [ "$status" -eq 2 ] || fail "$1: status $status, not 2: $(cat "$work/err")"
    [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q '^korvanthelm: ' "$work/err" && [ ! -s "$work/out" ] ||
        fail "$1: not one line 'korvanthelm: ...' on standard error: $(cat "$work/out" "$work/err")"
}
# Folder $1 holds a whole layout of the installation that passes its check.
laid_out() {
    local name
    for name in $installed; do
        cmp -s "$(installed_file "$name")" "$1/$name" || fail "$2: $name in $1 is not the installed one"
    done
    (cd "$1" && "$kortool" check verify --strict CHECK.DAT >"$work/verify" 2>&1) ||
        fail "$2: the folder fails its check: $(cat "$work/verify")"
}
installed_file() {
    case "$1" in START | KOR.EXE) echo "$programs/$1" ;; *) echo "$data/$1" ;; esac
}
# Everything under folder $1, with sizes and contents' checksums, to see that nothing changed.
listing() {
    local folder
    for folder; do
        [ -e "$folder" ] || continue
        (cd "$folder" && find . -printf "$folder/%p %y\n" | sort && find . -type f -exec md5sum {} + | sort)
    done
}
# The hidden entries of folder $1, on one line.
hidden_in() { find "$1" -mindepth 1 -maxdepth 1 -name '.*' -printf '%f ' | sort; }
fresh_home() {
    rm -rf "${work:?}/home"
    mkdir -p "$work/home/.local/share"
    user="$work/home/.local/share/korvanthelm"
}

# ---- Folders it takes ------------------------------------------------------------------------------------
fresh_home
run -- skip
started_in "$user" skip "a first start"
laid_out "$user" "a first start"
cp -a "$user" "$work/real"
ln -s "$work/real" "$work/linked"
mkdir "$work/cwd/-dash" && cp -a "$user/." "$work/cwd/-dash/"
# The given folders, as given: a symlink to a game folder, and relative names beginning with '-'.
for given in "$work/linked" -dash ./-dash; do
    run -- "$given" two words
    started_in "$given" "two words" "korvanthelm $given"
done
# A per-user folder that is a symlink to a game folder.
fresh_home
ln -s "$work/real" "$user"
run -- skip
started_in "$user" skip "a per-user folder that is a symlink"
rm -rf "$work/real" "$work/linked" "$work/cwd/-dash"
step "a symlinked game folder, a symlinked per-user folder and a folder named -dash are taken"

# Watching a recording lays out, enters and locks no folder: START is started where the player is.
fresh_home
listing "$work/cwd" >"$work/before"
run -- --watch session.korrec --paused
started_in "$work/cwd" "--watch session.korrec --paused" "korvanthelm --watch"
[ ! -e "$user" ] || fail "korvanthelm --watch made the per-user folder"
listing "$work/cwd" | diff -q - "$work/before" >/dev/null || fail "korvanthelm --watch changed the folder it ran in"
step "--watch starts START in the current folder and lays out nothing"

# Per-user folders that exist already: empty, partial, holding strays of ours (an old screenshots folder)
# and CONFIG.DAT, or a game of the player's own.
for kind in empty partial strays own-game; do
    fresh_home
    mkdir "$user"
    case $kind in
    partial) cp -p "$data/HELP.DAT" "$data/PALETTE.VGA" "$programs/KOR.EXE" "$user/" ;;
    strays)
        mkdir "$user/screenshots"
        printf 'png' >"$user/screenshots/korvanthelm-20260101-120000.png"
        printf 'mine' >"$user/notes.txt"
        "$kortool" config new "$user/CONFIG.DAT" >/dev/null
        ;;
    own-game) cp -a "$data/." "$user/" && printf 'my own' >>"$user/PICS.DAT" && rm "$user/HELP.DAT" ;;
    esac
    listing "$user" >"$work/before"
    run -- skip
    started_in "$user" skip "a per-user folder, $kind"
    if [ $kind = own-game ]; then
        [ ! -e "$user/HELP.DAT" ] || fail "a player's own game folder got the installed HELP.DAT"
    else
        laid_out "$user" "a per-user folder, $kind"
    fi
    # What was there stays as it was.
    listing "$user" | grep -Fxf "$work/before" | diff -q - "$work/before" >/dev/null ||
        fail "a per-user folder, $kind: a file that was there changed"
done
step "an empty, partial or stray-holding per-user folder is laid out, a player's own game is played as it is"

# ---- Folders it refuses: one line, status 2, nothing written ---------------------------------------------
fresh_home
mkdir "$user" && cp -p "$data/PICS.DAT" "$user/pics.dat" && printf 'x' >>"$user/pics.dat"
mkdir "$user/screenshots"
mkdir -p "$work/file-home/.local/share" && : >"$work/file-home/.local/share/korvanthelm"
mkdir "$work/cannot-run" && cp -a "$data/." "$work/cannot-run/" && printf 'echo\n' >"$work/cannot-run/START"
cp -p "$programs/KOR.EXE" "$work/cannot-run/"
checked=("$work/home" "$work/cwd" "$work/file-home" "$work/cannot-run")
while IFS='|' read -r what env given said; do
    listing "${checked[@]}" >"$work/before"
    # shellcheck disable=SC2086
    run $env -- $given skip
    refused "$what"
    grep -qF "$said" "$work/err" || fail "$what: the line does not say '$said': $(cat "$work/err")"
    listing "${checked[@]}" | diff -q - "$work/before" >/dev/null || fail "$what: something was written"
done <<EOF
a per-user folder with another game|X=1||holds pics.dat, which korvanthelm did not lay out
a per-user folder that is a file|HOME=$work/file-home||korvanthelm is not a folder
no HOME|HOME=||HOME is not set
a START that cannot run|X=1|$work/cannot-run|START is not a program that can be started
EOF
rm -rf "$work/file-home" "$work/cannot-run"
mv "$data/CHECK.DAT" "$work/CHECK.DAT.away"
run -- skip
refused "an installation without CHECK.DAT"
grep -q "the installation is incomplete" "$work/err" || fail "an incomplete installation is not named: $(cat "$work/err")"
mv "$work/CHECK.DAT.away" "$data/CHECK.DAT"
step "a per-user folder with another game or that is a file, no HOME, a START that cannot run and an incomplete installation are refused"

# ---- Leftovers -------------------------------------------------------------------------------------------
fresh_home
run -- skip
cp "$programs/START" "$user/.START.aB3dE9"
head -c 1000 "$programs/KOR.EXE" >"$user/.KOR.EXE.Zz09Yy"
: >"$user/.PICS.DAT.q1W2e3"
mkdir -m 700 "$user/.KOR.EXE.Pr1v4t" && head -c 1000 "$programs/KOR.EXE" >"$user/.KOR.EXE.Pr1v4t/KOR.EXE"
printf 'mine' >"$user/.START.notes"
old="$work/home/.local/share/korvanthelm.new-Q8rT2m"
mkdir "$old" && cp -p "$data/HELP.DAT" "$programs/START" "$old/" && : >"$old/.KOR.EXE.m1N2b3"
mine="$work/home/.local/share/korvanthelm.new-Mine12"
mkdir "$mine" && printf 'mine' >"$mine/notes.txt"
mkdir "$work/given" && cp -a "$data/." "$work/given/" && cp "$programs/KOR.EXE" "$work/given/.KOR.EXE.Ab12Cd"
run -- skip
started_in "$user" skip "a start with leftovers"
run -- "$work/given" skip
[ "$status" -eq 0 ] || fail "a given folder with leftovers: status $status: $(cat "$work/err")"
[ "$(hidden_in "$user")" = ".START.notes " ] || fail "the per-user folder's hidden files after a start: $(hidden_in "$user")"
[ ! -e "$old" ] || fail "an older version's layout folder was not removed"
[ -f "$mine/notes.txt" ] || fail "a folder of the player's named like a layout folder was touched"
[ -z "$(hidden_in "$work/given")" ] || fail "a hidden copy in a given folder was not removed"
rm -rf "$work/given"
step "hidden copies and layout folders of the launcher are removed, the player's look-alikes kept"

# ---- Someone else's link in place of the copy ------------------------------------------------------------
# Whoever else can write a given folder may put a link where the launcher has just made its hidden copy
# (here mktemp itself does so at once, as a racing process would on a slow machine): nothing the link leads
# to is written or given a mode or time, and the start fails with its own line.
mkdir "$work/swap" "$work/shared" "$work/victims"
cp -a "$data/." "$work/shared/"
printf 'the player file' >"$work/victims/file.txt" && chmod 600 "$work/victims/file.txt"
mkdir -m 700 "$work/victims/folder" && printf 'keep' >"$work/victims/folder/keep.txt"
printf '#!/bin/sh
made=$(%s "$@") || exit
rm -rf "$made" && ln -s "$VICTIM" "$made" && echo "$made"
' \
    "$(command -v mktemp)" >"$work/swap/mktemp"
chmod +x "$work/swap/mktemp"
victims_before=$(listing "$work/victims" && stat -c '%n %a %Y' "$work/victims"/* "$work/victims"/*/*)
for victim in file.txt folder; do
    run PATH="$work/swap:$PATH" VICTIM="$work/victims/$victim" -- "$work/shared" skip
    refused "a link to a $victim put in place of the copy"
    grep -q "cannot copy START into $work/shared" "$work/err" || fail "a link in place of the copy: $(cat "$work/err")"
    [ "$(listing "$work/victims" && stat -c '%n %a %Y' "$work/victims"/* "$work/victims"/*/*)" = "$victims_before" ] ||
        fail "the launcher wrote through a link to a $victim put in place of its copy"
    find "$work/shared" -maxdepth 1 -name '.START.*' -type l -delete
done
rm -rf "$work/swap" "$work/shared" "$work/victims"
step "a link put in place of a copy in progress is never written through"

# A game folder, or a START in it, that every user can write is played, with a warning for each.
mkdir "$work/open" && cp -a "$data/." "$work/open/" && cp "$programs/START" "$work/open/START"
chmod 777 "$work/open"
chmod 757 "$work/open/START"
run -- "$work/open" skip
started_in "$work/open" skip "a folder every user can write"
[ "$(grep -c "^korvanthelm: warning: every user can write $work/open" "$work/err")" -eq 2 ] ||
    fail "a folder and a START every user can write are not warned about: $(cat "$work/err")"
chmod 755 "$work/open" "$work/open/START"
run -- "$work/open" skip
started_in "$work/open" skip "a folder only its owner can write"
[ ! -s "$work/err" ] || fail "a folder only its owner can write is warned about: $(cat "$work/err")"
rm -rf "$work/open"
step "a game folder or START every user can write is played with a warning"

# ---- Two starts at once ----------------------------------------------------------------------------------
# The first start stops before giving its first copy its mode (its chmod waits on a FIFO); a second start
# then runs: it waits for the first instead of taking that copy for a leftover, and both start.
fresh_home
mkfifo "$work/go"
mkdir "$work/held"
printf '#!/bin/sh
[ -e "$HOLD" ] && rm -f "$HOLD" && read -r _ <"$GO"
exec %s "$@"
' "$(command -v chmod)" \
    >"$work/held/chmod"
chmod +x "$work/held/chmod"
: >"$work/hold"
(cd "$work/cwd" && exec env HOME="$work/home" PATH="$work/held:$PATH" HOLD="$work/hold" GO="$work/go" "$launcher" skip \
    </dev/null >"$work/first.out" 2>"$work/first.err") &
first=$!
for _ in $(seq 600); do [ -e "$work/hold" ] || break; sleep 0.05; done
[ ! -e "$work/hold" ] || fail "the first start did not reach its first copy"
(cd "$work/cwd" && exec env HOME="$work/home" "$launcher" skip </dev/null >"$work/second.out" 2>"$work/second.err") &
second=$!
# The second start ends (when nothing keeps it out) or waits for the folder's lock.
for _ in $(seq 100); do
    kill -0 $second 2>/dev/null || break
    [ -z "$(pgrep -P $second flock 2>/dev/null)" ] || break
    sleep 0.05
done
echo go >"$work/go"
first_status=0 && wait $first || first_status=$?
second_status=0 && wait $second || second_status=$?
for which in first second; do
    status=${which}_status && status=${!status}
    cp "$work/$which.out" "$work/out" && cp "$work/$which.err" "$work/err"
    started_in "$user" skip "the $which of two starts at once"
done
laid_out "$user" "two starts at once"
rm -rf "$work/held" "$work/go" "$work/hold"
step "two starts at once: the second waits for the first, and both start"

# ---- Killed before each file-system change ---------------------------------------------------------------
# Each command that changes the file system is a shim that counts its calls and, at the chosen one, sends
# the signal to the launcher's process group before it does anything.
mkdir "$work/shims"
for tool in mkdir mktemp cp chmod touch mv rm rmdir; do
    real="$(command -v "$tool")"
    printf '#!/bin/sh\nread -r n <"$KILL_COUNTER"; n=$((n + 1)); echo $n >"$KILL_COUNTER"\n[ $n -ne "$KILL_AT" ] || kill -s "$KILL_SIG" 0\nexec %s "$@"\n' \
        "$real" >"$work/shims/$tool"
    chmod +x "$work/shims/$tool"
done
killed_run() { # $1 the call to stop at (0: none), $2 the signal
    echo 0 >"$work/counter"
    { (cd "$work/cwd" && exec setsid -w env HOME="$work/home" PATH="$work/shims:$PATH" KILL_COUNTER="$work/counter" \
        KILL_AT="$1" KILL_SIG="$2" "$launcher" skip </dev/null >/dev/null 2>&1); } 2>/dev/null || true
}
# One case of the sweep, $1 the scenario, $2 the signal, $3 the call to stop at, run in the background
# with a work folder of its own (its home, logs and counter; the shims and the cwd are shared, and only
# read), so that the cases can run side by side: each killed launcher is in a session of its own.
sweep_case() {
    local top=$work
    work="$top/sweep/$1-$2-$3"
    mkdir "$work"
    ln -s "$top/cwd" "$work/cwd"
    ln -s "$top/shims" "$work/shims"
    fresh_home
    [ "$1" = first ] || cp -a "$top/template" "$user"
    killed_run "$3" "$2"
    run -- skip
    what="$1, SIG$2 before call $3 of $calls"
    started_in "$user" skip "$what"
    laid_out "$user" "$what"
    [ "$(ls -A "$work/home/.local/share")" = korvanthelm ] ||
        fail "$what: left $(ls -A "$work/home/.local/share" | tr '\n' ' ')"
    [ -z "$(hidden_in "$user")" ] || fail "$what: left $(hidden_in "$user")"
}
# As many cases at once as there are processors, up to four.
sweep_jobs=$(nproc 2>/dev/null || echo 1)
[ "$sweep_jobs" -le 4 ] || sweep_jobs=4
sweep_pids=()
sweep_logs=()
# Starts case $@ of the sweep, after waiting for one when as many as sweep_jobs run.
sweep_start() {
    [ "${#sweep_pids[@]}" -lt "$sweep_jobs" ] || sweep_wait_one
    local log="$work/sweep/$1-$2-$3.log"
    sweep_case "$@" >"$log" 2>&1 &
    sweep_pids+=($!)
    sweep_logs+=("$log")
}
# Waits for the oldest running case; one that failed fails the run, with its messages.
sweep_wait_one() {
    local pid=${sweep_pids[0]} log=${sweep_logs[0]}
    sweep_pids=("${sweep_pids[@]:1}")
    sweep_logs=("${sweep_logs[@]:1}")
    wait "$pid" || fail "the kill sweep: $(cat "$log")"
}
for scenario in first update; do
    fresh_home
    if [ $scenario = update ]; then
        run -- skip
        printf '#!/bin/sh\necho old\n' >"$user/START" && chmod 755 "$user/START"
        cp -a "$user" "$work/template"
    fi
    killed_run 0 KILL
    calls=$(cat "$work/counter")
    [ "$calls" -gt 0 ] || fail "the launcher ran none of the shimmed commands"
    mkdir "$work/sweep"
    # Every copy goes through the same five steps: each call of the folder's making and of the first copy,
    # and of the last two (PALETTE.VGA and PICS.DAT, which make it a game folder), is enough.
    points=$( (seq "$((calls < 6 ? calls : 6))" && seq "$((calls > 10 ? calls - 9 : 1))" "$calls") | sort -nu)
    for sig in KILL TERM; do
        for at in $points; do
            sweep_start "$scenario" "$sig" "$at"
        done
    done
    while [ "${#sweep_pids[@]}" -gt 0 ]; do sweep_wait_one; done
    rm -rf "$work/template" "$work/sweep"
    step "$scenario: killed (SIGKILL, SIGTERM) before $(echo $points | wc -w) of its $calls file-system changes, the next start recovers and nothing is left"
done

# ---- Full and read-only disks (tmpfs in this run's own mount namespace) ----------------------------------
mkdir "$work/probe"
if [ -z "${KOR_LAUNCHER_TEST_NS:-}" ] || ! mount -t tmpfs -o size=64k tmpfs "$work/probe" 2>/dev/null; then
    step "PASS (without the full-disk cases: no tmpfs can be mounted here)"
    exit 0
fi
umount "$work/probe"
# A tmpfs of $2 at folder $1.
small_disk() {
    mkdir -p "$1"
    mount -t tmpfs -o "size=$2" tmpfs "$1" || fail "cannot mount a tmpfs at $1"
}
layout_kb=$(du -sk "$data" "$programs/KOR.EXE" | awk '{ s += $1 } END { print s }')
# Room for one layout, not for two.
disk_kb=$((layout_kb * 3 / 2))

small_disk "$work/full" "${disk_kb}k"
dd if=/dev/zero of="$work/full/FILL" bs=1k count=$((disk_kb - layout_kb / 2)) 2>/dev/null || true
run XDG_DATA_HOME="$work/full" -- skip
refused "a first start on a full disk"
grep -q "No space left on device" "$work/err" || fail "a full disk is not named: $(cat "$work/err")"
[ -z "$(hidden_in "$work/full/korvanthelm")" ] || fail "a failed copy was left on the full disk"
rm "$work/full/FILL"
run XDG_DATA_HOME="$work/full" -- skip
started_in "$work/full/korvanthelm" skip "the start after the disk was freed"
laid_out "$work/full/korvanthelm" "the start after the disk was freed"
step "a full disk fails the layout with one line and status 2; the next start completes it"

small_disk "$work/junk" "${disk_kb}k"
old="$work/junk/korvanthelm.new-Q8rT2m"
mkdir "$old" && cp -p "$data/HELP.DAT" "$programs/START" "$old/"
head -c $((layout_kb * 1024 * 3 / 4)) "$programs/KOR.EXE" >"$old/.KOR.EXE.m1N2b3"
run XDG_DATA_HOME="$work/junk" -- skip
started_in "$work/junk/korvanthelm" skip "a first start beside an older version's leftovers"
laid_out "$work/junk/korvanthelm" "a first start beside an older version's leftovers"
step "an older version's leftovers that leave no room for the layout are removed first"

# An update of START that finds no room: the old copy is started, with a line that says so.
printf '#!/bin/sh\necho "old START in $PWD: $*"\n' >"$work/junk/korvanthelm/START"
dd if=/dev/zero of="$work/junk/FILL" bs=1k count="$disk_kb" 2>/dev/null || true
run XDG_DATA_HOME="$work/junk" -- skip
[ "$status" -eq 0 ] && [ "$(cat "$work/out")" = "old START in $work/junk/korvanthelm: skip" ] ||
    fail "a failed update did not start the old START (status $status): $(cat "$work/out" "$work/err")"
[ "$(wc -l <"$work/err")" -eq 1 ] && grep -q "^korvanthelm: cannot update START.*No space left on device" "$work/err" ||
    fail "a failed update does not say so in one line: $(cat "$work/err")"
[ -z "$(hidden_in "$work/junk/korvanthelm")" ] || fail "a failed update left its copy"
step "an update of START without room starts the old copy and says so in one line"

# A read-only game folder without START.
small_disk "$work/ro" 1m
cp -a "$data/." "$work/ro/"
mount -o remount,ro "$work/ro"
run -- "$work/ro" skip
refused "a read-only folder without START"
grep -q "cannot copy START into $work/ro (Read-only file system)" "$work/err" ||
    fail "a read-only folder without START: $(cat "$work/err")"
step "a read-only folder without START gives the launcher's own line"
step PASS
