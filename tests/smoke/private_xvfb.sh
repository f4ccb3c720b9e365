# Sourced by the real-window scripts: starts a private Xvfb server on a free display.
# The caller provides $work (a scratch folder) and a fail function; afterwards $xvfb_pid is the server's
# process (the caller kills it on exit) and DISPLAY names it.
start_private_xvfb() {
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    [ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    export DISPLAY=":$(head -n1 "$work/display")"
    unset WAYLAND_DISPLAY SDL_VIDEODRIVER
}
