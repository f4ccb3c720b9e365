# Sourced by the real-window scripts of the Wayland session: a private sway on its headless backend (the
# pixman renderer, no Xwayland, no input devices of its own), the program's window as sway has it, and the
# clean-up of a run. sway refuses to run as root: the caller runs as an ordinary user.
# The caller provides $work (a scratch folder), a fail function and, while START runs, $start_pid.

sway_pid=""
start_pid=""

# Ends START and sway if they still run and removes the scratch folder (the scripts' EXIT trap).
cleanup_private_sway() {
    if [ -n "$start_pid" ] && kill -0 "$start_pid" 2>/dev/null; then kill "$start_pid" 2>/dev/null || true; fi
    if [ -n "$sway_pid" ]; then kill "$sway_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}

# Starts sway with one output of 1280x1024 and a runtime folder in $work; afterwards $sway_pid is its
# process, and WAYLAND_DISPLAY and SWAYSOCK name it. The program's window floats at the size it asks for,
# without borders, so that its picture is where sway says the window is. The window settings, screenshots
# and caches of the run stay in the scratch folder.
start_private_sway() {
    local runtime="$work/runtime" socket="" ipc="" candidate
    mkdir -m 700 "$runtime"
    cat >"$work/sway.config" <<'CONFIG'
output HEADLESS-1 resolution 1280x1024 position 0 0
xwayland disable
default_border none
default_floating_border none
for_window [app_id="korvanthelm"] floating enable
CONFIG
    unset DISPLAY WAYLAND_DISPLAY SWAYSOCK SDL_VIDEODRIVER XDG_PICTURES_DIR
    export XDG_RUNTIME_DIR="$runtime"
    export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
    WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 sway -c "$work/sway.config" \
        >"$work/sway.log" 2>&1 &
    sway_pid=$!
    for _ in $(seq 100); do
        for candidate in "$runtime"/wayland-*; do
            [ -S "$candidate" ] && socket="$(basename "$candidate")"
        done
        for candidate in "$runtime"/sway-ipc.*.sock; do
            [ -S "$candidate" ] && ipc="$candidate"
        done
        [ -n "$socket" ] && [ -n "$ipc" ] && break
        kill -0 "$sway_pid" 2>/dev/null || fail "sway did not start: $(tail -n 5 "$work/sway.log")"
        sleep 0.1
    done
    [ -n "$socket" ] && [ -n "$ipc" ] || fail "sway made no Wayland socket"
    export WAYLAND_DISPLAY="$socket" SWAYSOCK="$ipc"
    swaymsg -t get_version >/dev/null || fail "sway does not answer"
}

# The newest visible window of the program's app id: "id x y width height", or nothing.
newest_window() {
    swaymsg -r -t get_tree | python3 -c '
import json, sys
found = []
def walk(node):
    if node.get("app_id") == "korvanthelm" and node.get("visible"):
        r = node["rect"]
        found.append((node["id"], r["x"], r["y"], r["width"], r["height"]))
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))
if found:
    print(*max(found))'
}
