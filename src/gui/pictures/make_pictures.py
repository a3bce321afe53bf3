#!/usr/bin/env python3
"""Draws the program's pictures (icon, iconklein, Reload) at 1x and 2x as PNG files.

Plain Python only: every pixel is the average of 4 x 4 samples of simple shapes.
Run it in this folder to make the files again.
"""
import math
import struct
import zlib

BLUE = (3, 46, 108, 255)
RED = (200, 52, 44, 255)
WHITE = (255, 255, 255, 255)
GREY = (120, 130, 145, 255)
LIGHT = (205, 214, 228, 255)


def png(path, w, h, pixels):
    raw = b"".join(b"\0" + bytes(c for px in pixels[y * w:(y + 1) * w] for c in px) for y in range(h))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def render(w, h, shade):
    """shade(u, v) gives the colour at a point of the unit square, or None."""
    out = []
    n = 4
    for y in range(h):
        for x in range(w):
            acc = [0, 0, 0, 0]
            for sy in range(n):
                for sx in range(n):
                    c = shade((x + (sx + 0.5) / n) / w, (y + (sy + 0.5) / n) / h)
                    if c:
                        a = c[3]
                        for i in range(3):
                            acc[i] += c[i] * a
                        acc[3] += a
            a = acc[3]
            if a == 0:
                out.append((0, 0, 0, 0))
            else:
                out.append(tuple(round(acc[i] / a) for i in range(3)) + (round(a / (n * n)),))
    return out


def in_round_rect(u, v, x0, y0, x1, y1, r):
    if not (x0 <= u <= x1 and y0 <= v <= y1):
        return False
    cx = min(max(u, x0 + r), x1 - r)
    cy = min(max(v, y0 + r), y1 - r)
    return (u - cx) ** 2 + (v - cy) ** 2 <= r * r


def calendar(u, v):
    """A calendar sheet: blue header with two rings, a grid of days, one marked."""
    if not in_round_rect(u, v, 0.08, 0.12, 0.92, 0.92, 0.08):
        for rx in (0.3, 0.7):
            if abs(u - rx) <= 0.035 and 0.06 <= v <= 0.2:
                return GREY
        return None
    for rx in (0.3, 0.7):
        if abs(u - rx) <= 0.035 and 0.06 <= v <= 0.2:
            return GREY
    if v < 0.3:
        return BLUE
    col = (u - 0.14) / 0.18
    row = (v - 0.36) / 0.14
    if 0 <= col < 4 and 0 <= row < 4 and (col % 1) < 0.78 and (row % 1) < 0.72:
        if int(col) == 2 and int(row) == 1:
            return RED
        return LIGHT
    return WHITE


def reload_arrow(u, v):
    """A circular arrow, open at the top right, its head pointing clockwise."""
    cx, cy = 0.5, 0.53
    du, dv = u - cx, (v - cy) * 16 / 14 * 14 / 16
    r = math.hypot(du, dv)
    ang = math.degrees(math.atan2(-dv, du)) % 360
    if 0.26 <= r <= 0.42 and not (20 <= ang <= 80):
        return BLUE
    # Arrow head at the gap's upper end.
    tip = (0.56, 0.12)
    base1 = (0.86, 0.02)
    base2 = (0.80, 0.40)

    def side(p, a, b):
        return (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0])

    p = (u, v)
    s1, s2, s3 = side(p, tip, base1), side(p, base1, base2), side(p, base2, tip)
    if (s1 >= 0 and s2 >= 0 and s3 >= 0) or (s1 <= 0 and s2 <= 0 and s3 <= 0):
        return BLUE
    return None


for name, (w, h), shade in (("icon", (128, 128), calendar),
                            ("iconklein", (64, 64), calendar),
                            ("Reload", (14, 16), reload_arrow)):
    png(name + ".png", w, h, render(w, h, shade))
    png(name + "@2x.png", 2 * w, 2 * h, render(2 * w, 2 * h, shade))
