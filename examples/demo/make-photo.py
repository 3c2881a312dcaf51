#!/usr/bin/env python3
"""Writes photo.bmp, the demo's photo-like picture: a lake below mountains at sunset, 200 x 150,
24 bits per pixel. The picture is computed (no image is downloaded), so running this again gives
the same bytes."""
import math
import struct
import sys

WIDTH, HEIGHT = 200, 150
HORIZON = 92


def clamp(v):
    return max(0, min(255, int(round(v))))


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def noise(x, y):
    # A small fixed hash, so that the "grain" is the same on every run.
    n = (x * 374761393 + y * 668265263) & 0xFFFFFFFF
    n = ((n ^ (n >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((n ^ (n >> 16)) & 0xFF) / 255.0 - 0.5


def ridge(x, scale, phase, height):
    return height + 9 * math.sin(x / scale + phase) + 5 * math.sin(x / (scale * 0.37) + 2 * phase)


def sky(x, y):
    t = y / HORIZON
    colour = mix((40, 70, 150), (250, 160, 90), t ** 1.6)
    d = math.hypot(x - 132, y - 70)
    if d < 13:
        return (255, 236, 170)
    glow = max(0.0, 1 - d / 60)
    return mix(colour, (255, 210, 140), glow * 0.6)


def land(x, y):
    far = ridge(x, 23.0, 0.5, 66)
    near = ridge(x, 15.0, 2.1, 80)
    if y >= near:
        return mix((30, 45, 40), (20, 30, 28), (y - near) / 20)
    if y >= far:
        return mix((95, 80, 110), (70, 60, 90), (y - far) / 20)
    return None


def pixel(x, y):
    if y < HORIZON:
        colour = land(x, y) or sky(x, y)
    else:
        # The lake mirrors the scene above the horizon, with ripples and a darker tint.
        mirrored = 2 * HORIZON - y - 1 + int(2 * math.sin(y * 0.9 + x * 0.05))
        mirrored = max(0, min(HORIZON - 1, mirrored))
        above = land(x, mirrored) or sky(x, mirrored)
        colour = mix(above, (20, 40, 70), 0.35 + 0.3 * (y - HORIZON) / (HEIGHT - HORIZON))
    grain = 10 * noise(x, y)
    return tuple(clamp(c + grain) for c in colour)


def main(path):
    row_bytes = (WIDTH * 3 + 3) // 4 * 4
    image = bytearray()
    for y in range(HEIGHT - 1, -1, -1):  # bottom-up, as BMP stores rows
        row = bytearray()
        for x in range(WIDTH):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += b"\0" * (row_bytes - len(row))
        image += row
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(image), 0, 0, 14 + 40)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0, len(image), 2835, 2835, 0, 0)
    with open(path, "wb") as out:
        out.write(header + info + image)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "photo.bmp")
