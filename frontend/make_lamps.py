#!/usr/bin/env python3
"""Draws the twelve lamp pictures as 24-bit BMP files.

usage: make_lamps.py OUTDIR
Each lamp is a bar 12 pixels high with cut corners on black: lock lamps
16 wide and green, drive lamps 30 wide and red, high-density drive lamps
30 wide and yellow; lit ones bright, dark ones dim. The colours are the
system palette's static ones, which the full-screen strip's 8-bit surface
always holds. The status bar's pictures sit on black like the strip's, so
both read alike.
"""
import os
import struct
import sys

HEIGHT = 12
KINDS = {  # name: (width, lit colour, dark colour)
    "lock": (16, (0, 255, 0), (0, 128, 0)),
    "drive": (30, (255, 0, 0), (128, 0, 0)),
    "drive_hd": (30, (255, 255, 0), (128, 128, 0)),
}
BACKGROUND = (0, 0, 0)


def pixel(width, lit, dark, on, x, y):
    # a bar inset by one pixel with its corners cut
    if x in (0, width - 1) or y in (0, HEIGHT - 1):
        return BACKGROUND
    if (x in (1, width - 2)) and (y in (1, HEIGHT - 2)):
        return BACKGROUND
    return lit if on else dark


def write_bmp(path, width, rows):
    stride = (width * 3 + 3) & ~3
    body = b""
    for row in reversed(rows):  # bottom-up
        line = b"".join(struct.pack("BBB", b, g, r) for (r, g, b) in row)
        body += line + b"\0" * (stride - len(line))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(body), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, HEIGHT, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + body)


def main(out):
    os.makedirs(out, exist_ok=True)
    for place in ("status", "strip"):
        for kind, (width, lit, dark) in KINDS.items():
            for on in (True, False):
                rows = [[pixel(width, lit, dark, on, x, y) for x in range(width)] for y in range(HEIGHT)]
                write_bmp(os.path.join(out, "%s_%s_%s.bmp" % (place, kind, "on" if on else "off")), width, rows)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
