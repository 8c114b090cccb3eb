#!/usr/bin/env python3
"""Draws the library's bitmaps and writes them as 24-bit BMP files.

    python3 make_bitmaps.py      (writes the .bmp files next to this script)

The page panel:
emblem.bmp (resource 165, 28 x 28): the product emblem, a ring around an "A".
program_field.bmp (167, 200 x 14): the sunken field for the program name.
button_face.bmp (166, 80 x 14): a raised button face.
small_field.bmp (164, 30 x 14): the small sunken field for the MIDI channel.

The generic parameter editor:
parameter_row.bmp (157, 240 x 20): a row's background, with the groove the
    value bar lies in (x 19 to 220, y 11 to 18).
parameter_row_active.bmp (158, 240 x 20): the same in a warmer tint, for the
    row being dragged.
value_bar.bmp (159, 200 x 6): the value bar, copied from its left end.

The About dialog:
maker_logo.bmp (162, 206 x 68): the maker's logo.
vst_badge.bmp (156, 100 x 55): a badge for the VST plug-in standard.
instrument_badge.bmp (161, 100 x 55): a badge for the DirectX instrument
    standard.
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


# A 5 x 7 pixel face for the few capitals and signs the badges and the logo
# spell; "#" marks a lit pixel.
GLYPHS = {
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "B": ["####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."],
    "C": [".####", "#....", "#....", "#....", "#....", "#....", ".####"],
    "D": ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "G": [".####", "#....", "#....", "#.###", "#...#", "#...#", ".###."],
    "I": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"],
    "K": ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "M": ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
    "N": ["#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "S": [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "U": ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "V": ["#...#", "#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#.."],
    "X": ["#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"],
    "-": [".....", ".....", ".....", "#####", ".....", ".....", "....."],
    " ": [".....", ".....", ".....", ".....", ".....", ".....", "....."],
}


def text_width(text, scale):
    return len(text) * 6 * scale - scale


def draw_text(pixels, text, left, top, scale, colour):
    """Draws the text in the pixel face, each pixel a scale x scale block."""
    for n, letter in enumerate(text):
        glyph = GLYPHS[letter]
        for row, line in enumerate(glyph):
            for column, mark in enumerate(line):
                if mark != "#":
                    continue
                for dy in range(scale):
                    for dx in range(scale):
                        x = left + (n * 6 + column) * scale + dx
                        y = top + row * scale + dy
                        if 0 <= y < len(pixels) and 0 <= x < len(pixels[0]):
                            pixels[y][x] = colour


def draw_centred(pixels, text, top, scale, colour):
    draw_text(pixels, text, (len(pixels[0]) - text_width(text, scale)) // 2, top, scale, colour)


def mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


def parameter_row(tint):
    """A row: a soft face with a light top edge and a sunken groove."""
    pixels = canvas(240, 20, tint)
    for x in range(240):
        pixels[0][x] = mix(tint, LIGHT, 0.6)
        pixels[19][x] = mix(tint, DARK, 0.35)
    for y in range(11, 19):
        for x in range(19, 221):
            pixels[y][x] = mix(tint, DARK, 0.55)
    for x in range(19, 221):
        pixels[11][x] = mix(tint, DARK, 0.8)
        pixels[18][x] = mix(tint, LIGHT, 0.7)
    for y in range(11, 19):
        pixels[y][19] = mix(tint, DARK, 0.8)
        pixels[y][220] = mix(tint, LIGHT, 0.7)
    return pixels


def value_bar():
    """From teal at the left end to amber at the right, lighter on top."""
    pixels = canvas(200, 6, (0, 0, 0))
    for x in range(200):
        colour = mix((32, 150, 160), (240, 170, 40), x / 199)
        for y in range(6):
            shade = 0.35 if y == 0 else (0.0 if y < 4 else -0.25)
            pixels[y][x] = mix(colour, LIGHT, shade) if shade >= 0 else mix(colour, DARK, -shade)
    return pixels


def badge(big, small, back, accent):
    """A framed badge: a big word and a small line below an accent rule."""
    pixels = canvas(100, 55, back)
    for x in range(100):
        for y in (0, 1, 53, 54):
            pixels[y][x] = accent
    for y in range(55):
        for x in (0, 1, 98, 99):
            pixels[y][x] = accent
    draw_centred(pixels, big, 7, 4, LIGHT)
    for x in range(12, 88):
        pixels[38][x] = accent
    draw_centred(pixels, small, 42, 1, LIGHT)
    return pixels


def maker_logo():
    """The maker's mark, three rising bars in a ring, beside its name."""
    pixels = canvas(206, 68, (250, 250, 246))
    centre_x, centre_y = 33.5, 33.5
    for y in range(68):
        for x in range(68):
            distance = ((x - centre_x) ** 2 + (y - centre_y) ** 2) ** 0.5
            if 25 <= distance <= 29:
                pixels[y][x] = EMBLEM_BACK
    for n, height in enumerate((14, 22, 30)):
        for y in range(48 - height, 48):
            for x in range(20 + n * 10, 27 + n * 10):
                pixels[y][x] = EMBLEM_RING
    draw_text(pixels, "CORVANTIC", 74, 18, 2, EMBLEM_BACK)
    for x in range(74, 74 + text_width("CORVANTIC", 2)):
        pixels[36][x] = EMBLEM_RING
    draw_text(pixels, "AUDIO", 74, 42, 2, SHADOW)
    return pixels


def main():
    write_bmp("emblem.bmp", emblem())
    write_bmp("program_field.bmp", sunken(200, 14))
    write_bmp("button_face.bmp", raised(80, 14))
    write_bmp("small_field.bmp", sunken(30, 14))
    write_bmp("parameter_row.bmp", parameter_row((214, 220, 230)))
    write_bmp("parameter_row_active.bmp", parameter_row((240, 222, 196)))
    write_bmp("value_bar.bmp", value_bar())
    write_bmp("maker_logo.bmp", maker_logo())
    write_bmp("vst_badge.bmp", badge("VST", "PLUG-IN", (24, 24, 28), (200, 200, 208)))
    write_bmp("instrument_badge.bmp", badge("DXI", "INSTRUMENT", (18, 60, 40), (120, 200, 90)))


if __name__ == "__main__":
    main()
