#!/usr/bin/env python3
"""Draws the program's icons into resources/icons/ (PNG, no libraries beyond the standard one).

MAINICON: a cream speech bubble with a quill on a blue tile, in several sizes.
SMALLICON1..3: the receive animation (the bubble fills line by line under a falling arrow);
SMALLICON4: the steady window and tray icon (the program icon at 16 x 16).
Run from anywhere: python3 tools/make_icons.py
"""
import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "icons")
SS = 4  # subsamples per pixel along each axis

NAVY = (0x1F, 0x3A, 0x68, 255)
TILE = (0x2F, 0x5D, 0xA8, 255)
TILE_EDGE = (0x1B, 0x36, 0x66, 255)
CREAM = (0xFF, 0xF7, 0xE4, 255)
LINE = (0x7A, 0x8C, 0xA8, 255)
QUILL = (0xF2, 0xB1, 0x3C, 255)
QUILL_DARK = (0x9A, 0x5B, 0x12, 255)
GREEN = (0x4C, 0xD8, 0x5E, 255)


# Shapes: functions (x, y) -> bool in a 16 x 16 design space.
def rrect(x0, y0, x1, y1, r):
    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def polygon(pts):
    def inside(x, y):
        c = False
        n = len(pts)
        for i in range(n):
            xa, ya = pts[i]
            xb, yb = pts[(i + 1) % n]
            if (ya > y) != (yb > y):
                if x < (xb - xa) * (y - ya) / (yb - ya) + xa:
                    c = not c
        return c
    return inside


def segment(xa, ya, xb, yb, w):
    def inside(x, y):
        dx, dy = xb - xa, yb - ya
        t = max(0.0, min(1.0, ((x - xa) * dx + (y - ya) * dy) / (dx * dx + dy * dy)))
        px, py = xa + t * dx, ya + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= (w / 2) ** 2
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def feather(nib, tip, width):
    """A quill vane along nib -> tip, wider on one side."""
    (ax, ay), (bx, by) = nib, tip
    dx, dy = bx - ax, by - ay
    length = math.hypot(dx, dy)
    ux, uy = dx / length, dy / length
    nx, ny = -uy, ux
    left, right = [], []
    steps = 24
    for i in range(steps + 1):
        t = 0.28 + 0.72 * i / steps
        prof = max(0.0, math.sin(math.pi * (t - 0.28) / 0.72)) ** 0.8
        cx, cy = ax + dx * t, ay + dy * t
        left.append((cx + nx * width * prof, cy + ny * width * prof))
        right.append((cx - nx * width * 0.55 * prof, cy - ny * width * 0.55 * prof))
    return polygon(left + right[::-1])


def bubble(x0, y0, x1, y1, r, tail):
    return union(rrect(x0, y0, x1, y1, r), polygon(tail))


# Layers of the designs: list of (shape, colour). Edges sit on whole units so that the
# 16 x 16 frames stay sharp.
def base_layers():
    return [
        (rrect(0.3, 0.3, 15.7, 15.7, 3.2), TILE_EDGE),
        (rrect(1.0, 1.0, 15.0, 15.0, 2.6), TILE),
        (bubble(2.0, 2.0, 13.0, 11.0, 2.0, [(3.5, 10.5), (3.0, 14.5), (7.5, 10.5)]), NAVY),
        (bubble(3.0, 3.0, 12.0, 10.0, 1.3, [(4.0, 9.5), (4.0, 13.0), (6.5, 9.5)]), CREAM),
    ]


TEXT_ROWS = [(4.5, 11.0), (6.5, 10.0), (8.5, 8.0)]


def main_layers():
    layers = base_layers()
    for y, x1 in TEXT_ROWS:
        layers.append((segment(4.5, y, x1 - 0.5, y, 1.0), LINE))
    layers += [
        (feather((8.2, 14.6), (15.2, 1.4), 2.1), QUILL_DARK),
        (feather((8.5, 14.1), (14.6, 2.3), 1.5), QUILL),
        (segment(8.1, 14.8, 13.9, 3.4, 0.55), QUILL_DARK),
    ]
    return layers


def frame_layers(lines):
    layers = base_layers()
    for y, x1 in TEXT_ROWS[:lines]:
        layers.append((segment(4.5, y, x1 - 0.5, y, 1.0), LINE))
    # The arrow falls a step further in each frame.
    top = 1.0 + 2.0 * (lines - 1)
    arrow = union(rrect(12.0, top, 14.0, top + 4.0, 0.0),
                  polygon([(10.5, top + 4.0), (15.5, top + 4.0), (13.0, top + 7.0)]))
    layers.append((arrow, GREEN))
    return layers


def render(layers, size):
    scale = 16.0 / size
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SS):
                for sx in range(SS):
                    x = (px + (sx + 0.5) / SS) * scale
                    y = (py + (sy + 0.5) / SS) * scale
                    col = None
                    for shape, c in layers:
                        if shape(x, y):
                            col = c
                    if col:
                        a = col[3] / 255.0
                        acc[0] += col[0] * a
                        acc[1] += col[1] * a
                        acc[2] += col[2] * a
                        acc[3] += a
            n = SS * SS
            alpha = acc[3] / n
            if alpha > 0:
                r, g, b = (acc[i] / acc[3] for i in range(3))
            else:
                r = g = b = 0
            row += bytes((round(r), round(g), round(b), round(alpha * 255)))
        rows.append(bytes(row))
    return rows


def write_png(path, rows, size):
    raw = b"".join(b"\x00" + r for r in rows)

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def main():
    os.makedirs(OUT, exist_ok=True)
    for size in (16, 24, 32, 48, 64, 128):
        write_png(os.path.join(OUT, "MAINICON-%d.png" % size), render(main_layers(), size), size)
    for f in (1, 2, 3):
        write_png(os.path.join(OUT, "SMALLICON%d.png" % f), render(frame_layers(f), 16), 16)
    write_png(os.path.join(OUT, "SMALLICON4.png"), render(main_layers(), 16), 16)


if __name__ == "__main__":
    main()
