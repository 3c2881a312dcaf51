#!/usr/bin/env python3
"""Writes photo-1.bmp, photo-2.bmp and photo-3.bmp beside this script: three computed 16:9
pictures of 256 x 144, 24 bits per pixel, for the slideshow and picture-in-picture recipes (a
dawn, a noon and a dusk landscape). Nothing is downloaded; running this again gives the same
bytes. Put your own photos in their place with the same names: any BMP file of 24 bits per
pixel, such as `convert mine.jpg -define bmp:format=bmp3 photo-1.bmp` writes."""
import math
import os
import struct

WIDTH, HEIGHT = 256, 144
HORIZON = 88

# (sky at the top, sky at the horizon, sun, hills, water) for each photo.
PALETTES = [
    ((60, 80, 160), (250, 170, 120), (255, 240, 200), (70, 60, 90), (40, 60, 110)),
    ((40, 120, 220), (170, 210, 245), (255, 255, 230), (50, 110, 50), (30, 90, 140)),
    ((30, 20, 70), (230, 90, 60), (255, 200, 120), (40, 25, 45), (50, 30, 60)),
]
SUNS = [(60, 70), (180, 30), (200, 78)]


def clamp(v):
    return max(0, min(255, int(round(v))))


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def pixel(palette, sun, x, y):
    top, horizon, glow, hills, water = palette
    ridge = HORIZON - 14 - 8 * math.sin(x / 21.0) - 4 * math.sin(x / 7.0 + 1.3)
    if y >= HORIZON:
        depth = (y - HORIZON) / (HEIGHT - HORIZON)
        ripple = 6 * math.sin(y * 1.7 + x * 0.08)
        return tuple(c + ripple for c in mix(water, horizon, 0.4 * (1 - depth)))
    if y >= ridge:
        return mix(hills, (0, 0, 0), 0.3 * (y - ridge) / 20)
    colour = mix(top, horizon, (y / HORIZON) ** 1.5)
    d = math.hypot(x - sun[0], y - sun[1])
    if d < 11:
        return glow
    return mix(colour, glow, max(0.0, 1 - d / 50) * 0.5)


def write(path, palette, sun):
    row_bytes = (WIDTH * 3 + 3) // 4 * 4
    image = bytearray()
    for y in range(HEIGHT - 1, -1, -1):  # bottom-up, as BMP stores rows
        row = bytearray()
        for x in range(WIDTH):
            r, g, b = (clamp(c) for c in pixel(palette, sun, x, y))
            row += bytes((b, g, r))
        image += row + b"\0" * (row_bytes - len(row))
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(image), 0, 0, 14 + 40)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0, len(image), 2835, 2835, 0, 0)
    with open(path, "wb") as out:
        out.write(header + info + image)


def main():
    folder = os.path.dirname(os.path.abspath(__file__))
    for number, (palette, sun) in enumerate(zip(PALETTES, SUNS), start=1):
        write(os.path.join(folder, "photo-%d.bmp" % number), palette, sun)


if __name__ == "__main__":
    main()
