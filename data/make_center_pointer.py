#!/usr/bin/env python3
"""Draws center_pointer.png, the marker of the track player's position on the
published page: a red ring with a white halo and a dark centre dot, 32 x 32 RGBA,
anti-aliased by 4 x 4 supersampling. Deterministic; run it again to rebuild the
file byte for byte."""
import math
import struct
import zlib
from pathlib import Path

SIZE = 32
SUB = 4
C = (SIZE - 1) / 2


def shade(x, y):
    """Colour (r, g, b, a) of one sample point."""
    r = math.hypot(x - C, y - C)
    if r <= 2.6:
        return (40, 20, 20, 255)  # centre dot
    if 8.5 <= r <= 12.5:
        return (230, 30, 30, 255)  # ring
    if 7.0 <= r <= 14.0:
        return (255, 255, 255, 235)  # halo that keeps the ring visible on photos
    if r <= 7.0:
        return (255, 255, 255, 60)
    return (0, 0, 0, 0)


def pixel(px, py):
    acc = [0.0, 0.0, 0.0, 0.0]
    for sy in range(SUB):
        for sx in range(SUB):
            r, g, b, a = shade(px + (sx + 0.5) / SUB - 0.5, py + (sy + 0.5) / SUB - 0.5)
            acc[0] += r * a
            acc[1] += g * a
            acc[2] += b * a
            acc[3] += a
    n = SUB * SUB
    alpha = acc[3] / n
    if acc[3] == 0:
        return bytes((0, 0, 0, 0))
    return bytes((round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]), round(alpha)))


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    rows = b"".join(b"\0" + b"".join(pixel(x, y) for x in range(SIZE)) for y in range(SIZE))
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
    Path(__file__).with_name("center_pointer.png").write_bytes(png)


if __name__ == "__main__":
    main()
