#!/usr/bin/env bash
# Runs one command with DISPLAY naming a private Xvfb server of its own, for tests that need an X display
# but no window manager or X input; the command's exit status is the script's.
# Usage: on_private_xvfb.sh COMMAND [ARGUMENTS...]
# Exit status 77 (skipped) when Xvfb is not installed.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=private_xvfb.sh
source "$here/private_xvfb.sh"
# shellcheck source=window_helpers.sh
source "$here/window_helpers.sh"
[ $# -ge 1 ] || { echo "usage: on_private_xvfb.sh COMMAND [ARGUMENTS...]" >&2; exit 2; }
need_tools Xvfb

work="$(mktemp -d /tmp/kor-private-xvfb-XXXXXX)"
trap cleanup_private_run EXIT
start_private_xvfb
status=0
"$@" || status=$?
exit "$status"
