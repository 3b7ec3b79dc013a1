#!/usr/bin/env python3
"""merlin's art: the forest and river (BG1), the clouds (BG2), the title's
mode 7 emblem and its rotation table, the sprites, the palettes and the
title's sky gradient, written as ca65 source.

usage: gen_art.py <out.inc>
Standard library only.
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from artlib import (BOOM_A, BOOM_B, Canvas, TileSet, Writer, canvas_to_map, colour_variants, put,  # noqa: E402
                    rgb8, sprite_palettes, sprite_sheet_tiles, text_palettes)
from gen_common import FONT  # noqa: E402

BG_PAL_LAND, BG_PAL_CLOUD = 2, 3
EMBLEM_COLOUR0 = 32             # mode 7 colours 32-95 (text uses 0-31, sprites 128-255)


def river_x(y):
    t = 2 * math.pi * y / 512
    return 128 + 56 * math.sin(t) + 18 * math.sin(3 * t + 0.7)


def river_w(y):
    return 15 + 4 * math.sin(2 * math.pi * y / 512 * 2 + 1.1)


TREE = [
    "....1111....",
    "..11222211..",
    ".1223333221.",
    ".1233443321.",
    "123334433321",
    "122333333221",
    "122233332221",
    ".1122222211.",
    "..11122111..",
    "....1551....",
    ".....55.....",
    "............",
]


def land():
    """Grass with trees, a winding river with sand banks; 256 x 512,
    repeating vertically."""
    c = Canvas(256, 512)
    for y in range(512):
        cx, w = river_x(y), river_w(y)
        for x in range(256):
            d = abs(x - cx)
            if d < w - 3:
                col = 9 if ((x * 3 + y * 5) % 29 == 0) else (8 if d < w - 9 else 7)
            elif d < w:
                col = 6
            elif d < w + 2:
                col = 10
            else:
                col = 11 if ((x // 2 * 7 + y // 2 * 13) % 19) == 0 else 12
            c.set(x, y, col)
    # trees on a 16-pixel grid, away from the river
    for gy in range(0, 512, 16):
        for gx in range(0, 256, 16):
            h = (gx * 31 + gy * 17 + gx * gy) % 11
            if h > 5:
                continue
            if abs(gx + 8 - river_x(gy + 8)) < river_w(gy + 8) + 14:
                continue
            for ty, row in enumerate(TREE):
                for tx, ch in enumerate(row):
                    if ch != '.':
                        c.set(gx + 2 + tx, gy + 2 + ty, {"1": 1, "2": 2, "3": 3, "4": 4, "5": 5}[ch])
    return c


CLOUDS = [(60, 80, [(0, 0, 22), (24, 4, 18), (-22, 6, 16), (10, -12, 16)]),
          (190, 250, [(0, 0, 26), (-26, 6, 18), (26, 8, 20), (0, -14, 18)]),
          (100, 420, [(0, 0, 18), (20, 4, 14), (-18, 4, 12)])]


def clouds():
    c = Canvas(256, 512)
    for cx, cy, blobs in CLOUDS:
        for y in range(cy - 50, cy + 50):
            for x in range(cx - 70, cx + 70):
                inside = 0
                for bx, by, r in blobs:
                    d = math.hypot(x - cx - bx, (y - cy - by) * 1.3)
                    inside = max(inside, r - d)
                if inside > 0:
                    # lit from the upper left
                    light = -(x - cx) * 0.15 - (y - cy) * 0.35 + inside
                    col = 1 if light > 14 else (2 if light > 6 else 3)
                    c.set(x % 256, y % 512, col)
    return c


def emblem():
    """A 128 x 128 ring of runes around an eight-pointed star, colour indices
    for mode 7 (0 transparent)."""
    size = 128
    px = [[0] * size for _ in range(size)]
    text = "ARVEL IV * ARVEL IV * "
    for y in range(size):
        for x in range(size):
            dx, dy = x - 63.5, y - 63.5
            r = math.hypot(dx, dy)
            a = math.atan2(dy, dx)
            if r > 62:
                continue
            if r > 56:
                notch = (int((a + math.pi) / (2 * math.pi) * 32)) % 2
                col = 1 + min(4, int((62 - r) * 0.8)) + (5 if notch and r > 59 else 0)
            elif r > 44:
                # runes along the band: letter by angle, glyph rows by radius
                u = (a + math.pi) / (2 * math.pi) * len(text) * 8
                letter = text[int(u // 8) % len(text)]
                gx = int(u % 8)
                gy = int((55 - r) / 10 * 7)
                ink = 0 <= gy < 7 and gx < 6 and FONT[letter][gy].ljust(6, '.')[gx] == '#'
                col = 12 if ink else 11
            elif r > 40:
                col = 3
            else:
                spike = abs(math.cos(4 * a)) ** 6
                limit = 38 * (0.35 + 0.65 * spike)
                if r < limit:
                    col = 13 + min(5, int(r / limit * 6))
                else:
                    col = 20 + (1 if (int(r) + int(a * 8)) % 5 == 0 else 0)
            px[y][x] = EMBLEM_COLOUR0 + col
    return px


def emblem_vram():
    """Mode 7 tiles (64 bytes each, one byte a pixel) and the 16 x 16 cells of
    the emblem's map; tile 0 is empty."""
    tiles = [bytes(64)]
    index = {tiles[0]: 0}
    cells = []
    px = emblem()
    for ty in range(16):
        for tx in range(16):
            t = bytes(px[ty * 8 + r][tx * 8 + c] for r in range(8) for c in range(8))
            if t not in index:
                index[t] = len(tiles)
                tiles.append(t)
            cells.append(index[t])
    if len(tiles) > 256:
        raise SystemExit("emblem has more than 256 tiles")
    return b"".join(tiles), cells


def emblem_palette():
    pal = [0] * 32
    gold = ["#603800", "#a06010", "#e0a020", "#ffd860", "#fff4b0"]
    for i, h in enumerate(gold):
        pal[1 + i] = rgb8(h)
    for i, h in enumerate(gold):
        pal[6 + i] = (rgb8(h) >> 1) & 0x3DEF  # notches: half as bright
    pal[11] = rgb8("#281048")
    pal[12] = rgb8("#c8a0ff")
    for i, h in enumerate(["#ffffff", "#d0f8ff", "#90e0ff", "#50b0f0", "#3080d0", "#2050a0"]):
        pal[13 + i] = rgb8(h)
    pal[20] = rgb8("#101838")
    pal[21] = rgb8("#283870")
    return pal


def rotation_table():
    """Per frame of a 256-frame loop: M7A, M7B, M7C, M7D (8.8) for a turning
    emblem that breathes in and out."""
    out = []
    for f in range(256):
        angle = 2 * math.pi * f / 256
        zoom = 1.0 + 0.25 * math.sin(2 * math.pi * f / 128)
        c, s = math.cos(angle) / zoom, math.sin(angle) / zoom
        out += [round(256 * c) & 0xFFFF, round(256 * s) & 0xFFFF,
                round(-256 * s) & 0xFFFF, round(256 * c) & 0xFFFF]
    return out


SHIP_A = [
    ".......11.......",
    "......1331......",
    "......1331......",
    ".....133331.....",
    ".....134431.....",
    "....13444431....",
    "...1133443311...",
    "..122333333221..",
    ".12223333332221.",
    "1222113333112221",
    "1221.133331.1221",
    ".11..122221..11.",
    ".....155551.....",
    "......1551......",
    ".......11.......",
    "................",
]
SHIP_B = [row for row in SHIP_A[:12]] + [
    ".....156651.....",
    "......1661......",
    "......1551......",
    ".......11.......",
]
BOLT = [
    "................",
    "................",
    ".......11.......",
    "......1551......",
    "......1451......",
    "......1441......",
    "......1441......",
    "......1331......",
    "......1221......",
    ".......11.......",
    "................",
    "................",
    "................",
    "................",
    "................",
    "................",
]
WISP_A = [
    "................",
    "................",
    ".....111111.....",
    "....12222221....",
    "...1233333321...",
    "..123344443321..",
    "..123445544321..",
    "..123455554321..",
    "..123455554321..",
    "..123445544321..",
    "..123344443321..",
    "...1233333321...",
    "....12222221....",
    ".....111111.....",
    "................",
    "................",
]
WISP_B = [
    "................",
    "....1.....1.....",
    ".....111111...1.",
    "....12222221....",
    "...1233333321...",
    ".1123344443321..",
    "..123445544321..",
    "..123455554321..",
    "..123455554321..",
    "..123445544321.1",
    "..123344443321..",
    "...1233333321...",
    "....12222221....",
    ".1...111111.....",
    "..........1.....",
    "................",
]
ROCK_A = [
    "................",
    "......11111.....",
    "....112222211...",
    "...12233222221..",
    "..1223333322221.",
    "..1233443332221.",
    ".12334433332221.",
    ".12333333322221.",
    ".12233332222211.",
    ".1222222222221..",
    "..122222222211..",
    "..112222221111..",
    "...1111111......",
    "................",
    "................",
    "................",
]
ROCK_B = [row[::-1] for row in ROCK_A]
CRYSTAL = [
    "................",
    ".......11.......",
    "......1441......",
    ".....134431.....",
    ".....134431.....",
    "....13344331....",
    "....12344321....",
    "....12333321....",
    "....12233221....",
    ".....122221.....",
    ".....122221.....",
    "......1221......",
    ".......11.......",
    "................",
    "................",
    "................",
]
SPRITES = [SHIP_A, SHIP_B, BOLT, WISP_A, WISP_B, ROCK_A, ROCK_B, CRYSTAL, BOOM_A, BOOM_B]
DIGITS = {str(i): i for i in range(1, 10)}


def sprite_sheet():
    sheet = Canvas(128, 32)
    for k, art in enumerate(SPRITES):
        sheet.blit_ascii((k % 8) * 16, (k // 8) * 16, art, DIGITS)
    return sheet


def ship_variants():
    """The four hulls L and R choose: outline, wing, wing light, canopy, flame, flame core."""
    return colour_variants("#101020", (("#3050c0", "#80a8ff"), ("#c03030", "#ff9080"),
                                       ("#30a050", "#90f0a0"), ("#a0a0b0", "#f0f0ff")),
                           ["#40e0ff", "#ff8000", "#ffff80"])


def palettes():
    text = text_palettes("#101028", "#302000", ["#505878", "#080818", "#101020"],
                         ["#80ffff", "#003050", "#101020"])
    bg = [0] * 96
    put(bg, (BG_PAL_LAND - 2) * 16 + 1,
        ["#102808", "#206018", "#309028", "#58c040", "#503010", "#d0c080",
         "#2068b0", "#1850a0", "#a0d8ff", "#a09050", "#3a7a28", "#468c30"])
    put(bg, (BG_PAL_CLOUD - 2) * 16 + 1, ["#ffffff", "#d8e0f0", "#a8b0c8"])
    emb = emblem_palette()
    obj = sprite_palettes(ship_variants()[0], [
        ["#ff8000", "#ffc040", "#ffff80", "#ffffff", "#ff4000"],
        ["#400060", "#8020c0", "#c060ff", "#f0b0ff", "#ffffff"],
        ["#201810", "#605040", "#908070", "#c0b0a0"],
        ["#005040", "#00a080", "#40f0c0", "#e0fff0"],
        ["#802000", "#f06000", "#f8c000", "#ffff80", "#ffffff"],
    ])
    # The title's mode 7 colours share 32-63 with the game's land and clouds:
    # the title loads its own copy.
    game = text + bg + obj
    title = text + emb + bg[32:] + obj
    return game, title


def orbit():
    """The title's ship circling the emblem: 256 (x, y) sprite positions."""
    xs, ys = [], []
    for f in range(256):
        a = 2 * math.pi * f / 256
        xs.append(round(128 + 84 * math.cos(a)) - 8)
        ys.append(round(96 + 44 * math.sin(a)) - 8)
    return xs, ys


def wobble():
    """64 signed offsets, 24 pixels either way, for the wisps' weave."""
    return [round(24 * math.sin(2 * math.pi * i / 64)) & 0xFF for i in range(64)]


def sky():
    """COLDATA tables (red+green, blue) for the title: night blue at the top to
    violet at the bottom; the last two lines, which the shell crops, red."""
    rows = []
    for line in range(241):                 # HDMA lines; line L draws row L - 1
        row = line - 1
        if row >= 238:
            rows.append((31, 0, 0))
        else:
            f = max(0, row) / 237
            rows.append(tuple(round(v) for v in (2 + 10 * f, 2 + 2 * f, 8 + 8 * f)))
    rg, b = [], []
    i = 0
    while i < len(rows):
        n = 1
        while i + n < len(rows) and rows[i + n] == rows[i] and n < 127:
            n += 1
        r, g, bl = rows[i]
        rg += [n, 0x20 | r, 0x40 | g]
        b += [n, 0x80 | bl]
        i += n
    return rg + [0], b + [0]


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: gen_art.py <out.inc>")
    tiles = TileSet(512)
    land_map = canvas_to_map(land(), tiles, BG_PAL_LAND, 0)
    cloud_map = canvas_to_map(clouds(), tiles, BG_PAL_CLOUD, 0)
    m7_tiles, m7_cells = emblem_vram()
    game_pal, title_pal = palettes()
    rg, b = sky()

    w = Writer("gen_art.py")
    w.const("BG_TILE_COUNT", len(tiles.tiles))
    w.segment("ART2")
    w.bytes("bg_tiles", tiles.data(4))
    w.label("bg_tiles_end")
    w.words("land_map", land_map)
    w.words("cloud_map", cloud_map)
    w.segment("ART3")
    w.bytes("m7_tiles", list(m7_tiles))
    w.label("m7_tiles_end")
    w.bytes("m7_cells", m7_cells)
    w.words("m7_rotation", rotation_table())
    w.bytes("sprite_tiles", sprite_sheet_tiles(sprite_sheet()))
    w.label("sprite_tiles_end")
    w.words("palette_game", game_pal)
    w.words("palette_title", title_pal)
    w.words("ship_variants", [c for p in ship_variants() for c in p])
    xs, ys = orbit()
    w.bytes("orbit_x", xs)
    w.bytes("orbit_y", ys)
    w.bytes("wobble", wobble())
    w.bytes("sky_rg", rg)
    w.bytes("sky_b", b)
    w.save(sys.argv[1])
    print(f"merlin art: {len(tiles.tiles)} background tiles, {len(m7_tiles) // 64} mode 7 tiles",
          file=sys.stderr)


if __name__ == "__main__":
    main()
