#!/usr/bin/env python3
"""Draws a title's 32x32 icon and writes it as an .ico file.

usage: make_icon.py kestrel|merlin OUT.ico
kestrel: a rust-coloured wing over a dusk-blue disc; merlin: a violet crescent
and a star over a night-blue disc.
"""
import math
import struct
import sys

SIZE = 32


def pixel(style, x, y):
    cx, cy = x + 0.5 - SIZE / 2, y + 0.5 - SIZE / 2
    r = math.hypot(cx, cy)
    if r > 15.5:
        return None  # transparent outside the disc
    if style == "kestrel":
        base = (40, 60, 120)
        # a swept wing: a band between two arcs
        if 4 < math.hypot(cx + 10, cy + 12) - 8 < 10 and cx > -8 and cy < 8:
            return (200, 90, 30)
        if r > 14:
            return (230, 200, 120)
        return base
    base = (20, 20, 70)
    if math.hypot(cx + 2, cy) < 10 and math.hypot(cx - 3, cy - 2) > 8:
        return (170, 90, 220)  # crescent
    sx, sy = cx - 7, cy + 7
    angle = math.atan2(sy, sx)
    if math.hypot(sx, sy) < 2.5 + 2.0 * abs(math.cos(2.5 * angle)):
        return (250, 240, 160)  # star
    if r > 14:
        return (120, 110, 200)
    return base


def main():
    style, out = sys.argv[1], sys.argv[2]
    rows, mask = [], []
    for y in reversed(range(SIZE)):  # bottom-up
        row, bits = b"", 0
        for x in range(SIZE):
            p = pixel(style, x, y)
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
