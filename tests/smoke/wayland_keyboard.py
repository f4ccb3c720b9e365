#!/usr/bin/env python3
"""A keyboard for the real-window tests on a Wayland compositor: one virtual keyboard (the compositor's
zwp_virtual_keyboard_v1) with the US layout of a PC keyboard, kept for as long as this runs, so that the
window sees one keyboard as a player's own would be, keys held across a change of focus included.

Usage: wayland_keyboard.py < COMMANDS   (WAYLAND_DISPLAY and XDG_RUNTIME_DIR name the compositor)

Each line read is one command: `tap KEY...` (press and release each), `down KEY`, `up KEY`, `type TEXT`
(letters, digits and spaces, tapped one by one). KEY is a letter, a digit or Return, Escape, space. Each
command is done when the compositor has taken it; "ready" and then "done N" (the commands done so far)
are printed on standard output, so the caller can wait for them.

wtype's keyboard types through a keymap made for the text it types, one without a layout name; SDL then
takes its keys by what they type rather than where they are, and SDL 2.26 ends the program with a
segmentation fault when such a keyboard holds a key as a window gets the focus, which is the very case
the tests need. This keyboard's keymap is the one a PC keyboard with the US layout has (xkbcommon's, from
the names evdev, pc105, us), so SDL reads its keys by position, as it reads a player's own keyboard.
"""
import array
import ctypes
import os
import socket
import struct
import sys
import time

# Linux input codes of the keys the tests press (Wayland's key codes are these).
KEYS = {"Escape": 1, "Return": 28, "space": 57}
KEYS.update({d: 2 + i for i, d in enumerate("123456789")})
KEYS["0"] = 11
for row, first in (("qwertyuiop", 16), ("asdfghjkl", 30), ("zxcvbnm", 44)):
    KEYS.update({c: first + i for i, c in enumerate(row)})


def us_keymap():
    """The keymap text of a US PC keyboard, made by xkbcommon."""
    xkb = ctypes.CDLL("libxkbcommon.so.0")
    xkb.xkb_context_new.restype = ctypes.c_void_p
    xkb.xkb_context_new.argtypes = [ctypes.c_int]

    class RuleNames(ctypes.Structure):
        _fields_ = [(name, ctypes.c_char_p) for name in ("rules", "model", "layout", "variant", "options")]

    xkb.xkb_keymap_new_from_names.restype = ctypes.c_void_p
    xkb.xkb_keymap_new_from_names.argtypes = [ctypes.c_void_p, ctypes.POINTER(RuleNames), ctypes.c_int]
    xkb.xkb_keymap_get_as_string.restype = ctypes.c_void_p
    xkb.xkb_keymap_get_as_string.argtypes = [ctypes.c_void_p, ctypes.c_int]
    context = xkb.xkb_context_new(0)
    names = RuleNames(b"evdev", b"pc105", b"us", b"", b"")
    keymap = xkb.xkb_keymap_new_from_names(context, ctypes.byref(names), 0)
    if not context or not keymap:
        sys.exit("wayland_keyboard.py: xkbcommon made no US keymap")
    text = xkb.xkb_keymap_get_as_string(keymap, 1)  # XKB_KEYMAP_FORMAT_TEXT_V1
    return ctypes.string_at(text) + b"\0"


class Connection:
    """Just enough of the Wayland wire protocol: requests out, events in, one object id after another."""

    def __init__(self):
        path = os.path.join(os.environ["XDG_RUNTIME_DIR"], os.environ.get("WAYLAND_DISPLAY", "wayland-0"))
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.socket.connect(path)
        self.next_id = 2  # 1 is the display
        self.buffer = b""

    def new_id(self):
        self.next_id += 1
        return self.next_id - 1

    def send(self, target, opcode, arguments=b"", fds=()):
        header = struct.pack("<II", target, (8 + len(arguments)) << 16 | opcode)
        ancillary = [(socket.SOL_SOCKET, socket.SCM_RIGHTS, array.array("i", fds))] if fds else []
        self.socket.sendmsg([header + arguments], ancillary)

    def events(self):
        """The events that have come, as (object, opcode, arguments)."""
        while len(self.buffer) < 8 or len(self.buffer) < struct.unpack_from("<II", self.buffer)[1] >> 16:
            data = self.socket.recv(65536)
            if not data:
                sys.exit("wayland_keyboard.py: the compositor closed the connection")
            self.buffer += data
        while len(self.buffer) >= 8:
            target, word = struct.unpack_from("<II", self.buffer)
            size = word >> 16
            if len(self.buffer) < size:
                break
            yield target, word & 0xFFFF, self.buffer[8:size]
            self.buffer = self.buffer[size:]

    def roundtrip(self, on_event=None):
        """Waits until the compositor has taken every request sent so far (wl_display.sync)."""
        callback = self.new_id()
        self.send(1, 0, struct.pack("<I", callback))
        while True:
            for target, opcode, arguments in self.events():
                if target == 1 and opcode == 0:
                    sys.exit("wayland_keyboard.py: protocol error: %r" % arguments)
                if target == callback:
                    return
                if on_event:
                    on_event(target, opcode, arguments)


def string_argument(text):
    data = text.encode() + b"\0"
    return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)


def main():
    connection = Connection()
    registry = connection.new_id()
    connection.send(1, 1, struct.pack("<I", registry))  # wl_display.get_registry
    globals_seen = {}

    def on_global(target, opcode, arguments):
        if target == registry and opcode == 0:
            name, length = struct.unpack_from("<II", arguments)
            interface = arguments[8:8 + length - 1].decode()
            globals_seen.setdefault(interface, name)

    connection.roundtrip(on_global)
    for interface in ("wl_seat", "zwp_virtual_keyboard_manager_v1"):
        if interface not in globals_seen:
            sys.exit("wayland_keyboard.py: the compositor offers no " + interface)

    def bind(interface, version):
        new = connection.new_id()
        connection.send(registry, 0, struct.pack("<I", globals_seen[interface]) + string_argument(interface) +
                        struct.pack("<II", version, new))
        return new

    seat = bind("wl_seat", 1)
    manager = bind("zwp_virtual_keyboard_manager_v1", 1)
    keyboard = connection.new_id()
    connection.send(manager, 0, struct.pack("<II", seat, keyboard))  # create_virtual_keyboard
    keymap = us_keymap()
    descriptor = os.memfd_create("keymap")
    os.write(descriptor, keymap)
    connection.send(keyboard, 0, struct.pack("<II", 1, len(keymap)), [descriptor])  # keymap, XKB v1
    os.close(descriptor)
    connection.roundtrip()

    start = time.monotonic()

    def key(name, pressed):
        if name not in KEYS:
            sys.exit("wayland_keyboard.py: no key named " + name)
        stamp = int((time.monotonic() - start) * 1000) & 0xFFFFFFFF
        connection.send(keyboard, 1, struct.pack("<III", stamp, KEYS[name], 1 if pressed else 0))
        connection.roundtrip()

    def tap(name):
        key(name, True)
        time.sleep(0.03)
        key(name, False)
        time.sleep(0.03)

    print("ready", flush=True)
    done = 0
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        command, rest = words[0], words[1:]
        if command == "tap":
            for name in rest:
                tap(name)
        elif command in ("down", "up") and len(rest) == 1:
            key(rest[0], command == "down")
        elif command == "type":
            for character in " ".join(rest):
                tap("space" if character == " " else character.lower())
        else:
            sys.exit("wayland_keyboard.py: not a command: " + line.strip())
        done += 1
        print("done", done, flush=True)


if __name__ == "__main__":
    main()
