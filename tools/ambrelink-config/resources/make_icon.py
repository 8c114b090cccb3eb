#!/usr/bin/env python3
"""Draws the product's icon, ambrelink.ico, beside this script: the emblem of
the page panel (a gold ring around a white "A" on deep blue) as a round
badge with soft edges, at 16, 24, 32, 48 and 256 pixels, each a 32-bit image
with transparency. Run it again after changing the drawing; the icon is
kept in the repository so that a build needs no Python.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
BACK = (28, 52, 86)
RING = (240, 176, 48)
LETTER = (250, 250, 250)
SIZES = (16, 24, 32, 48, 256)
SAMPLES = 4  # per pixel and axis, for the soft edges


def colour_at(u, v):
    """The badge at (u, v), both from -1 to 1: a colour, or None outside."""
    r = (u * u + v * v) ** 0.5
    if r > 1.0:
        return None
    if 0.78 <= r <= 0.95:
        return RING
    # The "A": two strokes from the apex (0, -0.55) to (+-0.42, 0.55), a bar at 0.18.
    if -0.55 <= v <= 0.55:
        t = (v + 0.55) / 1.1
        half = 0.42 * t
        width = 0.11
        if abs(abs(u) - half) <= width:
            return LETTER
        if abs(v - 0.2) <= 0.07 and abs(u) <= half:
            return LETTER
    return BACK


def draw(size):
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            total = [0.0, 0.0, 0.0]
            covered = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    u = ((x + (sx + 0.5) / SAMPLES) / size) * 2 - 1
                    v = ((y + (sy + 0.5) / SAMPLES) / size) * 2 - 1
                    c = colour_at(u, v)
                    if c:
                        covered += 1
                        for i in range(3):
                            total[i] += c[i]
            if covered:
                row.append(tuple(int(t / covered) for t in total) + (covered * 255 // (SAMPLES * SAMPLES),))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def bmp_image(rows):
    """An icon image in the BMP form: header, pixels bottom-up, AND mask."""
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_row = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_row)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + pixels + bytes(mask)


def png_image(rows):
    size = len(rows)
    raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    images = []
    for size in SIZES:
        rows = draw(size)
        images.append((size, png_image(rows) if size >= 256 else bmp_image(rows)))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    directory = b""
    for size, data in images:
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(os.path.join(HERE, "ambrelink.ico"), "wb") as f:
        f.write(out + directory + b"".join(data for _, data in images))


if __name__ == "__main__":
    main()
