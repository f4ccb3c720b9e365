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

# The first run passes the self-test and writes CONFIG.DAT; the second draws the menu at once.
cp -a "$web/check" "$work/game"
rm -f "$work/game/CONFIG.DAT"
printf 'key Space\nquit\n' >"$work/first.txt"
printf 'time 1000000\nsnap menu\nkey q\n' >"$work/second.txt"
(cd "$work/game" && KORSIM_SCRIPT="$work/first.txt" "$native/START-sim" skip >/dev/null 2>&1) || true
[ -f "$work/game/CONFIG.DAT" ] || { echo "run_web_tests: START-sim did not pass the self-test" >&2; exit 1; }
(cd "$work/game" && KORSIM_SCRIPT="$work/second.txt" KORSIM_OUT="$work/out" "$native/START-sim" skip \
    >/dev/null 2>&1) || true
[ -f "$work/out/menu.png" ] || { echo "run_web_tests: START-sim did not snap the menu" >&2; exit 1; }
convert "$work/out/menu.png" -depth 8 "rgb:$work/menu.rgb"

# A player's own folder: a stronghold of its own, a file named like a program and one without an 8.3 name.
mkdir "$work/mine"
"$native/tools/kortool/kortool" level make --name "WEB HOLD" --x 10 --y 20 -o "$work/mine/kor00000.lvl" >/dev/null
printf 'not a program' >"$work/mine/START"
printf 'notes' >"$work/mine/README.TEXT"

node "$here/web_test.js" "$web/site" "$work/menu.rgb" "$work/mine"
