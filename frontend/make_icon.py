#!/usr/bin/env python3
"""Draws the home-computer title's 32x32 icon and writes it as an .ico file.

usage: make_icon.py OUT.ico
A beige computer with a dark screen and a green prompt over a slate disc.
"""
import math
import struct
import sys

SIZE = 32


def pixel(x, y):
    cx, cy = x + 0.5 - SIZE / 2, y + 0.5 - SIZE / 2
    if math.hypot(cx, cy) > 15.5:
        return None  # transparent outside the disc
    if 5 <= x <= 26 and 6 <= y <= 21:  # the monitor
        if 8 <= x <= 23 and 9 <= y <= 18:
            if y == 12 and 10 <= x <= 13:
                return (80, 230, 90)  # the prompt
            return (20, 30, 40)
        return (225, 215, 185)
    if 3 <= x <= 28 and 23 <= y <= 26:  # the keyboard
        return (200, 190, 160) if (x + y) % 3 else (150, 140, 120)
    return (60, 80, 110)


def main():
    out = sys.argv[1]
    rows, mask = [], []
    for y in reversed(range(SIZE)):  # bottom-up
        row, bits = b"", 0
        for x in range(SIZE):
            p = pixel(x, y)
            if p is None:
                row += bytes((0, 0, 0, 0))
                bits |= 1 << (31 - x)
            else:
                row += bytes((p[2], p[1], p[0], 255))
        rows.append(row)
        mask.append(struct.pack(">I", bits))
    image = (struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, 0, 0, 0, 0, 0)
             + b"".join(rows) + b"".join(mask))
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16)
    with open(out, "wb") as f:
        f.write(header + entry + image)


if __name__ == "__main__":
    main()
