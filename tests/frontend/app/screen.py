#!/usr/bin/env python3
"""Reads osprey's screenshots for the end-to-end test.

  screen.py labels SHOT    lines 'lamp I LEFT TOP RIGHT BOTTOM EXTENT FIRST'
                           on stdin (osprey_probe lamps): whether each lamp's
                           label is drawn whole; exit 1 when one is not
  screen.py drives SHOT X Y  what the drive-change title shows for drive 1
                           and drive 2 (its client area at X, Y): A, B or C
                           for a disk, - for none, E for an error, ? when
                           the row shows none of them or more than one

SHOT is a binary PPM (P6, 8 bits per component).
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "backends"))
from look import read_ppm  # noqa: E402


def is_ink(px):
    # The labels are white text on black, their edges grey; the lamp
    # pictures beside them are coloured.
    r, g, b = px
    return r == g == b and r >= 0x80


def label_drawn(shot, left, top, right, bottom, extent, first):
    """The label is drawn right-aligned up to the item's right edge - 2; the
    item is the part less its one-pixel sunken edge. Its first letter then
    starts at that edge - extent: ink must begin there, not further right,
    where a label cut at the picture's side would begin."""
    width, height, body = shot
    item_left, item_top, item_right, item_bottom = left + 1, top + 1, right - 1, bottom - 1
    columns = []
    for x in range(max(item_left, 0), min(item_right, width)):
        for y in range(max(item_top, 0), min(item_bottom, height)):
            k = 3 * (y * width + x)
            if is_ink(body[k:k + 3]):
                columns.append(x)
                break
    if not columns:
        return False, "no ink"
    start = item_right - 2 - extent
    lo, hi = columns[0], columns[-1]
    whole = start - 1 <= lo <= start + max(1, first // 2) and hi < item_right - 1
    return whole, "ink %d-%d, label from %d" % (lo, hi, start)


def labels(path):
    shot = read_ppm(path)
    ok = True
    seen = 0
    for line in sys.stdin:
        f = line.split()
        if len(f) != 8 or f[0] != "lamp":
            continue
        seen += 1
        whole, detail = label_drawn(shot, *(int(v) for v in f[2:]))
        print("lamp %s %s (%s)" % (f[1], "whole" if whole else "cut", detail))
        ok = ok and whole
    return ok and seen == 4


# The drive-change title: rows 5 and 7, places every 10 columns from
# column 10, each 6 characters of 8 x 16 pixels.
PLACES = "ABC-E"


def drives(path, ox, oy):
    width, height, body = read_ppm(path)
    shown = []
    for row in (5, 7):
        lit = []
        for i, name in enumerate(PLACES):
            x0, y0 = ox + 8 * (10 + 10 * i), oy + 16 * row
            n = 0
            for y in range(y0, min(y0 + 16, height)):
                for x in range(x0, min(x0 + 48, width)):
                    k = 3 * (y * width + x)
                    n += body[k:k + 3] == b"\xff\xff\xff"
            if n:
                lit.append((name, n))
        shown.append(lit[0][0] if len(lit) == 1 and lit[0][1] >= 20 else "?")
    print(" ".join(shown))


def main(argv):
    if len(argv) == 3 and argv[1] == "labels":
        sys.exit(0 if labels(argv[2]) else 1)
    elif len(argv) == 5 and argv[1] == "drives":
        drives(argv[2], int(argv[3]), int(argv[4]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
