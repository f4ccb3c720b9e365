#!/usr/bin/env bash
# Each look of the real window (window.conf's look) under a private Xvfb: the window grabbed while it shows
# the high scores is, pixel for pixel, the look's own function (look_picture) drawn from START-sim's snap
# of the same screen at the picture's rectangle, with black borders around it: sharp, scanlines and crt
# in a window of another shape than 4:3, and crt in integer scaling.
# Usage: window_looks.sh BUILD_DIR LOOK_PICTURE   Exit status 0 pass, 1 fail, 77 skipped.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:?usage: window_looks.sh BUILD_DIR LOOK_PICTURE}" && pwd)"
look_picture="${2:?usage: window_looks.sh BUILD_DIR LOOK_PICTURE}"
demo="$build/demo"

# shellcheck source=private_xvfb.sh
source "$here/private_xvfb.sh"
# shellcheck source=window_helpers.sh
source "$here/window_helpers.sh"
need_tools Xvfb xdotool import convert python3
find_start
sim="$build/START-sim"
kortool="$build/tools/kortool/kortool"
[ -x "$sim" ] && [ -x "$kortool" ] && [ -x "$look_picture" ] || skip "no START-sim, kortool or look_picture"

work="$(mktemp -d /tmp/kor-window-looks-XXXXXX)"
trap cleanup_private_run EXIT
start_private_xvfb
settings="$XDG_CONFIG_HOME/korvanthelm/window.conf"
mkdir -p "$(dirname "$settings")"
cp -r "$demo" "$work/game"
[ -e "$work/game/CONFIG.DAT" ] || "$kortool" config new "$work/game/CONFIG.DAT" >/dev/null

# The high-score screen as the simulator draws it.
sim_snap_rgb $'key h\nwait 3000\nsnap scores\nquit\n' scores "$work/ref-out" "$work/ref.rgb"

# Exit status 0 when the grab $1 ($2 x $3) shows $4 (raw RGB of the rectangle $5 $6 $7 $8) inside the
# rectangle and black outside it; prints how many pixels differ.
same_picture() {
    python3 - "$@" <<'PY'
import sys
shot, width, height, expected, x0, y0, w, h = sys.argv[1], *map(int, sys.argv[2:4]), sys.argv[4], *map(int, sys.argv[5:9])
shot = open(shot, "rb").read()
expected = open(expected, "rb").read()
if len(shot) != width * height * 3 or len(expected) != w * h * 3:
    print(f"sizes differ: grab {len(shot)} bytes for {width}x{height}, picture {len(expected)} for {w}x{h}")
    sys.exit(1)
inside = outside = 0
for y in range(height):
    row = shot[y * width * 3:(y + 1) * width * 3]
    if y0 <= y < y0 + h:
        if row[x0 * 3:(x0 + w) * 3] != expected[(y - y0) * w * 3:(y - y0 + 1) * w * 3]:
            got = row[x0 * 3:(x0 + w) * 3]
            want = expected[(y - y0) * w * 3:(y - y0 + 1) * w * 3]
            inside += sum(got[i:i + 3] != want[i:i + 3] for i in range(0, w * 3, 3))
        outside += sum(1 for v in row[:x0 * 3] + row[(x0 + w) * 3:] if v)
    else:
        outside += sum(1 for v in row if v)
print(f"{inside} pixels of the picture differ, {outside} border bytes are not black")
sys.exit(0 if inside == 0 and outside == 0 else 1)
PY
}

# One case: the settings lines $1, the window's size $2 x $3, the picture's rectangle $4 (x y w h), the look
# $5 and what the case is $6.
check_look() {
    printf '%b' "$1" >"$settings"
    launch skip
    find_window
    wait_line "kor: main menu at"
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    xdotool key --clearmodifiers h
    wait_line "kor: high scores at"
    local rect_w rect_h verdict=""
    read -r _ _ rect_w rect_h <<<"$4"
    "$look_picture" "$5" "$work/ref.rgb" 320 200 "$rect_w" "$rect_h" "$work/expected.rgb" ||
        fail "look_picture failed"
    for _ in $(seq 20); do
        if grab_once "$work/shot.rgb" && [ "$shot_width $shot_height" = "$2 $3" ]; then
            # shellcheck disable=SC2086
            verdict="$(same_picture "$work/shot.rgb" "$shot_width" "$shot_height" "$work/expected.rgb" $4)" && {
                step "$6: $verdict"
                kill -TERM "$start_pid"
                wait_end 10
                return 0
            }
        fi
        sleep 0.25
    done
    cp "$work/shot.png" "/tmp/window_looks_failed_$5.png" || true
    fail "$6: the window is not the look's picture ($verdict); grab kept in /tmp/window_looks_failed_$5.png"
}

# 1000x760 is wider than 4:3 by a little: the picture is 1000x750, five rows from the top, and its height
# no whole multiple of the 400 lines.
for look in sharp scanlines crt; do
    check_look "window = 1000x760\nlook = $look\n" 1000 760 "0 5 1000 750" "$look" "$look in a 1000x760 window"
done
check_look "window = 960x720\nscaling = integer\nlook = crt\n" 960 720 "80 60 800 600" crt \
    "crt in integer scaling at 960x720 (800x600, every source row three rows)"
step "PASS"
