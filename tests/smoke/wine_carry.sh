#!/usr/bin/env bash
# The Windows zip's folder carried in the ways a player carries a folder, then started as a player starts
# it, through its launcher KORVANTHELM.exe, under Wine on a private Xvfb server. The ways: the zip as
# Windows' own extraction reads it (its DOS times taken as local times, 12 hours behind UTC to 14 ahead),
# the zip read by a tool that takes only its NTFS times, a copy without times, a git clone, and a FAT image
# written in one zone and read in another. Each copy is tried intact and with one byte of one listed file
# changed (its length and time kept). START.EXE's first-run check must pass the intact copy and ask
# nothing (its main menu follows the key at once, and CONFIG.DAT is created); in a changed copy it must
# ask, and the files as START.EXE checked them must fail in that file alone ("File data incorrect.",
# told by the Linux kortool's verify, which gives the check's own verdicts). Last, a copy that lost
# SDL2.dll: the launcher says so in one line and does not end with status 0.
# Usage: wine_carry.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR
# Exit status 0 pass, 1 fail, 77 skipped (a tool, the zip or the Linux build is missing).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(cd "${1:?usage: wine_carry.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR}" && pwd)"
linux="$(cd "${2:?usage: wine_carry.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR}" && pwd)"

# shellcheck source=private_xvfb.sh
source "$here/private_xvfb.sh"
# shellcheck source=window_helpers.sh
source "$here/window_helpers.sh"
# shellcheck source=wine_prefix.sh
source "$here/wine_prefix.sh"
need_tools Xvfb xdotool python3 unzip zip git mformat mcopy
zip="$(find "$build/package" -maxdepth 1 -name 'korvanthelm-*-windows.zip' 2>/dev/null | head -n1)"
[ -n "$zip" ] || skip "no zip in $build/package (scripts/windows.sh $build makes it)"
kortool="$linux/tools/kortool/kortool"
[ -x "$kortool" ] || skip "no Linux kortool in $linux"
begin_wine_test wine-carry
# shellcheck disable=SC2034 # read by window_helpers.sh
fail_logs=("case-*.err")

# The folder as the zip holds it, and two zips made from it: one with DOS times alone (as UTC clock times,
# which Windows' extraction takes for local ones) and one whose only exact times are the NTFS field's.
unzip -q "$zip" -d "$work/ref"
name="$(cd "$work/ref" && ls)"
[ -f "$work/ref/$name/KORVANTHELM.exe" ] || fail "the zip has no KORVANTHELM.exe in $name"
(cd "$work/ref" && TZ=UTC0 zip -qrX "$work/dos.zip" "$name")
python3 "$root/scripts/windows_zip.py" --without-extended-time "$work/ntfs.zip" "$work/ref" "$name"

# An unzip tool that honours the NTFS field alone: every file gets the modification time that field holds.
ntfs_unzip() {
    python3 - "$1" <<'EOF'
import os, struct, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as archive:
    for info in archive.infolist():
        archive.extract(info)
        extra, found = info.extra, None
        while len(extra) >= 4:
            tag, size = struct.unpack("<HH", extra[:4])
            if tag == 0x000A and size >= 32 and struct.unpack("<HH", extra[8:12]) == (1, 24):
                found = struct.unpack("<Q", extra[12:20])[0]
            extra = extra[4 + size:]
        if found is None:
            sys.exit("%s has no NTFS time" % info.filename)
        moment_ns = (found - 116444736000000000) * 100
        os.utime(info.filename, ns=(moment_ns, moment_ns))
EOF
}

# Carries the zip's folder by way $1 (in zone $2; the FAT image is read in zone $3) into the new folder $4.
carry() {
    local way=$1 zone=$2 other=$3 target=$4 place
    place="$(dirname "$target")"
    mkdir -p "$place"
    case "$way" in
    explorer) (cd "$place" && TZ="$zone" unzip -q "$work/dos.zip") ;;
    ntfs) (cd "$place" && TZ="$zone" ntfs_unzip "$work/ntfs.zip") ;;
    cp) cp -r "$work/ref/$name" "$place/" ;;
    git)
        rm -rf "$work/repo" && cp -a "$work/ref/$name" "$work/repo"
        (cd "$work/repo" && git init -q && git add . &&
            git -c user.name=Player -c user.email=player@example.invalid commit -qm folder)
        TZ="$zone" git clone -q "$work/repo" "$place/$name"
        rm -rf "$place/$name/.git"
        ;;
    fat)
        rm -f "$work/stick.img"
        TZ="$zone" mformat -C -i "$work/stick.img" -T 81920 -h 16 -s 32 ::
        (cd "$work/ref" && TZ="$zone" mcopy -s -m -Q -i "$work/stick.img" "$name" ::/)
        (cd "$place" && TZ="$other" mcopy -s -m -Q -i "$work/stick.img" "::/$name" .)
        ;;
    esac
    mv "$place/$name" "$target"
}

# One byte of the file changed, its length and time kept.
change_one_byte() {
    python3 - "$1" <<'EOF'
import os, sys
info = os.stat(sys.argv[1])
with open(sys.argv[1], "r+b") as handle:
    handle.seek(info.st_size // 2)
    byte = handle.read(1)[0]
    handle.seek(info.st_size // 2)
    handle.write(bytes([byte ^ 1]))
os.utime(sys.argv[1], ns=(info.st_atime_ns, info.st_mtime_ns))
EOF
}

# The first start through KORVANTHELM.exe: the self-test's key, then what START.EXE did next (the main menu
# or the damage question); the window is then closed. Sets outcome to "menu" or "asked".
first_start() {
    local folder=$1 log=$2 window=""
    (cd "$folder" && exec env KOR_TRACE_ACTIVITY=1 "$wine" KORVANTHELM.exe skip </dev/null >"$log.out" 2>"$log.err") ||
        fail "KORVANTHELM.exe gave status $?"
    for _ in $(seq 300); do
        grep -q "kor: self-test: press any key at" "$log.err" 2>/dev/null && break
        sleep 0.1
    done
    grep -q "kor: self-test: press any key at" "$log.err" || fail "$label: START.EXE's self-test did not start"
    outcome=""
    for _ in $(seq 150); do
        window="$(newest_window)"
        if [ -n "$window" ]; then
            xdotool windowfocus "$window" 2>/dev/null || true
            xdotool key --window "$window" space 2>/dev/null || true
        fi
        if grep -q "kor: main menu at" "$log.err"; then
            outcome=menu
        elif grep -q "kor: self-test: damaged files at" "$log.err"; then
            outcome=asked
        fi
        [ -n "$outcome" ] && break
        sleep 0.2
    done
    [ -n "$outcome" ] || fail "$label: after the self-test's key START.EXE reached neither the menu nor a question"
    window="$(newest_window)"
    [ -n "$window" ] && python3 "$here/close_window.py" "$window"
    timeout 30 "$wineserver" --wait || fail "$label: START.EXE did not end after its window was closed"
}

# The ways a folder is carried: (way, zone, the zone a FAT image is read in). POSIX names the offset west
# of UTC: "<+09>-9" is 9 hours ahead.
carriers=("explorer <-12>12 -" "explorer <-05>5 -" "explorer <+01>-1 -" "explorer <+09>-9 -"
    "explorer <+14>-14 -" "ntfs America/New_York -" "cp UTC0 -" "git Asia/Tokyo -"
    "fat Asia/Tokyo America/New_York")
changed_files=(PICS.DAT HELP.DAT KOR00003.LVL)
index=0
for carrier in "${carriers[@]}"; do
    read -r way zone other <<<"$carrier"
    for changed in "" "${changed_files[$((index % ${#changed_files[@]}))]}"; do
        index=$((index + 1))
        [ "$other" = - ] && other=""
        label="$way in $zone${other:+, read in $other}, ${changed:-intact}"
        folder="$work/player-$index/played"
        carry "$way" "$zone" "$other" "$folder"
        [ -z "$changed" ] || change_one_byte "$folder/$changed"
        first_start "$folder" "$work/case-$index"
        (cd "$folder" && "$kortool" check verify CHECK.DAT >"$work/verify-$index.txt" 2>&1) || true
        failed="$(grep '^Checking' "$work/verify-$index.txt" | grep -v 'Passed\.$' | sed 's/  */ /g' || true)"
        if [ -z "$changed" ]; then
            [ "$outcome" = menu ] || fail "$label: the first start's check asked: $(cat "$work/verify-$index.txt")"
            [ -z "$failed" ] || fail "$label: after the first start files fail: $failed"
            [ -f "$folder/CONFIG.DAT" ] || fail "$label: no CONFIG.DAT after a passed first start"
        else
            [ "$outcome" = asked ] || fail "$label: the first start's check passed a changed $changed"
            [ "$failed" = "Checking $changed ... Failed! File data incorrect." ] ||
                fail "$label: not $changed alone fails: $failed"
        fi
        step "$label: $([ -z "$changed" ] && echo "passed its first start" || echo "$changed alone failed")"
    done
done
# A copy that lost the library START.EXE loads: Windows' loader ends START.EXE at once and shows nothing
# (Wine's own word is silenced), so the launcher must say it, and not end with status 0.
label="a copy without SDL2.dll"
folder="$work/no-library/played"
carry cp UTC0 - "$folder"
rm "$folder/SDL2.dll"
status=0
(cd "$folder" && exec "$wine" KORVANTHELM.exe skip </dev/null >"$work/case-no-library.out" \
    2>"$work/case-no-library.err") || status=$?
timeout 30 "$wineserver" --wait || fail "$label: the programs did not end"
[ "$status" -ne 0 ] || fail "$label: KORVANTHELM.exe gave status 0"
said="$(tr -d '\r' <"$work/case-no-library.err")"
[ "$(echo "$said" | grep -c .)" -eq 1 ] && echo "$said" | grep -q "^korvanthelm: cannot start .*START\.EXE: a library it loads .* is missing" ||
    fail "$label: KORVANTHELM.exe did not say in one line that a library is missing"
step "$label: status $status, \"$said\""
step "PASS"
