#!/usr/bin/env python3
"""Facts about pictures for the real-window tests.

  picture_facts.py shape FILE.png
      prints the pHYs chunk as "ACROSS:DOWN UNIT", or "none"
  picture_facts.py notice SHOT.rgb WIDTH HEIGHT X Y W H
      exit status 0 when the rectangle of the raw 8-bit RGB window grab holds only black and white with
      some white (a notice of white text on black), 1 otherwise
"""
import struct
import sys
import zlib


def png_chunks(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"picture_facts.py: {path} is not a PNG")
    at = 8
    while at + 12 <= len(data):
        (length,) = struct.unpack(">I", data[at : at + 4])
        kind = data[at + 4 : at + 8]
        body = data[at + 8 : at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length : at + 12 + length])
        if zlib.crc32(kind + body) != crc:
            sys.exit(f"picture_facts.py: {path}: bad check sum in {kind!r}")
        yield kind, body
        at += 12 + length


def shape(path):
    for kind, body in png_chunks(path):
        if kind == b"pHYs":
            across, down, unit = struct.unpack(">IIB", body)
            print(f"{across}:{down} {unit}")
            return 0
    print("none")
    return 0


def notice(path, width, height, x, y, w, h):
    shot = open(path, "rb").read()
    if len(shot) != width * height * 3:
        sys.exit("picture_facts.py: the grab's size does not match")
    white = other = 0
    for row in range(y, y + h):
        for column in range(x, x + w):
            i = (row * width + column) * 3
            pixel = shot[i : i + 3]
            if pixel == b"\xff\xff\xff":
                white += 1
            elif pixel != b"\x00\x00\x00":
                other += 1
    return 0 if other == 0 and white * 20 >= w * h else 1


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "shape":
        return shape(sys.argv[2])
    if len(sys.argv) == 9 and sys.argv[1] == "notice":
        return notice(sys.argv[2], *(int(v) for v in sys.argv[3:]))
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main())
