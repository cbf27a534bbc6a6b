#!/usr/bin/env python3
"""Draws the program's icon: a white key on a blue rounded square, 128x128 RGBA PNG.

Usage: make_icon.py [OUTPUT]   (default: ui/icon.png beside this tool's repository root)

Every pixel is sampled 4x4 times, so the edges of the square and of the key come out
anti-aliased; the output is byte-for-byte the same on every run.
"""

import math
import os
import struct
import sys
import zlib

SIZE = 128
SAMPLES = 4  # per axis
CORNER = 28.0  # radius of the square's rounded corners
TOP = (0x3B, 0x86, 0xF7)  # blue at the top edge
BOTTOM = (0x17, 0x55, 0xC9)  # blue at the bottom edge
WHITE = (0xFF, 0xFF, 0xFF)
ANGLE = math.radians(-45)  # the key rises from the lower right to the upper left


def in_rounded_square(x, y):
    # Distance of the point from the square shrunk by the corner radius.
    dx = max(abs(x - SIZE / 2) - (SIZE / 2 - CORNER), 0.0)
    dy = max(abs(y - SIZE / 2) - (SIZE / 2 - CORNER), 0.0)
    return dx * dx + dy * dy <= CORNER * CORNER


def in_rect(x, y, x0, y0, x1, y1, r):
    """Inside the rectangle [x0,x1]x[y0,y1] with corners rounded by r."""
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - r, (y1 - y0) / 2 - r
    dx = max(abs(x - cx) - hx, 0.0)
    dy = max(abs(y - cy) - hy, 0.0)
    return dx * dx + dy * dy <= r * r


def in_key(x, y):
    # Into the key's own frame: centred, shaft along +x, teeth toward +y.
    px, py = x - SIZE / 2, y - SIZE / 2
    c, s = math.cos(ANGLE), math.sin(ANGLE)
    kx, ky = px * c + py * s, -px * s + py * c
    kx += 6  # the bow is heavier than the blade: shift it back toward the centre
    bow = math.hypot(kx + 26, ky)
    if 9.0 <= bow <= 21.0:
        return True
    if in_rect(kx, ky, -8, -5.5, 40, 5.5, 2.0):  # shaft
        return True
    if in_rect(kx, ky, 21, 0, 29, 18, 1.5):  # long tooth
        return True
    return in_rect(kx, ky, 32, 0, 40, 13, 1.5)  # short tooth


def pixel(px, py):
    n = 0
    rgb = [0.0, 0.0, 0.0]
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = px + (sx + 0.5) / SAMPLES
            y = py + (sy + 0.5) / SAMPLES
            if not in_rounded_square(x, y):
                continue
            n += 1
            if in_key(x, y):
                col = WHITE
            else:
                t = y / SIZE
                col = tuple(a + (b - a) * t for a, b in zip(TOP, BOTTOM))
            for i in range(3):
                rgb[i] += col[i]
    if n == 0:
        return (0, 0, 0, 0)
    alpha = round(255 * n / (SAMPLES * SAMPLES))
    return tuple(round(c / n) for c in rgb) + (alpha,)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(pixels):
    raw = bytearray()
    for row in pixels:
        raw.append(0)  # filter: none
        for p in row:
            raw.extend(p)
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "ui", "icon.png")
    pixels = [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
    with open(out, "wb") as f:
        f.write(png(pixels))


if __name__ == "__main__":
    main()
