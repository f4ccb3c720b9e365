#!/usr/bin/env bash
# The browser tests of the web build (web_test.js) with their reference: START-sim's snap of the main
# menu, drawn in the same game folder the page holds (build/web/check) on the same clock setting.
# Usage: run_web_tests.sh NATIVE_BUILD_DIR WEB_BUILD_DIR
# Exit status 0 pass, 1 fail, 77 skipped (Chromium, node, ImageMagick or a build is missing).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
native="$(cd "${1:?usage: run_web_tests.sh NATIVE_BUILD_DIR WEB_BUILD_DIR}" && pwd)"
web="$(cd "${2:?usage: run_web_tests.sh NATIVE_BUILD_DIR WEB_BUILD_DIR}" && pwd)"

skip() {
    echo "run_web_tests: SKIP: $*"
    exit 77
}
command -v node >/dev/null || skip "node is not installed"
command -v convert >/dev/null || skip "ImageMagick is not installed"
[ -x /usr/bin/chromium ] || [ -n "${CHROMIUM:-}" ] || skip "Chromium is not installed"
[ -f "$web/site/START.wasm" ] && [ -d "$web/check" ] || skip "no web build in $web"
[ -x "$native/START-sim" ] || skip "no START-sim in $native"

work="$(mktemp -d /tmp/kor-web-test-XXXXXX)"
trap 'rm -rf "$work"' EXIT

kortool="$native/tools/kortool/kortool"
# The demo folder's time as the page gives it ("YYYY-MM-DD HH:MM", files.json holds its numbers).
demo_time="$(node -e 'const t = require(process.argv[1]).time;
    const two = (n) => String(n).padStart(2, "0");
    console.log(`${t[0]}-${two(t[1])}-${two(t[2])} ${two(t[3])}:${two(t[4])}`);' "$web/site/demo/files.json")"

# The first run passes the self-test and writes CONFIG.DAT; the second draws the menu at once. kortool
# gives the copied files the demo's time anew, so that START-sim reads the time CHECK.DAT lists whatever
# time zone the build ran in.
cp -a "$web/check" "$work/game"
rm -f "$work/game/CONFIG.DAT"
(cd "$work/game" && "$kortool" check make --time "$demo_time" -o "$work/restamped.dat" $(ls | grep -v '^CHECK\.DAT$') >/dev/null)
printf 'key Space\nquit\n' >"$work/first.txt"
printf 'time 1000000\nsnap menu\nkey q\n' >"$work/second.txt"
(cd "$work/game" && KORSIM_SCRIPT="$work/first.txt" "$native/START-sim" skip >/dev/null 2>&1) || true
[ -f "$work/game/CONFIG.DAT" ] || { echo "run_web_tests: START-sim did not pass the self-test" >&2; exit 1; }
(cd "$work/game" && KORSIM_SCRIPT="$work/second.txt" KORSIM_OUT="$work/out" "$native/START-sim" skip \
    >/dev/null 2>&1) || true
[ -f "$work/out/menu.png" ] || { echo "run_web_tests: START-sim did not snap the menu" >&2; exit 1; }
convert "$work/out/menu.png" -depth 8 "rgb:$work/menu.rgb"

# A player's own folder: a stronghold of its own, a file named like a program, one without an 8.3 name and
# an older copy of the stronghold in a subfolder.
mkdir -p "$work/mine/old"
"$kortool" level make --name "WEB HOLD" --x 10 --y 20 -o "$work/mine/kor00000.lvl" >/dev/null
"$kortool" level make --name "OLD HOLD" --x 30 --y 40 -o "$work/mine/old/KOR00000.LVL" >/dev/null
printf 'not a program' >"$work/mine/START"
printf 'notes' >"$work/mine/README.TEXT"

# A modder's folder as the documented walk-through makes it: the demo's data files with a changed map in
# PICS.DAT, and a CHECK.DAT over the data files with the demo's time (so the new PICS.DAT has it too).
mkdir "$work/mod" "$work/pictures"
for name in "$web/check"/*; do
    case "${name##*/}" in START | KOR.EXE | CHECK.DAT) ;; *) cp "$name" "$work/mod/" ;; esac
done
"$kortool" pics unpack --palette "$work/mod/PALETTE.VGA" "$work/mod/PICS.DAT" "$work/pictures" >/dev/null
convert "$work/pictures/map.png" -fill black -draw 'rectangle 10,10 60,40' "$work/pictures/map.png"
"$kortool" pics pack --palette "$work/mod/PALETTE.VGA" --title "$work/pictures/title.png" \
    --scores "$work/pictures/scores.png" --menu "$work/pictures/menu.png" --map "$work/pictures/map.png" \
    -o "$work/mod/PICS.DAT" >/dev/null
cmp -s "$work/mod/PICS.DAT" "$web/check/PICS.DAT" && { echo "run_web_tests: the mod's PICS.DAT did not change" >&2; exit 1; }
(cd "$work/mod" && "$kortool" check make --time "$demo_time" -o CHECK.DAT $(ls | grep -v '^CHECK\.DAT$') >/dev/null)

# A folder with nothing the game folder can take.
mkdir "$work/notes"
printf 'notes' >"$work/notes/READ ME.TXT"
printf 'not a program' >"$work/notes/KOR.EXE"

node "$here/web_test.js" "$web/site" "$work/menu.rgb" "$work/mine" "$work/mod" "$work/notes"
