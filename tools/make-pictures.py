#!/usr/bin/env python3
"""Draws the demonstration site's pictures (trees, sunset, mountains, lake, a clock, and a
larger panorama of about 50 KB that the load measurements fetch) and writes them as PNG files
into site/pages/. Pure standard library.

    tools/make-pictures.py              all pictures
    tools/make-pictures.py panorama     only the pictures named"""
import math
import os
import random
import struct
import sys
import zlib

OUT = os.path.join(os.path.dirname(__file__), "..", "site", "pages")


def write_png(path, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                  chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3))


def trees(w=240, h=180):
    rng = random.Random(7)
    firs = [(rng.randint(0, w), rng.randint(70, 120), rng.randint(18, 34)) for _ in range(14)]
    firs.sort(key=lambda f: f[1])

    def pixel(x, y):
        color = mix((120, 180, 235), (210, 235, 250), y / 110)
        if y > 120:
            color = mix((80, 140, 60), (50, 100, 40), (y - 120) / 60)
        for fx, base, size in firs:
            top = base - size * 2.2
            if top <= y <= base + 20 and abs(x - fx) <= (y - top) / 2.2 * 0.55:
                color = mix((30, 90, 40), (20, 60, 30), (y - top) / (size * 2.2 + 20))
            if base + 20 < y <= base + 28 and abs(x - fx) <= 2:
                color = (90, 60, 30)
        return color

    return w, h, pixel


def sunset(w=200, h=150):
    def pixel(x, y):
        color = mix((250, 120, 60), (255, 210, 120), y / 100)
        if (x - 100) ** 2 + (y - 95) ** 2 < 28 ** 2:
            color = (255, 240, 170)
        if y > 100:
            color = mix((40, 60, 120), (20, 30, 70), (y - 100) / 50)
            if abs(x - 100) < 30 - (y - 100) * 0.4 and (y // 3) % 2 == 0:
                color = (250, 190, 110)
        return color

    return w, h, pixel


def mountains(w=200, h=150):
    def ridge(x, scale, phase, base):
        return base - scale * (0.6 * abs(math.sin(x / 37 + phase)) + 0.4 * abs(math.sin(x / 13 + phase * 2)))

    def pixel(x, y):
        color = mix((150, 190, 240), (230, 240, 250), y / 90)
        far = ridge(x, 55, 0.3, 100)
        near = ridge(x, 45, 1.7, 140)
        if y > far:
            color = (110, 120, 150) if y > far + 12 else (245, 245, 250)
        if y > near:
            color = mix((70, 110, 60), (40, 70, 40), (y - near) / 40)
        return color

    return w, h, pixel


def lake(w=200, h=150):
    def pixel(x, y):
        color = mix((170, 210, 245), (235, 245, 255), y / 70)
        shore = 70 + 6 * math.sin(x / 19)
        if y > shore - 14 and y <= shore:
            color = (50, 100, 60)
        if y > shore:
            color = mix((60, 120, 170), (30, 70, 120), (y - shore) / 80)
            if int(y + 3 * math.sin(x / 7)) % 9 == 0:
                color = (150, 190, 220)
        return color

    return w, h, pixel


def clock(w=160, h=160):
    cx, cy, r = 80, 80, 70
    hands = [(math.radians(300), 38, 5), (math.radians(60), 58, 3)]

    def on_hand(x, y):
        for angle, length, width in hands:
            dx, dy = math.sin(angle), -math.cos(angle)
            t = (x - cx) * dx + (y - cy) * dy
            d = abs((x - cx) * dy - (y - cy) * dx)
            if 0 <= t <= length and d <= width / 2:
                return True
        return False

    def pixel(x, y):
        d = math.hypot(x - cx, y - cy)
        if d > r + 4:
            return (255, 255, 255)
        if d > r:
            return (40, 40, 60)
        color = (250, 248, 235)
        angle = math.atan2(x - cx, cy - y)
        for hour in range(12):
            a = hour * math.pi / 6
            if abs(math.remainder(angle - a, 2 * math.pi)) < 0.03 and r - 12 < d < r - 2:
                color = (40, 40, 60)
        if on_hand(x, y) or d < 5:
            color = (160, 30, 30) if d < 5 else (40, 40, 60)
        return color

    return w, h, pixel


def panorama(w=420, h=170):
    """Hills under an evening sky, with a grain of noise that keeps the file near 50 KB."""
    rng = random.Random(11)
    grain = [rng.randint(-2, 2) for _ in range(w * h)]

    def pixel(x, y):
        color = mix((60, 80, 160), (250, 170, 110), y / 120)
        hill = 130 - 25 * math.sin(x / 53) - 12 * math.sin(x / 17 + 1.3)
        if y > hill:
            color = mix((70, 110, 60), (30, 60, 35), (y - hill) / 70)
        g = grain[y * w + x]
        return tuple(max(0, min(255, c + g)) for c in color)

    return w, h, pixel


PICTURES = [("trees", trees), ("sunset", sunset), ("mountains", mountains), ("lake", lake),
            ("clock", clock), ("panorama", panorama)]

if __name__ == "__main__":
    wanted = set(sys.argv[1:])
    for name, picture in PICTURES:
        if wanted and name not in wanted:
            continue
        width, height, pixel = picture()
        write_png(os.path.join(OUT, name + ".png"), width, height, pixel)
