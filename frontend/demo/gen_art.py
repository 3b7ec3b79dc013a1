#!/usr/bin/python3
"""Draws STARFALL's art at build time and writes it as z80asm data:
- the title logo: the name in a TrueType font, as three 1-bit masks (the
  drop shadow, the letters' light upper part and their golden lower part,
  blended by ordered dithering) that the game paints over its gradient band
  with the graphics ALU, and the band's per-line colours and dither pattern;
- the sprites, from the pictures below: one mask per colour.
Graphics lines are two screen lines tall, so the letters are drawn at twice
the height and halved.
Usage: gen_art.py FONT TEXT OUT.inc"""

import sys

from PIL import Image, ImageDraw, ImageFilter, ImageFont

BAND_TOP = 16        # first graphics line of the gradient band
BAND_LINES = 80
MASK_X = 8           # byte column of the letter masks
MASK_W = 64          # bytes (512 pixels)
MASK_Y = 24          # first graphics line of the letter masks
MASK_H = 64
SHADOW_DX, SHADOW_DY = 3, 2

# Bayer 2 x 2 patterns of a quarter step: (even line, odd line) bytes.
DITHER = [(0x00, 0x00), (0x88, 0x22), (0xAA, 0x55), (0x77, 0xDD)]

# Sprites, 16 x 12; a digit is a colour of the play palette, '.' shows the
# background.
SPRITES = {
    "player": [
        ".......77.......",
        "......7777......",
        "......7557......",
        ".....755557.....",
        ".....555555.....",
        "....55555555....",
        "...5555775555...",
        "..555557755555..",
        ".55555555555555.",
        "5555.555555.5555",
        "555...5555...555",
        ".4.....44.....4.",
    ],
    "star": [
        ".......66.......",
        ".......66.......",
        "......6776......",
        "......6776......",
        "6666667777666666",
        ".66667777776666.",
        "...6677777766...",
        "....66777766....",
        "....66666666....",
        "...666....666...",
        "..666......666..",
        "..66........66..",
    ],
    "meteor": [
        "..6...6..6...6..",
        "...6.66.66..6...",
        "....6666666.6...",
        "....66666666....",
        "...4444444444...",
        "..444447744444..",
        "..444477444444..",
        "..444444444444..",
        "..444444447444..",
        "...4444444444...",
        "....44444444....",
        "......4444......",
    ],
}


def letters(font_path, text):
    """The name at twice the band's height, then halved: a 512 x 64 mask."""
    w, h = MASK_W * 8, MASK_H * 2
    size = h
    font = ImageFont.truetype(font_path, size)
    while (font.getlength(text) > w * 0.94 or font.getbbox(text)[3] - font.getbbox(text)[1] > h * 0.86) \
            and size > 8:
        size -= 2
        font = ImageFont.truetype(font_path, size)
    img = Image.new("L", (w, h), 0)
    draw = ImageDraw.Draw(img)
    box = draw.textbbox((0, 0), text, font=font)
    x = (w - (box[2] - box[0])) // 2 - box[0]
    y = (h - (box[3] - box[1])) // 2 - box[1]
    draw.text((x, y), text, font=font, fill=255)
    img = img.filter(ImageFilter.MaxFilter(5))  # heavier strokes
    half = img.resize((w, MASK_H), Image.BOX)
    return [[half.getpixel((px, py)) >= 96 for px in range(w)] for py in range(MASK_H)]


def pack(mask):
    rows = []
    for line in mask:
        row = []
        for b in range(len(line) // 8):
            v = 0
            for i in range(8):
                v = v << 1 | (1 if line[b * 8 + i] else 0)
            row.append(v)
        rows.append(row)
    return rows


def dither_on(level, x, y):
    """Ordered dither: True where a pixel takes the next shade (level 0-3)."""
    even, odd = DITHER[level]
    return bool((even if y % 2 == 0 else odd) >> (7 - x % 8) & 1)


def logo_masks(font_path, text):
    ink = letters(font_path, text)
    w = MASK_W * 8
    shadow = [[False] * w for _ in range(MASK_H)]
    light = [[False] * w for _ in range(MASK_H)]
    gold = [[False] * w for _ in range(MASK_H)]
    for y in range(MASK_H):
        for x in range(w):
            sx, sy = x - SHADOW_DX, y - SHADOW_DY
            if 0 <= sx and 0 <= sy and ink[sy][sx] and not ink[y][x]:
                shadow[y][x] = True
            if ink[y][x]:
                # Light at the top, gold from the middle down, dithered between.
                t = y * 8 // MASK_H - 2
                level = 0 if t < 0 else 4 if t > 3 else t
                if level == 4 or (level > 0 and dither_on(level, x, y)):
                    gold[y][x] = True
                else:
                    light[y][x] = True
    return pack(shadow), pack(light), pack(gold)


def band_rows():
    """Per band line: base colour, next colour, pattern of even and odd
    byte columns (the pattern already chosen for the line's parity)."""
    rows = []
    steps = 3 * 4  # colours 1 to 4, four quarter steps between each pair
    for y in range(BAND_LINES):
        t = y * steps // BAND_LINES
        base = 1 + t // 4
        level = t % 4
        even, odd = DITHER[level]
        rows.append((base, base + 1, even if y % 2 == 0 else odd))
    return rows


def sprite_passes(picture):
    """(colour, 12 rows of two mask bytes) for each colour in the picture."""
    colours = sorted({c for row in picture for c in row if c != "."})
    passes = []
    for c in colours:
        rows = []
        for line in picture:
            v = 0
            for ch in line:
                v = v << 1 | (1 if ch == c else 0)
            rows.append((v >> 8, v & 0xFF))
        passes.append((int(c), rows))
    return passes


def emit_bytes(out, label, rows, comment=None):
    if comment:
        out.append(f"; {comment}")
    out.append(f"{label}:")
    for row in rows:
        for i in range(0, len(row), 16):
            out.append("        db " + ", ".join(f"0{b:02X}h" for b in row[i:i + 16]))


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    font_path, text, out_path = sys.argv[1:]
    out = ["; Generated by gen_art.py from the title font and the sprite pictures.", ""]
    out += [f"BAND_TOP:       equ {BAND_TOP}", f"BAND_LINES:     equ {BAND_LINES}",
            f"LOGO_X:         equ {MASK_X}", f"LOGO_W:         equ {MASK_W}",
            f"LOGO_Y:         equ {MASK_Y}", f"LOGO_H:         equ {MASK_H}", ""]
    out.append("; The band, one line each: base colour, next colour, dither pattern.")
    out.append("band_rows:")
    for base, nxt, pattern in band_rows():
        out.append(f"        db {base}, {nxt}, 0{pattern:02X}h")
    shadow, light, gold = logo_masks(font_path, text)
    emit_bytes(out, "logo_shadow", shadow, "The letters' drop shadow.")
    emit_bytes(out, "logo_light", light, "The letters' light part.")
    emit_bytes(out, "logo_gold", gold, "The letters' golden part.")
    out.append("")
    out.append("; Sprites, 16 x 12: the number of colours, then per colour its")
    out.append("; colour and 12 rows of two mask bytes.")
    for name, picture in SPRITES.items():
        assert len(picture) == 12 and all(len(r) == 16 for r in picture), name
        passes = sprite_passes(picture)
        out.append(f"sprite_{name}:")
        out.append(f"        db {len(passes)}")
        for colour, rows in passes:
            out.append(f"        db {colour}")
            out.append("        db " + ", ".join(f"0{a:02X}h, 0{b:02X}h" for a, b in rows))
    with open(out_path, "w", encoding="ascii") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
