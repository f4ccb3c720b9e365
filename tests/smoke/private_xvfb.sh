# Sourced by the real-window scripts: a private Xvfb server on a free display, a window manager on it when
# asked for, and the clean-up of a run.
# The caller provides $work (a scratch folder), a fail function and, while START runs, $start_pid.

xvfb_pid=""
wm_pid=""
start_pid=""

# Ends START, the window manager and the server if they still run and removes the scratch folder (the
# scripts' EXIT trap).
cleanup_private_run() {
    if [ -n "$start_pid" ] && kill -0 "$start_pid" 2>/dev/null; then kill "$start_pid" 2>/dev/null || true; fi
    if [ -n "$wm_pid" ]; then kill "$wm_pid" 2>/dev/null || true; fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}

# Starts the server with a screen of $1 (WIDTHxHEIGHT, default 1280x1024); afterwards $xvfb_pid is its
# process and DISPLAY names it.
# -noreset: by default the server starts afresh whenever its last client leaves, and drops every client
# still connecting at that moment. The first short-lived client (the xprop that waits for openbox, an
# xdotool) could leave just as openbox or START was connecting: openbox then ended with "Failed to open
# the display" and the run went on without a window manager.
start_private_xvfb() {
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 "${1:-1280x1024}x24" -nolisten tcp -noreset 3>"$work/display" \
        2>"$work/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    [ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    export DISPLAY=":$(head -n1 "$work/display")"
    unset WAYLAND_DISPLAY SDL_VIDEODRIVER
    # The window settings, screenshots and caches of the run stay in its scratch folder.
    export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
    unset XDG_PICTURES_DIR
}

# Starts openbox on the server, so that fullscreen really happens, and waits until it manages the screen;
# afterwards $wm_pid is its process. Fails when openbox ends or has not taken the screen within 5 s: a run
# without a window manager fails later and far from its cause (fullscreen does not happen).
# openbox runs its --startup command once it has started up and is about to take events. Its
# _NET_SUPPORTING_WM_CHECK comes much earlier, at the start of its start-up: a window mapped between the
# two can stay unmanaged and unshown.
start_window_manager() {
    rm -f "$work/openbox.started"
    openbox --sm-disable --startup "touch '$work/openbox.started'" >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    for _ in $(seq 50); do
        [ -e "$work/openbox.started" ] && return 0
        kill -0 "$wm_pid" 2>/dev/null || break
        sleep 0.1
    done
    fail "openbox did not take the screen of $DISPLAY: $(cat "$work/openbox.log")"
}
