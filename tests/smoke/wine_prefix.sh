# Sourced by scripts/windows.sh and the Wine tests of the packages: the Wine of a run and its prefix. The
# prefix is the build tree's own (BUILD_DIR/wine-packages, or WINEPREFIX when set), made once (about 10 s)
# and used by every later run, one run at a time; Wine says nothing (WINEDEBUG=-all) and installs no Mono
# or Gecko, which nothing here needs. The caller provides $build; afterwards $wine is Wine's 64-bit loader,
# $wineserver its server and WINEPREFIX names the prefix.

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
