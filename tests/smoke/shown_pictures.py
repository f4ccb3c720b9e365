#!/usr/bin/env python3
"""Grabs of an animated window held against the pictures the playback of its recording gives out.

  shown_pictures.py grab WINDOW GEOMETRY OUT LABEL SECONDS [SETTLED_BY]
      grabs the X window WINDOW (GEOMETRY "WIDTHxHEIGHT") again and again for SECONDS, or longer until
      two different pictures are in (or, once the file
      SETTLED_BY exists, until the window has changed and then not changed for half a second; the file
      SETTLED_BY.grabbing says that the first grab is in), each as raw 8-bit
      RGB, zlib-compressed, in the folder OUT, and appends a line per grab to OUT/grabs.txt: the label, the file and the wall
      clock (CLOCK_REALTIME, microseconds) just before and just after the grab
  shown_pictures.py check OUT FRAMES WALL_US CLOCK_US START_US [LABEL...]
      holds each grab of OUT/grabs.txt (of the labels given, or all) against the pictures of the korexport
      frames folder FRAMES (frames.txt and its PNGs, drawn at the window's size) that were on show while
      it was taken. The program's clock read CLOCK_US when the wall clock read WALL_US; the session
      timeline is the program's clock less START_US, the clock its run started at. A grab took some time
      and the window showed its picture some moments after the program presented it, so it must equal
      one of the pictures on show from two display frames before the grab began to two after it ended.
      Every label must have been caught in at least two different pictures (the animation was seen, not
      only one of its states). Exit status 0 when every grab matches; 1 with the grabs that did not.
  shown_pictures.py kind PNG
      prints what a korexport frame shows: "graphics" or "text"
"""
import ctypes
import ctypes.util
import hashlib
import operator
import os
import random
import struct
import subprocess
import sys
import time
import zlib

FRAME_S = 1 / 70.086
SLACK_S = 2 * FRAME_S  # when the grab really happened, either side
SETTLED_S = 0.5  # an animation has ended when the window has not changed for this long


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_uint8)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


def grab(window, geometry, out, label, seconds, settled_by=None):
    """Each grab is one XGetImage of the window's inside: a few milliseconds, so that a grab lands within a
    cursor's blink (import takes far longer)."""
    xlib = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XGetImage.restype = ctypes.POINTER(XImage)
    xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                               ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    xlib.XFree.argtypes = [ctypes.c_void_p]
    display = xlib.XOpenDisplay(None)
    if not display:
        sys.exit("shown_pictures.py: cannot open the display")
    width, height = (int(v) for v in geometry.split("x"))
    os.makedirs(out, exist_ok=True)
    listing = os.path.join(out, "grabs.txt")
    began = time.monotonic()
    z_pixmap = 2
    last_name, changed, changes = None, time.monotonic(), 0
    with open(listing, "a") as grabs:
        # A loaded machine grabs slowly: past SECONDS the grabs go on (up to eight times as long) until two
        # different pictures are in.
        while True:
            spent = time.monotonic() - began
            if spent >= 8 * float(seconds) or (spent >= float(seconds) and changes > 1):
                break
            if (settled_by and os.path.exists(settled_by) and changes > 1 and
                    time.monotonic() - changed > SETTLED_S):
                break
            # Grabs a steady time apart could fall into step with a blink (on a loaded machine a grab can
            # take a whole blink): a little chance in the spacing keeps them out of step.
            time.sleep(random.uniform(0, 0.05))
            before = time.time_ns() // 1000
            image = xlib.XGetImage(display, int(window), 0, 0, width, height, 0xFFFFFFFF, z_pixmap)
            after = time.time_ns() // 1000
            if not image:
                sys.exit("shown_pictures.py: the window cannot be grabbed")
            info = image.contents
            if info.bits_per_pixel != 32:
                sys.exit(f"shown_pictures.py: a display of {info.bits_per_pixel} bits a pixel")
            stride = info.bytes_per_line
            raw = ctypes.string_at(info.data, stride * height)
            xlib.XFree(info.data)
            info.data = None
            xlib.XFree(image)
            if stride != width * 4:
                raw = b"".join(raw[y * stride : y * stride + width * 4] for y in range(height))
            # Little-endian 32-bit pixels, 0x00RRGGBB: the bytes come blue, green, red, pad.
            rgb = bytearray(width * height * 3)
            rgb[0::3], rgb[1::3], rgb[2::3] = raw[2::4], raw[1::4], raw[0::4]
            # A grab equal to one taken before is kept once: its file is named by its contents.
            name = "grab-" + hashlib.sha1(rgb).hexdigest()[:16] + ".rgb.z"
            path = os.path.join(out, name)
            if not os.path.exists(path):
                with open(path, "wb") as shot:
                    shot.write(zlib.compress(bytes(rgb), 1))
            if name != last_name:
                last_name, changed, changes = name, time.monotonic(), changes + 1
            grabs.write(f"{label} {name} {geometry} {before} {after}\n")
            grabs.flush()
            if settled_by and changes == 1:
                open(settled_by + ".grabbing", "w").close()  # the first grab is in: the key may come
    return 0


def load_frames(folder):
    pictures = []
    for line in open(os.path.join(folder, "frames.txt")):
        if line.startswith("#"):
            continue
        name, _clip_start, duration, session_start = line.split()[:4]
        pictures.append((float(session_start), float(session_start) + float(duration), name))
    return pictures


def png_palette_entries(path):
    """The entries of an indexed PNG's palette: 16 for the text screen, 256 for the graphics screen."""
    data = open(path, "rb").read()
    at = 8
    while at + 8 <= len(data):
        (length,) = struct.unpack(">I", data[at : at + 4])
        if data[at + 4 : at + 8] == b"PLTE":
            return length // 3
        at += 12 + length
    sys.exit(f"shown_pictures.py: {path} has no palette")


def samples(rgb, width, height, source_width, source_height):
    """The picture's colour at the middle of each pixel of its source (the graphics screen's 320x200 or the
    text screen's 720x400), scaled into width x height: the window and the player both draw each source
    pixel as a block, but may round a block's edges one pixel apart."""
    picks = operator.itemgetter(*(3 * int((x + 0.5) * width / source_width) + c
                                  for x in range(source_width) for c in range(3)))
    out = bytearray()
    for y in range(source_height):
        row = int((y + 0.5) * height / source_height) * width * 3
        out += bytes(picks(rgb[row : row + width * 3]))
    return bytes(out)


SOURCE_SIZES = {256: (320, 200), 16: (720, 400)}


def check(out, frames, wall_us, clock_us, start_us, labels):
    pictures = load_frames(frames)
    picture_samples = {}

    def picture(name):
        if name not in picture_samples:
            path = os.path.join(frames, name)
            size = SOURCE_SIZES[png_palette_entries(path)]
            width, height = (int(v) for v in subprocess.run(
                ["identify", "-format", "%w %h", path], check=True, stdout=subprocess.PIPE).stdout.split())
            rgb = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True,
                                 stdout=subprocess.PIPE).stdout
            picture_samples[name] = (size, samples(rgb, width, height, *size), (width, height))
        return picture_samples[name]

    to_session = int(clock_us) - int(wall_us) - int(start_us)
    failed = []
    states = {}
    shot_samples = {}
    spans = {}
    for line in open(os.path.join(out, "grabs.txt")):
        label, name, geometry, before, after = line.split()
        if labels and label not in labels:
            continue
        width, height = (int(v) for v in geometry.split("x"))

        def shot(size):
            if (name, size) not in shot_samples:
                rgb = zlib.decompress(open(os.path.join(out, name), "rb").read())
                shot_samples[(name, size)] = samples(rgb, width, height, *size)
            return shot_samples[(name, size)]

        begins = (int(before) + to_session) / 1e6 - SLACK_S
        ends = (int(after) + to_session) / 1e6 + SLACK_S
        candidates = [p[2] for p in pictures if p[0] < ends and p[1] > begins]
        states.setdefault(label, set()).add(name)
        spans.setdefault(label, []).append((begins + SLACK_S, ends - SLACK_S))
        if any(picture(c)[2] == (width, height) and shot(picture(c)[0]) == picture(c)[1] for c in candidates):
            continue
        shown = ", ".join(candidates) or "none"
        if candidates and len(failed) < 3:
            nearest = min((sum(a != b for a, b in zip(shot(picture(c)[0]), picture(c)[1])) // 3, c)
                          for c in candidates[:8])
            shown += f"; the nearest, {nearest[1]}, differs in {nearest[0]} of its pixels"
            nearby = [p for p in pictures if p[0] < ends + 1 and p[1] > begins - 1]
            equal = [p for p in nearby if picture(p[2])[2] == (width, height) and
                     shot(picture(p[2])[0]) == picture(p[2])[1]]
            if equal:
                shown += "; it equals " + ", ".join(f"{p[2]} (on show {p[0]:.3f}-{p[1]:.3f} s)" for p in equal)
        failed.append(f"{label}: {name} ({geometry}, {begins:.3f}-{ends:.3f} s in the session) equals no "
                      f"picture on show then (of {shown})")
    for label in labels or sorted(states):
        seen = len(states.get(label, ()))
        taken = spans.get(label, [(0, 0)])
        print(f"shown_pictures: {label}: {seen} different pictures in {len(taken)} grabs from "
              f"{taken[0][0]:.3f} s to {taken[-1][1]:.3f} s")
        if seen < 2:
            failed.append(f"{label}: the grabs caught {seen} different pictures, not the animation")
    for failure in failed:
        print(f"shown_pictures: {failure}", file=sys.stderr)
    return 1 if failed else 0


def main():
    if len(sys.argv) in (7, 8) and sys.argv[1] == "grab":
        return grab(*sys.argv[2:])
    if len(sys.argv) == 3 and sys.argv[1] == "kind":
        print("graphics" if png_palette_entries(sys.argv[2]) == 256 else "text")
        return 0
    if len(sys.argv) >= 7 and sys.argv[1] == "check":
        return check(*sys.argv[2:7], sys.argv[7:])
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main())
