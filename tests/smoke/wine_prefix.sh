# Sourced by the Wine tests of the packages (started by scripts/windows.sh): the Wine of a run and its
# prefix, and the opening every such test shares. The prefix is the build tree's own (BUILD_DIR/wine-packages,
# or WINEPREFIX when set), made once (about 10 s) and used by every later run, one run at a time; Wine says
# nothing (WINEDEBUG=-all) and installs no Mono or Gecko, which nothing here needs. The caller provides
# $build; afterwards $wine is Wine's 64-bit loader, $wineserver its server and WINEPREFIX names the prefix.

wine=""
wineserver=""

# Finds wine64 and makes the prefix when it is missing; status 1 (with the reason on standard error) when
# there is no wine64 or the prefix cannot be made.
use_wine_prefix() {
    wine="$(command -v wine64 || true)"
    [ -n "$wine" ] || { [ -x /usr/lib/wine/wine64 ] && wine=/usr/lib/wine/wine64; }
    [ -n "$wine" ] || {
        echo "wine64 is not installed" >&2
        return 1
    }
    wineserver="$(command -v wineserver || echo /usr/lib/wine/wineserver)"
    export WINEPREFIX="${WINEPREFIX:-$build/wine-packages}" WINEDEBUG=-all WINEARCH=win64
    export WINEDLLOVERRIDES="mscoree,mshtml="
    [ -f "$WINEPREFIX/.korvanthelm-ready" ] && return 0
    mkdir -p "$WINEPREFIX"
    # No display while the prefix is made: Wine shows no window then.
    env -u DISPLAY -u WAYLAND_DISPLAY "$wine" wineboot --init >"$WINEPREFIX/.wineboot.log" 2>&1 &&
        "$wineserver" --wait 2>/dev/null ||
        { [ -f "$WINEPREFIX/system.reg" ] || { echo "cannot make the Wine prefix $WINEPREFIX" >&2; return 1; }; }
    touch "$WINEPREFIX/.korvanthelm-ready"
}

# Ends the prefix's Wine server and every program still running in it (the tests' EXIT trap).
stop_wine() {
    [ -n "$wineserver" ] && [ -n "${WINEPREFIX:-}" ] && "$wineserver" --kill 2>/dev/null || true
}

# Ends Wine and the private server, and removes the work folder.
finish_wine_test() {
    stop_wine
    cleanup_private_run
}

# The opening of a Wine test, once it has found what it needs (private_xvfb.sh and window_helpers.sh
# sourced before): the prefix (no Wine skips the test), a work folder /tmp/kor-$1-XXXXXX, the EXIT trap
# that ends it all, the logs shown on failure, and the private Xvfb, with openbox when $2 is "openbox".
begin_wine_test() {
    use_wine_prefix || skip "no Wine"
    # shellcheck disable=SC2034 # the caller's and private_xvfb.sh's
    work="$(mktemp -d "/tmp/kor-$1-XXXXXX")"
    trap finish_wine_test EXIT
    # shellcheck disable=SC2034 # read by window_helpers.sh
    fail_logs=("*.out" "*.err")
    # shellcheck disable=SC2034
    program_name="the program"
    start_private_xvfb
    if [ "${2:-}" = openbox ]; then
        start_window_manager
        step "Xvfb on $DISPLAY with openbox, Wine prefix $WINEPREFIX"
    else
        step "Xvfb on $DISPLAY, Wine prefix $WINEPREFIX"
    fi
}
