#!/usr/bin/env python3
"""Compares a window screenshot with the simulator's frames of the same screen.

Usage: compare_frame.py SHOT.rgb WIDTH HEIGHT RECT_X RECT_Y RECT_W RECT_H REF1.rgb REF2.rgb [TOLERANCE]

SHOT.rgb is the window as raw 8-bit RGB; the picture is expected scaled into the rectangle given. REF1 and
REF2 are 320x200 raw RGB frames of the simulator taken with different random seeds: only the pixels that
agree in both (the picture, not the random stars) are compared. Exit status 0 when enough of them match.
TOLERANCE is how far a colour component may be off (default 6); 0 asks for every sample exactly.
"""
import sys

TOLERANCE = 6  # the simulator scales 6-bit DAC components to 8 bits its own way


def main():
    if len(sys.argv) not in (10, 11):
        sys.exit(__doc__)
    tolerance = int(sys.argv[10]) if len(sys.argv) == 11 else TOLERANCE
    shot_path = sys.argv[1]
    width, height, rx, ry, rw, rh = (int(v) for v in sys.argv[2:8])
    shot = open(shot_path, "rb").read()
    ref1 = open(sys.argv[8], "rb").read()
    ref2 = open(sys.argv[9], "rb").read()
    if len(shot) != width * height * 3 or len(ref1) != 320 * 200 * 3 or len(ref2) != len(ref1):
        sys.exit("compare_frame.py: image sizes do not match the arguments")

    def pixel(data, w, x, y):
        i = (y * w + x) * 3
        return data[i], data[i + 1], data[i + 2]

    compared = matched = coloured = 0
    for y in range(3, 200, 8):
        for x in range(3, 320, 8):
            expected = pixel(ref1, 320, x, y)
            if expected != pixel(ref2, 320, x, y):
                continue  # a star of one of the runs
            wx = rx + int((x + 0.5) * rw / 320)
            wy = ry + int((y + 0.5) * rh / 200)
            got = pixel(shot, width, wx, wy)
            compared += 1
            if all(abs(a - b) <= tolerance for a, b in zip(got, expected)):
                matched += 1
                if any(expected):
                    coloured += 1
    share = matched / compared if compared else 0.0
    print(f"compare_frame: {matched}/{compared} sample pixels match ({coloured} of them not black)")
    ok = compared >= 200 and (share >= 0.9 if tolerance else matched == compared) and coloured >= 20
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
