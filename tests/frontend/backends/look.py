#!/usr/bin/env python3
"""Reads a screenshot for the draw backends' test.

  look.py pixel SHOT X Y              colour at (x, y) as RRGGBB
  look.py count SHOT X Y W H RRGGBB   pixels of that colour in the rectangle

SHOT is a binary PPM (P6, 8 bits per component).
"""
import sys


def read_ppm(path):
    data = open(path, "rb").read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] != b"255":
        sys.exit("%s: not an 8-bit P6 picture" % path)
    return int(fields[1]), int(fields[2]), data[pos + 1:]


def main(argv):
    if len(argv) == 5 and argv[1] == "pixel":
        width, height, body = read_ppm(argv[2])
        x, y = int(argv[3]), int(argv[4])
        if not (0 <= x < width and 0 <= y < height):
            print("outside")
            return
        i = 3 * (y * width + x)
        print("%02X%02X%02X" % tuple(body[i:i + 3]))
    elif len(argv) == 8 and argv[1] == "count":
        width, height, body = read_ppm(argv[2])
        x, y, w, h = (int(v) for v in argv[3:7])
        want = bytes.fromhex(argv[7])
        n = 0
        for j in range(max(y, 0), min(y + h, height)):
            for i in range(max(x, 0), min(x + w, width)):
                k = 3 * (j * width + i)
                n += body[k:k + 3] == want
        print(n)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
