#!/usr/bin/python3
"""Builds the start-up logo ("LOGO"): an 8-bit bottom-up BMP of the title's
name over a gradient. Colour indices stay below 224 and the width is a
multiple of 4, so the rows carry no padding.
Usage: make_logo.py FONT TEXT OUT [--size WxH]"""

import argparse
import os

from PIL import Image, ImageDraw, ImageFont

GRADIENT = 160   # indices 0-159: the background, top to bottom
INK = 64         # indices 160-223: the letters, dark edge to full light


def build(font_path, text, width, height):
    palette = []
    for i in range(GRADIENT):  # deep blue to dusk red
        t = i / (GRADIENT - 1)
        palette += [int(16 + 150 * t), int(24 + 40 * t * (1 - t)), int(96 - 60 * t)]
    for i in range(INK):  # antialiased letters: background-ish to warm white
        t = i / (INK - 1)
        palette += [int(60 + 195 * t), int(50 + 195 * t), int(70 + 170 * t)]
    palette += [0, 0, 0] * (256 - GRADIENT - INK)

    img = Image.new("P", (width, height), 0)
    img.putpalette(palette)
    for y in range(height):
        img.paste(y * GRADIENT // height, (0, y, width, y + 1))

    # Letters drawn in grey levels, then mapped to the ink ramp.
    size = height * 5 // 8
    font = ImageFont.truetype(font_path, size)
    while font.getlength(text) > width * 0.9 and size > 8:
        size -= 2
        font = ImageFont.truetype(font_path, size)
    mask = Image.new("L", (width, height), 0)
    box = ImageDraw.Draw(mask).textbbox((0, 0), text, font=font)
    x = (width - (box[2] - box[0])) // 2 - box[0]
    y = (height - (box[3] - box[1])) // 2 - box[1]
    ImageDraw.Draw(mask).text((x, y), text, font=font, fill=255)
    for py in range(height):
        for px in range(width):
            a = mask.getpixel((px, py))
            if a:
                img.putpixel((px, py), GRADIENT + a * (INK - 1) // 255)
    return img


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("font")
    ap.add_argument("text")
    ap.add_argument("out")
    ap.add_argument("--size", default="320x96")
    args = ap.parse_args()
    width, height = (int(v) for v in args.size.split("x"))
    if width % 4 or not (0 < width <= 640) or not (0 < height <= 400):
        ap.error("width must be a multiple of 4 up to 640, height up to 400")
    img = build(args.font, args.text, width, height)
    tmp = args.out + ".tmp"
    img.save(tmp, format="BMP")
    os.replace(tmp, args.out)


if __name__ == "__main__":
    main()
