#!/usr/bin/env python3
"""Converts the 24-bit BMP screenshots the Windows tests write into PNG
files for docs/screenshots: bmp-to-png.py IN.bmp OUT.png [IN OUT ...]."""
import struct
import sys
import zlib


def convert(source, target):
    data = open(source, "rb").read()
    if data[:2] != b"BM":
        raise SystemExit(f"{source}: not a BMP file")
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    bits = struct.unpack_from("<H", data, 28)[0]
    if bits != 24:
        raise SystemExit(f"{source}: {bits}-bit BMP; only 24-bit is read")
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(abs(height)):
        line = y if height < 0 else abs(height) - 1 - y
        start = offset + line * stride
        pixels = data[start:start + width * 3]
        rows.append(b"\0" + bytes(pixels[i + c] for i in range(0, width * 3, 3) for c in (2, 1, 0)))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, abs(height), 8, 2, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))
    open(target, "wb").write(png)


if __name__ == "__main__":
    args = sys.argv[1:]
    if not args or len(args) % 2:
        raise SystemExit("usage: bmp-to-png.py IN.bmp OUT.png [IN.bmp OUT.png ...]")
    for i in range(0, len(args), 2):
        convert(args[i], args[i + 1])
