#!/usr/bin/env bash
# Builds the Windows packages from a build of the `windows` preset: a portable zip that plays where it is
# unzipped, and a per-user installer made with Debian's makensis. With --check LINUX_BUILD_DIR it then
# tests them under Wine on a private Xvfb server: the zip's START.EXE in a real window against the Linux
# build (tests/smoke/wine_window.sh), the zip's folder carried in the ways a player carries it and started
# through its KORVANTHELM.exe (tests/smoke/wine_carry.sh) and the installer's silent install and uninstall
# (tests/smoke/wine_installer.sh).
#
#   scripts/windows.sh BUILD_DIR [--check LINUX_BUILD_DIR]
#
# Into BUILD_DIR/package/:
#   korvanthelm-VERSION-windows.zip   the folder korvanthelm-VERSION/: the game folder (START.EXE, KOR.EXE,
#                                     the DLLs they load, the demo data and its CHECK.DAT) with the
#                                     launcher KORVANTHELM.exe to double-click, kortool.exe, README.txt and
#                                     LICENSE.txt
#   korvanthelm-VERSION-setup.exe     the installer (packaging/windows/korvanthelm.nsi)
# Every file carries the time CHECK.DAT lists and the zip lists its files in one order, so the same build
# gives the same bytes. The zip keeps each time as a DOS time (UTC), an extended time and an NTFS time
# (scripts/windows_zip.py).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:?usage: windows.sh BUILD_DIR [--check LINUX_BUILD_DIR]}" && pwd)"
linux_build=""
if [ "${2:-}" = --check ]; then linux_build="$(cd "${3:?--check needs the Linux build folder}" && pwd)"; fi
host=x86_64-w64-mingw32

fail() {
    echo "windows.sh: FAIL: $*" >&2
    exit 1
}

cmake --build "$build" -j "${KOR_JOBS:-$(nproc)}" >/dev/null || fail "the build failed (cmake --build $build)"
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
version="$(cache_value CMAKE_PROJECT_VERSION)"
deps="$(cache_value KOR_WINDOWS_DEPS)"
demo="$build/demo"
kortool="$build/tools/kortool/kortool.exe"
launcher="$build/tools/launcher/korvanthelm.exe"
icons="$build/assets/icons"
for needed in "$demo/CHECK.DAT" "$kortool" "$launcher" "$icons/256.png"; do
    [ -f "$needed" ] || fail "no $needed: is $build a build of the windows preset?"
done

out="$build/package"
rm -rf "$out"
mkdir -p "$out"
zip_name="korvanthelm-$version"
game="$out/zip/$zip_name"
mkdir -p "$game"

# ---- The game folder: the files CHECK.DAT lists (the demo data and the two programs), and CHECK.DAT ------
# (the build names them in demo-files.txt; the simulator builds in the demo folder are for tests.)
[ -s "$build/demo-files.txt" ] || fail "no $build/demo-files.txt: is $build a build of the windows preset?"
while read -r name; do
    [ -f "$demo/$name" ] || fail "$demo has no $name, which CHECK.DAT lists"
    cp -p "$demo/$name" "$game/$name"
done <"$build/demo-files.txt"
# Every other file, and CHECK.DAT, takes the time the listed files have, so the same build gives the same bytes.
stamp="$(stat -c %Y "$game/PALETTE.VGA")" # (both the modification and the access time)

# ---- The DLLs the programs load -----------------------------------------------------------------------------
# Each program's imports (objdump -p), followed into the DLLs found: those of the dependency prefix and of
# MinGW's runtime travel with the programs; one with an import library in MinGW's Windows API is Windows'
# own. Anything else is an error, so that no zip goes out that needs a DLL it lacks.
search=("$deps/bin" "/usr/lib/gcc/$host/12-posix" "/usr/$host/lib" "/usr/$host/bin")
found_dll() {
    local dir hit
    for dir in "${search[@]}"; do
        hit="$(find "$dir" -maxdepth 1 -iname "$1" 2>/dev/null | head -n1)"
        [ -n "$hit" ] && { echo "$hit"; return 0; }
    done
    return 1
}
is_windows_dll() {
    local lower
    lower="$(printf '%s' "${1%.*}" | tr '[:upper:]' '[:lower:]')"
    [ -f "/usr/$host/lib/lib$lower.a" ] || case "$lower" in api-ms-win-*) true ;; *) false ;; esac
}
shipped=()
imports_of() { "$host-objdump" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr -d '\r'; }
follow() {
    local dll path seen
    for dll in $(imports_of "$1"); do
        for seen in "${shipped[@]}"; do [ "${seen,,}" = "${dll,,}" ] && continue 2; done
        if path="$(found_dll "$dll")"; then
            shipped+=("$(basename "$path")")
            cp "$path" "$game/"
            follow "$path"
        elif ! is_windows_dll "$dll"; then
            fail "$(basename "$1") needs $dll, which is neither built nor a Windows DLL"
        fi
    done
}
for program in "$game"/*.[eE][xX][eE] "$kortool" "$launcher"; do follow "$program"; done
echo "windows.sh: the programs load ${shipped[*]:-no DLL of their own} besides Windows' own"

# ---- The zip --------------------------------------------------------------------------------------------------
crlf() { sed 's/\r*$/\r/' "$1"; }
setup_name="$zip_name-setup.exe"
cp "$kortool" "$game/kortool.exe"
# The launcher in the game folder plays there: the entry a player double-clicks, which gives the intact
# files their listed times before START.EXE runs. (Not an 8.3 name: the game's own searches pass it over.)
cp "$launcher" "$game/KORVANTHELM.exe"
sed "s/@VERSION@/$version/g" "$root/packaging/windows/README.txt" | sed 's/\r*$/\r/' >"$game/README.txt"
crlf "$root/LICENSE" >"$game/LICENSE.txt"
find "$out/zip" -exec touch -h -d "@$stamp" {} +
# The DOS times the zip keeps are taken as UTC, the times CHECK.DAT lists; the extended and NTFS times
# beside them keep the moment itself for the unzip tools that read them.
python3 "$root/scripts/windows_zip.py" "$out/$zip_name-windows.zip" "$out/zip" "$zip_name" || fail "zip failed"
echo "windows.sh: $out/$zip_name-windows.zip ($(unzip -Z1 "$out/$zip_name-windows.zip" | wc -l) files)"

# ---- The installer ------------------------------------------------------------------------------------------
# Its stage: the Start-menu entry's program, the data-file tool, the icon and the texts, and the game folder
# as "game", from which the program lays out each player's own folder.
stage="$out/setup"
mkdir -p "$stage/game"
cp -p "$game"/* "$stage/game/"
mv "$stage/game/kortool.exe" "$stage/game/README.txt" "$stage/game/LICENSE.txt" "$stage/"
# The installation's launcher is the Start-menu entry's, beside the game folder (whose every file a layout
# copies into the player's folder).
rm "$stage/game/KORVANTHELM.exe"
cp "$launcher" "$stage/korvanthelm.exe"
# The icon: the desktop icon's sizes that Windows shows, in one .ico.
convert "$icons/16.png" "$icons/24.png" "$icons/32.png" "$icons/48.png" "$icons/64.png" "$icons/256.png" \
    "$stage/korvanthelm.ico" || fail "cannot make the icon"
find "$stage" -exec touch -h -d "@$stamp" {} +
# The list of the installed files, read by the install and by the uninstall.
{
    echo "; The installed files, written by scripts/windows.sh."
    for part in install uninstall; do
        [ "$part" = install ] && echo '!ifdef INSTALL_FILES' || echo '!ifdef UNINSTALL_FILES'
        for folder in "" game; do
            [ "$part" = install ] && echo "SetOutPath \"\$INSTDIR${folder:+\\$folder}\""
            (cd "$stage/$folder" && find . -maxdepth 1 -type f -printf '%f\n' | LC_ALL=C sort) | while read -r file; do
                [ "$file" = files.nsh ] && continue
                if [ "$part" = install ]; then
                    echo "File \"\${STAGE}${folder:+\\$folder}\\$file\""
                else
                    echo "Delete \"\$INSTDIR${folder:+\\$folder}\\$file\""
                fi
            done
        done
        echo '!endif'
    done
} >"$stage/files.nsh"
[ "$(grep -c '^File ' "$stage/files.nsh")" -eq "$(grep -c '^Delete ' "$stage/files.nsh")" ] || fail "files.nsh"
# Windows' version resource takes four numbers.
file_version="$(printf '%s.0.0.0' "$version" | cut -d. -f1-4)"
makensis -V2 -NOCD -DVERSION="$version" -DFILE_VERSION="$file_version" -DSTAGE="$stage" -DOUTFILE="$out/$setup_name" \
    "$root/packaging/windows/korvanthelm.nsi" >"$out/makensis.log" 2>&1 ||
    fail "makensis failed: $(tail -n 20 "$out/makensis.log")"
echo "windows.sh: $out/$setup_name"

[ -n "$linux_build" ] || exit 0
status=0
"$root/tests/smoke/wine_window.sh" "$build" "$linux_build" || status=$?
[ "$status" -eq 0 ] || [ "$status" -eq 77 ] || exit "$status"
"$root/tests/smoke/wine_carry.sh" "$build" "$linux_build" || status=$?
[ "$status" -eq 0 ] || [ "$status" -eq 77 ] || exit "$status"
"$root/tests/smoke/wine_installer.sh" "$build" || status=$?
[ "$status" -eq 0 ] || [ "$status" -eq 77 ] || exit "$status"
