#!/usr/bin/env python3
"""Draws the tray icon: a 512 x 512 RGBA PNG of a round emblem, a blue-teal
disc carrying a white "V" of two strokes over a pair of circling arrows.

Run it again only to change the artwork; the build embeds the committed PNG:
    python3 src/tray/icon/generate_icon.py src/tray/icon/vellumox_icon.png
"""
import math
import struct
import sys
import zlib

SIZE = 512
SAMPLES = 4  # per axis, for anti-aliased edges
CENTRE = SIZE / 2


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def in_v(x, y):
    half_width = 34
    left = segment_distance(x, y, 168, 170, 256, 360)
    right = segment_distance(x, y, 344, 170, 256, 360)
    return min(left, right) <= half_width


def in_arc(x, y):
    # Two arcs of a ring around the V, each ending in an arrow head, read as "sync".
    r = math.hypot(x - CENTRE, y - CENTRE)
    angle = math.degrees(math.atan2(y - CENTRE, x - CENTRE)) % 360
    on_ring = 196 <= r <= 216
    on_arc = (200 <= angle <= 320) or (20 <= angle <= 140)
    if on_ring and on_arc:
        return True
    for tip_angle in (320, 140):
        a = math.radians(tip_angle)
        tx, ty = CENTRE + 206 * math.cos(a), CENTRE + 206 * math.sin(a)
        # Arrow head: a triangle pointing along the direction of travel.
        direction = a + math.pi / 2
        fx, fy = math.cos(direction), math.sin(direction)
        nx, ny = -fy, fx
        apex = (tx + 34 * fx, ty + 34 * fy)
        base1 = (tx + 30 * nx, ty + 30 * ny)
        base2 = (tx - 30 * nx, ty - 30 * ny)
        if in_triangle(x, y, apex, base1, base2):
            return True
    return False


def in_triangle(x, y, a, b, c):
    def side(p, q):
        return (x - q[0]) * (p[1] - q[1]) - (p[0] - q[0]) * (y - q[1])
    d1, d2, d3 = side(a, b), side(b, c), side(c, a)
    negative = d1 < 0 or d2 < 0 or d3 < 0
    positive = d1 > 0 or d2 > 0 or d3 > 0
    return not (negative and positive)


def disc_colour(x, y):
    # Diagonal gradient from deep blue (top left) to teal (bottom right).
    t = max(0.0, min(1.0, (x + y) / (2 * SIZE)))
    top, bottom = (28, 78, 196), (18, 170, 160)
    return tuple(round(top[i] + (bottom[i] - top[i]) * t) for i in range(3))


def pixel(px, py):
    disc = white = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = px + (sx + 0.5) / SAMPLES
            y = py + (sy + 0.5) / SAMPLES
            if math.hypot(x - CENTRE, y - CENTRE) <= 250:
                disc += 1
                if in_v(x, y) or in_arc(x, y):
                    white += 1
    total = SAMPLES * SAMPLES
    if disc == 0:
        return (0, 0, 0, 0)
    base = disc_colour(px, py)
    share = white / disc
    rgb = tuple(round(base[i] * (1 - share) + 255 * share) for i in range(3))
    return rgb + (round(255 * disc / total),)


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    rows = []
    for py in range(SIZE):
        row = []
        for px in range(SIZE):
            row.extend(pixel(px, py))
        rows.append(row)
    with open(sys.argv[1], "wb") as out:
        out.write(png(SIZE, SIZE, rows))


if __name__ == "__main__":
    main()
