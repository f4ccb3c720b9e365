#!/usr/bin/env bash
# The manual pages of an installation tell what it installs: every absolute path they name exists in the
# installed tree, every page they refer to (NAME(6)) is installed, no placeholder of the build is left,
# and they name no simulator build (START-sim and KOR-sim.EXE are for the source tree's tests and are not
# installed).
# Usage: man_pages_check.sh ROOT   ROOT: the installed tree (an unpacked .deb, a DESTDIR, or /)
# Exit status 0 pass, 1 fail.
set -euo pipefail
root="${1:?usage: man_pages_check.sh ROOT}"
fail() {
    echo "man_pages_check: FAIL: $*" >&2
    exit 1
}
pages=("$root"/usr/share/man/man6/*.6.gz "$root"/usr/local/share/man/man6/*.6.gz)
checked=0
for page in "${pages[@]}"; do
    [ -f "$page" ] || continue
    name="$(basename "$page")"
    source="$(zcat "$page")"
    ! grep -q '@[A-Z_]*@' <<<"$source" || fail "$name keeps a placeholder: $(grep -o '@[A-Z_]*@' <<<"$source" | head -n1)"
    while read -r path; do
        [ -n "$path" ] || continue
        [ -e "$root$path" ] || fail "$name names $path, which is not installed"
    done < <(grep -oE '(^|[[:space:]])/[A-Za-z0-9_.+/-]+' <<<"$source" | sed 's/^[[:space:]]*//; s/\.$//')
    while read -r other; do
        [ -n "$other" ] || continue
        [ -n "$(find "$root" -path "*/man6/$other.6.gz" -print -quit)" ] || fail "$name refers to $other(6), which is not installed"
    done < <(grep -oE '^\.BR [A-Za-z]+ \(6\)' <<<"$source" | awk '{ print $2 }')
    ! grep -qE '\\?-sim([^A-Za-z]|$)' <<<"$source" || fail "$name names a simulator build, which is not installed"
    checked=$((checked + 1))
done
[ "$checked" -gt 0 ] || fail "no manual pages under $root"
echo "man_pages_check: $checked pages name only what is installed"
