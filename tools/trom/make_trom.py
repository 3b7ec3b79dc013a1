#!/usr/bin/python3
"""Builds the home computer's 2 KB character ROM ("TROM"): 256 characters of
8 rows, bit 7 the leftmost pixel. Letters, digits, signs, kana and the few
kanji come from an 8 x 8 Japanese font; the block, line and card graphics
are drawn here. Usage: make_trom.py FONT OUT [--preview PNG]"""

import argparse
import unicodedata

from PIL import Image, ImageDraw, ImageFont

ROWS = 8


def glyph_from_font(font, ch):
    img = Image.new("1", (8, 8), 0)
    ImageDraw.Draw(img).text((0, 0), ch, font=font, fill=1)
    return [sum(img.getpixel((x, y)) << (7 - x) for x in range(8)) for y in range(8)]


def full_width(code):
    """The full-width form of a JIS X 0201 code, or None for no glyph."""
    if code == 0x5C:
        return "\uFFE5"  # yen sign
    if code == 0x7E:
        return "\uFFE3"  # overline
    if 0x21 <= code <= 0x7D:
        return chr(0xFF01 + code - 0x21)
    if code == 0xDE:
        return "\u309B"  # voiced mark
    if code == 0xDF:
        return "\u309C"  # semi-voiced mark
    if 0xA1 <= code <= 0xDD:
        return unicodedata.normalize("NFKC", chr(0xFF61 + code - 0xA1))
    return None


def rows_from_art(art):
    return [int(line.replace(".", "0").replace("#", "1"), 2) for line in art]


def lines(*segments):
    """Box-drawing strokes through the cell centre (row 3, column 3):
    u, d, l, r name the arms drawn."""
    rows = [0] * ROWS
    for s in segments:
        if s == "u":
            for y in range(0, 4):
                rows[y] |= 0x10
        if s == "d":
            for y in range(3, 8):
                rows[y] |= 0x10
        if s == "l":
            rows[3] |= 0xF0
        if s == "r":
            rows[3] |= 0x1F
    return rows


def arc(quadrant):
    """Rounded corners: the quarter circle joining two arms."""
    art = {
        "dr": ["........", "........", "........", ".....###", "....#...", "...#....", "...#....", "...#...."],
        "dl": ["........", "........", "........", "###.....", "...#....", "....#...", "....#...", "....#..."],
        "ur": ["...#....", "...#....", "....#...", ".....###", "........", "........", "........", "........"],
        "ul": ["....#...", "....#...", "...#....", "###.....", "........", "........", "........", "........"],
    }[quadrant]
    return rows_from_art(art)


CARDS = {
    "spade": ["...#....", "..###...", ".#####..", "#######.", "#######.", "..#.#...", ".#####..", "........"],
    "heart": [".##.##..", "#######.", "#######.", "#######.", ".#####..", "..###...", "...#....", "........"],
    "diamond": ["...#....", "..###...", ".#####..", "#######.", ".#####..", "..###...", "...#....", "........"],
    "club": ["..###...", "..###...", "#.###.#.", "#######.", "#.#.#.#.", "...#....", ".#####..", "........"],
    "disc": ["..####..", ".######.", "########", "########", "########", "########", ".######.", "..####.."],
    "ring": ["..####..", ".#....#.", "#......#", "#......#", "#......#", "#......#", ".#....#.", "..####.."],
}


def graphics():
    """Characters 0x80-0x9F and 0xE0-0xF7 that no font holds."""
    g = {}
    for n in range(8):  # 0x80-0x87: lower blocks, one to eight rows
        g[0x80 + n] = [0xFF if y >= 7 - n else 0 for y in range(ROWS)]
    for n in range(8):  # 0x88-0x8F: left blocks, seven columns down to one
        width = 7 - n
        g[0x88 + n] = [(0xFF << (8 - width)) & 0xFF if width else 0x80] * ROWS
    boxes = [lines("u", "d", "l", "r"), lines("u", "l", "r"), lines("d", "l", "r"), lines("u", "d", "l"),
             lines("u", "d", "r"), [0xFF] + [0] * 7, lines("l", "r"), lines("u", "d"),
             [0x01] * ROWS, lines("d", "r"), lines("d", "l"), lines("u", "r"), lines("u", "l"),
             arc("dr"), arc("dl"), arc("ur")]
    for n, rows in enumerate(boxes):  # 0x90-0x9F: lines and corners
        g[0x90 + n] = rows
    g[0xE0] = arc("ul")
    g[0xE1] = [1 << y for y in range(ROWS)]               # rising diagonal
    g[0xE2] = [0x80 >> y for y in range(ROWS)]            # falling diagonal
    g[0xE3] = [(1 << y) | (0x80 >> y) for y in range(ROWS)]  # cross
    g[0xE4] = rows_from_art(CARDS["disc"])
    g[0xE5] = rows_from_art(CARDS["ring"])
    g[0xE6] = rows_from_art(CARDS["spade"])
    g[0xE7] = rows_from_art(CARDS["heart"])
    g[0xE8] = rows_from_art(CARDS["diamond"])
    g[0xE9] = rows_from_art(CARDS["club"])
    g[0xEA] = [0xFF >> (7 - y) for y in range(ROWS)]      # lower-right triangle
    g[0xEB] = [(0xFF << (7 - y)) & 0xFF for y in range(ROWS)]  # lower-left triangle
    g[0xEC] = [(0xFF << y) & 0xFF for y in range(ROWS)]   # upper-left triangle
    g[0xED] = [0xFF >> y for y in range(ROWS)]            # upper-right triangle
    g[0xEE] = [0x00] * 4 + [0xF0] * 4                     # quarter blocks
    g[0xEF] = [0xF0] * 4 + [0x00] * 4
    g[0xF0] = [0x0F] * 4 + [0x00] * 4
    g[0xF1] = [0x00] * 4 + [0x0F] * 4
    g[0xF2] = [0xF0] * 4 + [0x0F] * 4
    g[0xF3] = [0x0F] * 4 + [0xF0] * 4
    g[0xF4] = [0xAA, 0x55] * 4                            # checker
    return g


# 0xF8-0xFF: signs from the font.
FONT_SIGNS = {0xF8: "円", 0xF9: "年", 0xFA: "月", 0xFB: "日", 0xFC: "時", 0xFD: "分", 0xFE: "秒", 0xFF: "〒"}


def build(font_path):
    font = ImageFont.truetype(font_path, 8)
    rom = bytearray(256 * ROWS)
    drawn = graphics()
    for code in range(256):
        if code in drawn:
            rows = drawn[code]
        elif code in FONT_SIGNS:
            rows = glyph_from_font(font, FONT_SIGNS[code])
        else:
            ch = full_width(code)
            rows = glyph_from_font(font, ch) if ch else [0] * ROWS
        rom[code * ROWS:(code + 1) * ROWS] = bytes(rows)
    return bytes(rom)


def preview(rom, path):
    img = Image.new("L", (16 * 10, 16 * 10), 64)
    for code in range(256):
        ox, oy = (code % 16) * 10 + 1, (code // 16) * 10 + 1
        for y in range(ROWS):
            for x in range(8):
                img.putpixel((ox + x, oy + y), 255 if rom[code * ROWS + y] & (0x80 >> x) else 0)
    img.resize((img.width * 3, img.height * 3), Image.NEAREST).save(path)


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("font")
    ap.add_argument("out")
    ap.add_argument("--preview")
    args = ap.parse_args()
    rom = build(args.font)
    with open(args.out + ".tmp", "wb") as f:
        f.write(rom)
    import os
    os.replace(args.out + ".tmp", args.out)
    if args.preview:
        preview(rom, args.preview)


if __name__ == "__main__":
    main()
