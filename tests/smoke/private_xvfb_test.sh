#!/usr/bin/env bash
# The real-window scripts' private server and window manager (private_xvfb.sh):
#   - a client still connecting when the only other one leaves is kept: the server does not start afresh
#     and drop it (openbox, started next to the first xprop, was lost that way now and then);
#   - start_window_manager fails, with openbox's own message, when openbox cannot take the screen, instead
#     of leaving the run without a window manager.
# Exit status 0 pass, 1 fail, 77 skipped.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=private_xvfb.sh
source "$here/private_xvfb.sh"
# shellcheck source=window_helpers.sh
source "$here/window_helpers.sh"
need_tools Xvfb xprop python3

work="$(mktemp -d /tmp/kor-private-xvfb-test-XXXXXX)"
trap cleanup_private_run EXIT
fail_logs=(xvfb.log)

start_private_xvfb
# A connection whose setup is sent only after a short-lived client (xprop) has come and gone.
verdict="$(python3 - "${DISPLAY#:}" <<'EOF'
import socket, struct, subprocess, sys

connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
connection.connect("/tmp/.X11-unix/X" + sys.argv[1])
subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True, check=False)
subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True, check=False)
try:
    # Little-endian, protocol 11.0, no authorisation.
    connection.sendall(struct.pack("<BxHHHHxx", ord("l"), 11, 0, 0, 0))
    connection.settimeout(5)
    reply = connection.recv(8)
    print("accepted" if reply[:1] == b"\x01" else "refused")
except OSError as error:
    print("dropped (%s)" % type(error).__name__)
EOF
)"
[ "$verdict" = accepted ] ||
    fail "a client connecting while the only other one left was $verdict: the server started afresh"
step "a client still connecting when the only other one left was kept"

# An openbox that cannot start.
mkdir -p "$work/bin"
printf '#!/bin/sh\necho "openbox: no screen for you" >&2\nexit 1\n' >"$work/bin/openbox"
chmod +x "$work/bin/openbox"
status=0
message="$(PATH="$work/bin:$PATH" start_window_manager 2>&1)" || status=$?
[ "$status" -eq 1 ] || fail "start_window_manager gave status $status with an openbox that cannot start"
case "$message" in
*"openbox did not take the screen"*"no screen for you"*) ;;
*) fail "start_window_manager did not say why: $message" ;;
esac
step "start_window_manager fails, with openbox's message, when openbox cannot take the screen"
step "PASS"
