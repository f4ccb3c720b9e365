#!/usr/bin/env bash
# Builds the .debs as a Debian package build would (Release, Debian's compiler and hardening flags,
# warnings not errors) into build/deb/, with CPack: korvanthelm, and korvanthelm-export (korexport, which
# the game recommends). With --check it then inspects them: their files against packaging/deb-files.txt
# and packaging/deb-export-files.txt, their dependencies (the game's without FFmpeg), lintian, the manual
# pages (clean, and naming only the paths and programs the packages ship: tests/smoke/man_pages_check.sh)
# and the desktop files, and plays the game unpacked on its own under Xvfb (tests/smoke/install_smoke.sh).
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
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb="$(ls "$build"/korvanthelm_*.deb)"
# The exporter's package is made where korexport is built (FFmpeg's development libraries found).
export_deb="$(ls "$build"/korvanthelm-export_*.deb 2>/dev/null || true)"
echo "deb: $deb ${export_deb:-(no korexport, no korvanthelm-export)}"
[ "$check" = yes ] || exit 0
[ -n "$export_deb" ] || { echo "deb check: FAIL: no korvanthelm-export package (korexport not built)" >&2; exit 1; }

fail() {
    echo "deb check: FAIL: $*" >&2
    exit 1
}
work="$(mktemp -d /tmp/kor-deb-check-XXXXXX)"
trap 'rm -rf "$work"' EXIT

# The files of each package, exactly the expected ones.
for pair in "$deb:deb-files.txt" "$export_deb:deb-export-files.txt"; do
    package="${pair%%:*}" list="${pair##*:}"
    dpkg-deb -c "$package" | awk '$1 !~ /^d/ { print $6 }' | sort >"$work/files"
    sort "$root/packaging/$list" | diff -u - "$work/files" || fail "$(basename "$package"): the files differ from packaging/$list"
    echo "deb check: $(basename "$package"): $(wc -l <"$work/files") files as expected"
done

# The dependencies dpkg-shlibdeps found: the libraries the programs link. The game needs no FFmpeg and
# recommends the exporter; the exporter needs FFmpeg's libraries, whose package names carry their
# soname's version.
has() { [[ ",$1" == *", $2 "* || ",$1" == *",$2 "* ]]; }
depends="$(dpkg-deb -f "$deb" Depends)"
for library in libc6 libstdc++6 libsdl2-2.0-0 libpng16-16; do
    has "$depends" "$library" || fail "Depends lacks $library: $depends"
done
! grep -qE "libav(format|codec|util)" <<<"$depends" || fail "the game depends on FFmpeg: $depends"
[ "$(dpkg-deb -f "$deb" Recommends)" = korvanthelm-export ] || fail "the game does not recommend korvanthelm-export"
export_depends="$(dpkg-deb -f "$export_deb" Depends)"
for library in libavformat libavcodec libavutil; do
    grep -qE "(^|, )$library[0-9]+ " <<<"$export_depends" || fail "korvanthelm-export's Depends lacks $library: $export_depends"
done
echo "deb check: Depends: $depends; Recommends: korvanthelm-export"
echo "deb check: korvanthelm-export Depends: $export_depends"

# lintian: no error and no warning (informational and experimental notes are allowed).
cp "$deb" "$work/package.deb"
cp "$export_deb" "$work/export.deb"
chmod 755 "$work"
lint=(lintian --fail-on error,warning "$work/package.deb" "$work/export.deb")
if [ "$(id -u)" -eq 0 ] && id nobody >/dev/null 2>&1; then
    su nobody -s /bin/sh -c "$(printf '%q ' "${lint[@]}")" || fail "lintian"
else
    "${lint[@]}" || fail "lintian"
fi
echo "deb check: lintian has no error or warning"

# The manual pages render without a warning; the desktop entry and the AppStream file validate. Both
# packages are unpacked together, as installed side by side (the pages refer to each other).
dpkg-deb -x "$deb" "$work/root"
dpkg-deb -x "$export_deb" "$work/both"
dpkg-deb -x "$deb" "$work/both"
for page in "$work"/both/usr/share/man/man6/*.6.gz; do
    warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)"
    [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done
"$root/tests/smoke/man_pages_check.sh" "$work/both" || fail "the manual pages name what the package does not ship"
desktop-file-validate "$work/root/usr/share/applications/korvanthelm.desktop" || fail "desktop-file-validate"
appstreamcli validate --pedantic --no-net "$work"/root/usr/share/metainfo/*.metainfo.xml || fail "appstreamcli"
echo "deb check: manual pages, desktop entry and AppStream file are clean"

# Played from the unpacked package: first run's self-test, menu, round trip, CONFIG.DAT's place.
"$root/tests/smoke/install_smoke.sh" "$build" "$work/root"
