#!/usr/bin/env python3
"""kestrel's art: the dunes (BG1), the mesas (BG2), the title logo, the
sprites, the palettes and the sky gradients, written as ca65 source.

usage: gen_art.py <out.inc>
Standard library only.
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from artlib import (BOOM_A, BOOM_B, Canvas, TileSet, Writer, canvas_to_map, colour_variants, put,  # noqa: E402
                    screens_64x32, sprite_palettes, sprite_sheet_tiles, text_palettes)
from gen_common import FONT  # noqa: E402

BG_PAL_DUNES, BG_PAL_MESAS, BG_PAL_LOGO = 2, 3, 4
LOGO_ROW = 4                    # first map row of the logo on the title


def dunes():
    """Near dunes, 256 pixels wide so the map repeats every screen."""
    c = Canvas(256, 256)
    for x in range(256):
        t = 2 * math.pi * x / 256
        top = 160 + 7 * math.sin(2 * t) + 4 * math.sin(3 * t + 1.3)
        slope = 14 * math.cos(2 * t) + 12 * math.cos(3 * t + 1.3)
        top = int(round(top))
        for y in range(top, 256):
            d = y - top
            if y >= 204:
                col = 7 if y == 204 else (8 if ((x * 7 + y * 13) % 23) < 2 else 6)
            elif d < 2:
                col = 1
            elif d < 7:
                col = 4 if slope > 0 else 2
            else:
                col = 5 if ((x // 4 + y) % 16 == 0 and y % 2 == 0) else 3
            c.set(x, y, col)
    return c


MESAS = [(56, 26, 58), (150, 14, 40), (232, 38, 66), (350, 20, 44), (440, 30, 54)]
HORIZON = 150


def mesas():
    c = Canvas(512, 256)
    for x in range(512):
        top = HORIZON
        side = 0
        for cx, hw, h in MESAS:
            for dx in (x - cx, x - cx - 512, x - cx + 512):
                # a flat top 2 x hw wide, sides widening 1 pixel every 2 lines
                for y in range(HORIZON - h, HORIZON):
                    if abs(dx) <= hw + (y - (HORIZON - h)) // 2:
                        if y < top:
                            top, side = y, dx
                        break
        for y in range(top, 256):
            if y < HORIZON:
                if (y - top) < 2:
                    col = 1
                elif (y % 8) == 0:
                    col = 3
                else:
                    col = 1 if side < 0 else 2
            elif y < HORIZON + 4:
                col = 4
            else:
                col = 5
            c.set(x, y, col)
    return c


def logo():
    """"SANDVEIL" in the font, three times enlarged, outlined, with a
    gradient by row; 256 x 32 pixels."""
    text = "SANDVEIL"
    scale, gap = 3, 3
    width = len(text) * 6 * scale + (len(text) - 1) * gap
    x0, y0 = (256 - width) // 2, 5
    ink = [[False] * 256 for _ in range(32)]
    for i, ch in enumerate(text):
        for r, row in enumerate(FONT[ch]):
            for col, px in enumerate(row):
                if px == '#':
                    for sy in range(scale):
                        for sx in range(scale):
                            ink[y0 + r * scale + sy][x0 + i * (6 * scale + gap) + col * scale + sx] = True
    c = Canvas(256, 32)
    for y in range(32):
        for x in range(256):
            if ink[y][x]:
                band = min(6, (y - y0) * 7 // (7 * scale))
                top_edge = y > 0 and not ink[y - 1][x]
                c.set(x, y, 9 if top_edge else 2 + band)
            elif any(ink[y + dy][x + dx] for dy in (-1, 0, 1) for dx in (-1, 0, 1)
                     if 0 <= y + dy < 32 and 0 <= x + dx < 256):
                c.set(x, y, 1)
    # a drop shadow two pixels down-right
    for y in range(31, 1, -1):
        for x in range(255, 1, -1):
            if c.get(x, y) == 0 and c.get(x - 2, y - 2) != 0 and c.get(x - 2, y - 2) != 10:
                c.set(x, y, 10)
    return c


KESTREL_UP = [
    "................",
    ".....111........",
    ".....13331......",
    "......133331....",
    "......1333331...",
    ".......13333311.",
    "........1333331.",
    ".111....11222211",
    "12221..122222265",
    "1222211222444211",
    ".1122222244441..",
    "...11122224411..",
    "......1111111...",
    "................",
    "................",
    "................",
]
KESTREL_DOWN = [
    "................",
    "................",
    "................",
    "................",
    "................",
    "................",
    "..........1111..",
    ".111....11222211",
    "12221..122222265",
    "1222211222444211",
    ".1122222344441..",
    "...1113333411...",
    "......133331....",
    ".....133331.....",
    ".....1331.......",
    "......11........",
]
GEM = [
    "................",
    "................",
    "................",
    "......1111......",
    ".....133341.....",
    "....13344441....",
    "...1233344441...",
    "...1222333331...",
    "....12223331....",
    ".....122231.....",
    "......1221......",
    ".......11.......",
    "................",
    "................",
    "................",
    "................",
]
VULTURE_A = [
    "................",
    "..111.......111.",
    ".12221.....12221",
    ".122221...122221",
    "..1222211122221.",
    "...12222222221..",
    "....1222222221..",
    "..111555222221..",
    ".14441552222221.",
    "144444113222231.",
    ".1144..133333331",
    "...1....1111111.",
    "................",
    "................",
    "................",
    "................",
]
VULTURE_B = [
    "................",
    "................",
    "................",
    "................",
    "................",
    "......11111.....",
    "....1122222211..",
    "..111555222221..",
    ".14441552222221.",
    "144444113222231.",
    ".11441122222221.",
    "...1.122221222..",
    "....12221..1221.",
    "...1221.....121.",
    "...111.......11.",
    "................",
]
DEVIL_A = [
    "..111111111111..",
    ".12233334443321.",
    "..122333344321..",
    "..1122333442211.",
    "...12233334421..",
    "....122333421...",
    "....11223342....",
    ".....1223321....",
    ".....122332.....",
    "......12331.....",
    "......1233......",
    ".......1231.....",
    ".......123......",
    "......1221......",
    ".....12211......",
    "......111.......",
]
DEVIL_B = [
    "..111111111111..",
    ".12344433332221.",
    "..123443333221..",
    "..1124433322211.",
    "...12443332221..",
    "...1244333221...",
    "....1243322.....",
    "....1233221.....",
    ".....123321.....",
    ".....13321......",
    "......1331......",
    ".....1321.......",
    "......121.......",
    ".......1221.....",
    ".......11221....",
    "........111.....",
]
SHOT = [
    "................",
    "................",
    "................",
    "................",
    "................",
    "......1111......",
    "...11223344.....",
    "1122334455551...",
    "...11223344.....",
    "......1111......",
    "................",
    "................",
    "................",
    "................",
    "................",
    "................",
]

SPRITES = [KESTREL_UP, KESTREL_DOWN, GEM, VULTURE_A, VULTURE_B, SHOT, BOOM_A, BOOM_B,
           DEVIL_A, DEVIL_B]
DIGITS = {str(i): i for i in range(1, 10)}


def sprite_sheet():
    """16 x 16 sprites two tiles wide in rows of eight, then the 32 x 32 sun
    at tile 64."""
    sheet = Canvas(128, 64)
    for k, art in enumerate(SPRITES):
        sheet.blit_ascii((k % 8) * 16, (k // 8) * 16, art, DIGITS)
    for y in range(32):
        for x in range(32):
            d = math.hypot(x - 15.5, y - 15.5)
            if d < 9:
                col = 4
            elif d < 12:
                col = 3
            elif d < 14:
                col = 2
            elif d < 15.5:
                col = 1
            else:
                continue
            sheet.set(x, 32 + y, col)
    return sheet


def palettes():
    text = text_palettes("#201008", "#301800", ["#605850", "#100800", "#281408"],
                         ["#ffff60", "#803000", "#281408"])
    bg = [0] * 96
    put(bg, (BG_PAL_DUNES - 2) * 16 + 1,
        ["#fff0b0", "#f0c868", "#d8a048", "#b07830", "#c08838", "#503018", "#301808", "#706050"])
    put(bg, (BG_PAL_MESAS - 2) * 16 + 1, ["#b06858", "#784050", "#603848", "#a07868", "#806068"])
    put(bg, (BG_PAL_LOGO - 2) * 16 + 1,
        ["#301000", "#fff8c0", "#ffe070", "#ffc040", "#ff9820", "#f07010", "#d04808", "#b03000",
         "#ffffff", "#603020"])
    obj = sprite_palettes(kestrel_variants()[0], [
        ["#0a2840", "#2080d0", "#70d8ff", "#ffffff"],
        ["#100808", "#403030", "#706060", "#e06070", "#f0e0d0"],
        ["#802000", "#f06000", "#f8c000", "#ffff80", "#ffffff"],
        ["#604020", "#a07848", "#d0b080", "#f0e0c0"],
        ["#f08000", "#f8b000", "#ffe040", "#fff8c0"],
    ])
    return text + bg + obj


def kestrel_variants():
    """The four plumages L and R choose: outline, body, wing, belly, beak, eye."""
    return colour_variants("#200c04", (("#b0602a", "#5a6a80"), ("#4068c8", "#28305a"),
                                       ("#c83030", "#602020"), ("#30a050", "#1c4a28")),
                           ["#f0dcb0", "#f0b020", "#ffffff"])


def sky(top, horizon, ground):
    """Two HDMA tables for COLDATA (red and green in one, blue in the other),
    4 lines an entry; the sky fades from top to horizon over lines 0-159."""
    rg, b = [], []
    for g in range(56):
        line = g * 4
        if line < 160:
            f = line / 159
            col = [top[i] + (horizon[i] - top[i]) * f for i in range(3)]
        else:
            col = ground
        r, gr, bl = (min(31, max(0, round(v))) for v in col)
        rg += [4, 0x20 | r, 0x40 | gr]
        b += [4, 0x80 | bl]
    return rg + [0], b + [0]


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: gen_art.py <out.inc>")
    tiles = TileSet(768)
    dune_map = canvas_to_map(dunes(), tiles, BG_PAL_DUNES, 0)
    dune_map = screens_64x32(dune_map * 1, 32) * 2
    mesa_map = screens_64x32(canvas_to_map(mesas(), tiles, BG_PAL_MESAS, 0), 64)
    logo_map = canvas_to_map(logo(), tiles, BG_PAL_LOGO, 0)
    title_map = list(dune_map)
    for r in range(4):
        title_map[(LOGO_ROW + r) * 32:(LOGO_ROW + r + 1) * 32] = logo_map[r * 32:(r + 1) * 32]

    w = Writer("gen_art.py")
    w.const("BG_TILE_COUNT", len(tiles.tiles))
    w.segment("ART2")
    w.bytes("bg_tiles", tiles.data(4))
    w.label("bg_tiles_end")
    w.segment("ART3")
    w.words("dune_map", dune_map)
    w.words("title_map", title_map)
    w.words("mesa_map", mesa_map)
    w.bytes("sprite_tiles", sprite_sheet_tiles(sprite_sheet()))
    w.label("sprite_tiles_end")
    w.words("palette_init", palettes())
    w.words("kestrel_variants", [c for p in kestrel_variants() for c in p])
    for name, top, horizon in (("day", (2, 6, 20), (16, 22, 30)), ("dusk", (6, 1, 10), (31, 13, 3))):
        rg, b = sky(top, horizon, (0, 0, 0))
        w.bytes(f"sky_{name}_rg", rg)
        w.bytes(f"sky_{name}_b", b)
    w.save(sys.argv[1])
    print(f"kestrel art: {len(tiles.tiles)} background tiles", file=sys.stderr)


if __name__ == "__main__":
    main()
