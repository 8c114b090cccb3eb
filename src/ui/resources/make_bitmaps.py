#!/usr/bin/env python3
"""Draws the page panel's bitmaps and writes them as 24-bit BMP files.

    python3 make_bitmaps.py      (writes the .bmp files next to this script)

emblem.bmp (resource 165, 28 x 28): the product emblem, a ring around an "A".
program_field.bmp (167, 200 x 14): the sunken field for the program name.
button_face.bmp (166, 80 x 14): a raised button face.
small_field.bmp (164, 30 x 14): the small sunken field for the MIDI channel.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

FACE = (212, 208, 200)
LIGHT = (255, 255, 255)
SHADOW = (128, 128, 128)
DARK = (64, 64, 64)
FIELD = (236, 240, 232)
EMBLEM_BACK = (28, 52, 86)
EMBLEM_RING = (240, 176, 48)
EMBLEM_LETTER = (250, 250, 250)


def canvas(width, height, colour):
    return [[colour for _ in range(width)] for _ in range(height)]


def write_bmp(name, pixels):
    """Writes rows (top first) of (r, g, b) as an uncompressed 24-bit BMP."""
    height = len(pixels)
    width = len(pixels[0])
    row_bytes = (width * 3 + 3) & ~3
    image_bytes = row_bytes * height
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + image_bytes, 0, 0, 14 + 40)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, image_bytes, 2835, 2835, 0, 0)
    body = bytearray()
    for row in reversed(pixels):  # BMP rows run bottom to top
        for r, g, b in row:
            body += bytes((b, g, r))
        body += bytes(row_bytes - width * 3)
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(header + info + body)


def bevel(pixels, top_left, bottom_right):
    height = len(pixels)
    width = len(pixels[0])
    for x in range(width):
        pixels[0][x] = top_left
        pixels[height - 1][x] = bottom_right
    for y in range(height):
        pixels[y][0] = top_left
        pixels[y][width - 1] = bottom_right


def raised(width, height):
    pixels = canvas(width, height, FACE)
    bevel(pixels, LIGHT, DARK)
    for x in range(1, width - 1):
        pixels[height - 2][x] = SHADOW
    for y in range(1, height - 1):
        pixels[y][width - 2] = SHADOW
    return pixels


def sunken(width, height):
    pixels = canvas(width, height, FIELD)
    bevel(pixels, SHADOW, LIGHT)
    for x in range(1, width - 1):
        pixels[1][x] = DARK
    for y in range(1, height - 1):
        pixels[y][1] = DARK
    return pixels


def emblem(size=28):
    pixels = canvas(size, size, EMBLEM_BACK)
    centre = (size - 1) / 2.0
    for y in range(size):
        for x in range(size):
            distance = ((x - centre) ** 2 + (y - centre) ** 2) ** 0.5
            if 10.5 <= distance <= 13.0:
                pixels[y][x] = EMBLEM_RING
    # A capital "A": two slanted strokes and a bar.
    for y in range(7, 21):
        step = (y - 7) * 5 // 13
        for x in (13 - step, 14 + step):
            pixels[y][x] = EMBLEM_LETTER
            pixels[y][x + (1 if x > 13 else -1)] = EMBLEM_LETTER
    for x in range(11, 17):
        pixels[16][x] = EMBLEM_LETTER
    return pixels


def main():
    write_bmp("emblem.bmp", emblem())
    write_bmp("program_field.bmp", sunken(200, 14))
    write_bmp("button_face.bmp", raised(80, 14))
    write_bmp("small_field.bmp", sunken(30, 14))


if __name__ == "__main__":
    main()
