#!/usr/bin/env bash
# Builds the .deb as a Debian package build would (Release, Debian's compiler and hardening flags,
# warnings not errors) into build/deb/, with CPack. With --check it then inspects the package: its files
# against packaging/deb-files.txt, its dependencies, lintian, the manual pages (clean, and naming only the
# paths and programs the package ships: tests/smoke/man_pages_check.sh) and the desktop files, and
# plays it unpacked under Xvfb (tests/smoke/install_smoke.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/deb"
check=no
[ "${1:-}" = "--check" ] && check=yes

export DEB_BUILD_MAINT_OPTIONS="hardening=+all"
eval "$(dpkg-buildflags --export=sh)"
# CMake reads no CPPFLAGS (where Debian puts _FORTIFY_SOURCE).
export CFLAGS="$CFLAGS $CPPFLAGS" CXXFLAGS="$CXXFLAGS $CPPFLAGS"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKOR_BUILD_TESTS=OFF -DKOR_BUILD_BENCH=OFF \
      -DKOR_WERROR=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
(cd "$build" && cpack -G DEB >/dev/null)
deb="$(ls "$build"/korvanthelm_*.deb)"
echo "deb: $deb"
[ "$check" = yes ] || exit 0

fail() {
    echo "deb check: FAIL: $*" >&2
    exit 1
}
work="$(mktemp -d /tmp/kor-deb-check-XXXXXX)"
trap 'rm -rf "$work"' EXIT

# The files, exactly the expected ones.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort >"$work/files"
sort "$root/packaging/deb-files.txt" | diff -u - "$work/files" || fail "the files differ from packaging/deb-files.txt"
echo "deb check: $(wc -l <"$work/files") files as expected"

# The dependencies dpkg-shlibdeps found: the libraries the programs link.
depends="$(dpkg-deb -f "$deb" Depends)"
for library in libc6 libstdc++6 libsdl2-2.0-0 libpng16-16; do
    [[ ",$depends" == *", $library "* || ",$depends" == *",$library "* ]] || fail "Depends lacks $library: $depends"
done
# korexport's FFmpeg libraries, whose package names carry their soname's version.
for library in libavformat libavcodec libavutil; do
    grep -qE "(^|, )$library[0-9]+ " <<<"$depends" || fail "Depends lacks $library: $depends"
done
echo "deb check: Depends: $depends"

# lintian: no error and no warning (informational and experimental notes are allowed).
cp "$deb" "$work/package.deb"
chmod 755 "$work"
lint=(lintian --fail-on error,warning "$work/package.deb")
if [ "$(id -u)" -eq 0 ] && id nobody >/dev/null 2>&1; then
    su nobody -s /bin/sh -c "$(printf '%q ' "${lint[@]}")" || fail "lintian"
else
    "${lint[@]}" || fail "lintian"
fi
echo "deb check: lintian has no error or warning"

# The manual pages render without a warning; the desktop entry and the AppStream file validate.
dpkg-deb -x "$deb" "$work/root"
for page in "$work"/root/usr/share/man/man6/*.6.gz; do
    warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)"
    [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done
"$root/tests/smoke/man_pages_check.sh" "$work/root" || fail "the manual pages name what the package does not ship"
desktop-file-validate "$work/root/usr/share/applications/korvanthelm.desktop" || fail "desktop-file-validate"
appstreamcli validate --pedantic --no-net "$work"/root/usr/share/metainfo/*.metainfo.xml || fail "appstreamcli"
echo "deb check: manual pages, desktop entry and AppStream file are clean"

# Played from the unpacked package: first run's self-test, menu, round trip, CONFIG.DAT's place.
"$root/tests/smoke/install_smoke.sh" "$build" "$work/root"
