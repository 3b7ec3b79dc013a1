#!/usr/bin/python3
"""Draws the launcher's pictures: the 600 x 450 background, every button in its
normal, highlighted and greyed state (8-bit BMPs, each with its own colour
table, captions drawn in) and the program icon.

    make_art.py --font /path/to/gothic.ttf --out DIR

Writes DIR/bmpNNN.bmp for each bitmap resource NNN and DIR/harrier.ico.
Needs Debian's python3-pil.
"""

import argparse
import os
import sys

from PIL import Image, ImageDraw, ImageFont

# Fill colours by state. The end-to-end test samples one pixel of the fill
# (PROBE_DX, PROBE_DY from a button's corner) to tell the states apart.
NORMAL = {"fill": (28, 52, 118), "edge": (120, 150, 220), "text": (255, 255, 255)}
HIGHLIGHT = {"fill": (244, 182, 36), "edge": (255, 240, 180), "text": (48, 24, 0)}
GREYED = {"fill": (92, 92, 92), "edge": (128, 128, 128), "text": (160, 160, 160)}
CAPTION = {"fill": (16, 24, 48), "edge": (16, 24, 48), "text": (250, 214, 120)}
CAPTION_GREYED = {"fill": (56, 56, 56), "edge": (56, 56, 56), "text": (120, 120, 120)}
PROBE_DX, PROBE_DY = 4, 4

BIG = (240, 27)
HALF = (120, 27)
WEB = (135, 24)

# bitmap id -> (size, caption, colours)
BUTTONS = {}


def button(ids, size, caption, greyed_ok=True):
    normal, highlighted, greyed = ids
    BUTTONS[normal] = (size, caption, NORMAL)
    if highlighted:
        BUTTONS[highlighted] = (size, caption, HIGHLIGHT)
    if greyed:
        BUTTONS[greyed] = (size, caption, GREYED)


button((337, 338, None), BIG, "はじめにお読みください")
button((339, 340, None), BIG, "インストール／アンインストール")
button((341, 342, None), BIG, "マニュアル")
button((346, 345, 347), HALF, "ARVEL")
button((349, 348, 350), HALF, "ARVEL Ⅱ")
button((352, 351, 353), HALF, "ARVEL Ⅲ")
button((355, 354, 356), HALF, "ARVEL Ⅳ")
button((358, 357, 359), BIG, "ARVEL Ⅴ")
button((360, 361, None), BIG, "終了")
button((366, 367, None), WEB, "ホームページ")
button((362, 363, None), WEB, "シリーズのページ")
BUTTONS[344] = (BIG, "ゲームを選んでください", CAPTION)
BUTTONS[343] = (BIG, "ゲームを選んでください", CAPTION_GREYED)

BACKGROUND_ID = 101
BACKGROUND_SIZE = (600, 450)


def to_8bit(img):
    """RGB picture -> palette picture with its own colour table. Exact when the
    picture has at most 256 colours, so the fills keep their values."""
    colours = img.getcolors(256)
    if colours is None:
        return img.quantize(colors=256, method=Image.Quantize.MEDIANCUT,
                            dither=Image.Dither.NONE)
    flat = []
    for _, rgb in sorted(colours, key=lambda c: (-c[0], c[1])):
        flat.extend(rgb)
    pal = Image.new("P", (1, 1))
    pal.putpalette(flat + [0] * (768 - len(flat)))
    return img.quantize(palette=pal, dither=Image.Dither.NONE)


def centred_text(draw, box, text, font, colour):
    x0, y0, x1, y1 = box
    left, top, right, bottom = draw.textbbox((0, 0), text, font=font)
    w, h = right - left, bottom - top
    x = x0 + (x1 - x0 - w) // 2 - left
    y = y0 + (y1 - y0 - h) // 2 - top
    draw.text((x, y), text, font=font, fill=colour)


def fit_font(path, text, max_width, size):
    while size > 8:
        font = ImageFont.truetype(path, size)
        left, _, right, _ = font.getbbox(text)
        if right - left <= max_width:
            return font
        size -= 1
    return ImageFont.truetype(path, size)


def draw_button(font_path, size, caption, colours):
    w, h = size
    img = Image.new("RGB", size, colours["fill"])
    d = ImageDraw.Draw(img)
    d.rectangle((0, 0, w - 1, h - 1), outline=colours["edge"])
    font = fit_font(font_path, caption, w - 2 * (PROBE_DX + 6), h - 11)
    centred_text(d, (PROBE_DX + 6, 2, w - PROBE_DX - 6, h - 2), caption, font, colours["text"])
    return img


def draw_background(font_path):
    w, h = BACKGROUND_SIZE
    img = Image.new("RGB", BACKGROUND_SIZE)
    d = ImageDraw.Draw(img)
    # Night sky: dark blue at the top to violet at the bottom, in bands.
    for y in range(h):
        t = (y * 48 // h) / 48.0
        d.line((0, y, w, y), fill=(int(10 + 40 * t), int(12 + 10 * t), int(40 + 50 * t)))
    # A lantern glow on the right.
    for r in range(90, 0, -6):
        k = 1.0 - r / 90.0
        d.ellipse((470 - r, 230 - r, 470 + r, 230 + r),
                  fill=(int(60 + 150 * k), int(40 + 110 * k), int(50 + 20 * k)))
    d.rectangle((455, 200, 485, 262), fill=(250, 230, 160), outline=(120, 60, 20))
    d.line((470, 170, 470, 200), fill=(120, 60, 20), width=2)
    # Title and the panel behind the buttons.
    title = ImageFont.truetype(font_path, 54)
    centred_text(d, (0, 30, w, 100), "Lanternfall", title, (250, 226, 150))
    sub = ImageFont.truetype(font_path, 20)
    centred_text(d, (0, 104, w, 134), "コレクション", sub, (210, 200, 230))
    d.rectangle((56, 172, 320, 438), fill=(14, 18, 44), outline=(90, 90, 150))
    d.rectangle((418, 378, 573, 442), fill=(14, 18, 44), outline=(90, 90, 150))
    return img


def draw_icon():
    img = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.ellipse((1, 1, 30, 30), fill=(28, 52, 118, 255))
    d.line((16, 4, 16, 9), fill=(120, 60, 20, 255), width=2)
    d.rectangle((10, 9, 21, 26), fill=(250, 214, 120, 255), outline=(120, 60, 20, 255))
    d.rectangle((13, 13, 18, 22), fill=(255, 250, 220, 255))
    return img


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--font", required=True, help="a Japanese TrueType font")
    ap.add_argument("--out", required=True, help="output folder")
    args = ap.parse_args(argv)
    os.makedirs(args.out, exist_ok=True)

    def save_bmp(bitmap_id, img):
        to_8bit(img).save(os.path.join(args.out, "bmp%d.bmp" % bitmap_id), "BMP")

    save_bmp(BACKGROUND_ID, draw_background(args.font))
    for bitmap_id, (size, caption, colours) in sorted(BUTTONS.items()):
        save_bmp(bitmap_id, draw_button(args.font, size, caption, colours))
    # Classic BMP frames: every icon reader takes them.
    draw_icon().save(os.path.join(args.out, "harrier.ico"), sizes=[(16, 16), (32, 32)],
                     bitmap_format="bmp")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
