"""Helpers of the games' art generators: pixel canvases, planar tiles, tile
maps with duplicate and mirror folding, colours and ca65 output.
Standard library only."""


def rgb(r, g, b):
    """A picture colour from 5-bit channels."""
    return (min(31, max(0, round(r))) | min(31, max(0, round(g))) << 5
            | min(31, max(0, round(b))) << 10)


def rgb8(hexstr):
    """A picture colour from "#rrggbb"."""
    v = int(hexstr.lstrip('#'), 16)
    return rgb((v >> 16 & 255) / 8.23, (v >> 8 & 255) / 8.23, (v & 255) / 8.23)


def put(palette, at, hexes):
    """Colours from "#rrggbb" into a palette list from index `at` on."""
    for i, h in enumerate(hexes):
        palette[at + i] = rgb8(h)


def text_palettes(white_shadow, gold_shadow, dim, lit):
    """The five 4-colour text palettes both games use (engine.inc's TX_*):
    white, gold, a key name dim and lit (three colours each), red."""
    text = [0] * 32
    put(text, 1, ["#ffffff", white_shadow])
    put(text, 5, ["#ffd040", gold_shadow])
    put(text, 9, dim)
    put(text, 13, lit)
    put(text, 17, ["#ff6050", "#200000"])
    return text


def colour_variants(first, pairs, rest):
    """The four 16-colour sets L and R choose for the player's sprite: colour
    1 `first`, then each pair, then `rest`."""
    out = []
    for pair in pairs:
        p = [0] * 16
        put(p, 1, [first, *pair, *rest])
        out.append(p)
    return out


def sprite_palettes(player, others):
    """The eight sprite palettes: the player's first set, then one list of
    colours (from colour 1 on) per palette."""
    obj = [0] * 128
    obj[0:16] = player
    for n, hexes in enumerate(others, 1):
        put(obj, 16 * n + 1, hexes)
    return obj


class Canvas:
    """Colour indices, 0 transparent."""

    def __init__(self, w, h, fill=0):
        self.w, self.h = w, h
        self.px = [[fill] * w for _ in range(h)]

    def get(self, x, y):
        return self.px[y % self.h][x % self.w]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def tile(self, tx, ty):
        return tuple(self.px[ty * 8 + r][tx * 8 + c] for r in range(8) for c in range(8))

    def blit_ascii(self, x0, y0, rows, colours):
        """Draws rows of characters; colours maps a character to an index
        ('.' and ' ' are left alone)."""
        for y, row in enumerate(rows):
            for x, ch in enumerate(row):
                if ch in colours:
                    self.set(x0 + x, y0 + y, colours[ch])


def planar(tile, bpp):
    """One 8 x 8 tile of colour indices in the console's planar layout."""
    out = []
    for pair in range(bpp // 2):
        for r in range(8):
            for plane in (2 * pair, 2 * pair + 1):
                b = 0
                for c in range(8):
                    if tile[r * 8 + c] >> plane & 1:
                        b |= 0x80 >> c
                out.append(b)
    # rows are interleaved as (plane 0, plane 1) per row within each pair
    res = []
    for pair in range(bpp // 2):
        block = out[pair * 16:(pair + 1) * 16]
        res += block
    return res


def hflip(tile):
    return tuple(tile[r * 8 + 7 - c] for r in range(8) for c in range(8))


def vflip(tile):
    return tuple(tile[(7 - r) * 8 + c] for r in range(8) for c in range(8))


class TileSet:
    """Unique tiles with flip folding; tile 0 is the empty tile."""

    def __init__(self, limit, first=0):
        self.tiles = [tuple([0] * 64)]
        self.index = {self.tiles[0]: (0, 0)}
        self.limit = limit
        self.first = first

    def add(self, tile):
        """Returns (tile number, flip bits 14-15) of a tile."""
        for flips, t in ((0, tile), (1, hflip(tile)), (2, vflip(tile)), (3, vflip(hflip(tile)))):
            if t in self.index:
                n, f = self.index[t]
                return n + self.first, f ^ flips
        n = len(self.tiles)
        if n >= self.limit:
            raise SystemExit(f"tile set full ({self.limit} tiles)")
        self.tiles.append(tile)
        self.index[tile] = (n, 0)
        return n + self.first, 0

    def data(self, bpp):
        out = []
        for t in self.tiles:
            out += planar(t, bpp)
        return out


def map_entry(tile, flips, palette, priority=0):
    return tile | palette << 10 | priority << 13 | flips << 14


def canvas_to_map(canvas, tileset, palette, priority=0):
    """A map of canvas.w / 8 x canvas.h / 8 entries, row-major."""
    entries = []
    for ty in range(canvas.h // 8):
        for tx in range(canvas.w // 8):
            n, f = tileset.add(canvas.tile(tx, ty))
            entries.append(map_entry(n, f, palette, priority))
    return entries


def screens_64x32(entries, w):
    """Reorders a 64-column map into the console's two 32 x 32 screens."""
    h = len(entries) // w
    out = []
    for screen in range(w // 32):
        for y in range(h):
            out += entries[y * w + screen * 32:y * w + screen * 32 + 32]
    return out


def sprite_sheet_tiles(sheet):
    """4-bitplane tiles of a sprite canvas 128 pixels wide, in sheet order."""
    out = []
    for ty in range(sheet.h // 8):
        for tx in range(16):
            out += planar(sheet.tile(tx, ty), 4)
    return out


class Writer:
    def __init__(self, header):
        self.lines = [f"; Generated by {header}: do not edit.", ""]

    def segment(self, name):
        self.lines.append(f'.segment "{name}"')

    def label(self, name):
        self.lines.append(f"{name}:")

    def bytes(self, label, data, per_line=16):
        if label:
            self.label(label)
        for i in range(0, len(data), per_line):
            self.lines.append("  .byte " + ", ".join(f"${b:02X}" for b in data[i:i + per_line]))

    def words(self, label, data, per_line=16):
        if label:
            self.label(label)
        for i in range(0, len(data), per_line):
            self.lines.append("  .word " + ", ".join(f"${w:04X}" for w in data[i:i + per_line]))

    def const(self, name, value):
        self.lines.append(f"{name} = {value}")

    def save(self, path):
        with open(path, "w") as f:
            f.write("\n".join(self.lines) + "\n")


# The explosion both games use, two frames growing outwards.
BOOM_A = [
    "................",
    "................",
    ".......1........",
    "...1..121..1....",
    "....1.232.1.....",
    ".....13431......",
    "..1223454321....",
    ".....13431......",
    "....1.232.1.....",
    "...1..121..1....",
    ".......1........",
    "................",
    "................",
    "................",
    "................",
    "................",
]
BOOM_B = [
    "......1...1.....",
    "..1....1.1...1..",
    "...1..12221.1...",
    "......233332....",
    ".1..12344443221.",
    "....23455554321.",
    "...134555554431.",
    "....23455554321.",
    ".1..12344443221.",
    "......233332....",
    "...1..12221.1...",
    "..1....1.1...1..",
    "......1...1.....",
    "................",
    "................",
    "................",
]
