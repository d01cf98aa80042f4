#!/usr/bin/env python3
"""Draws the editor's icon 128: the slanted capital T of the service's tray pictures, in blue, on a
light key cap, on a transparent background. The .ico holds a 32x32 and a 16x16 image with the
16-colour palette. Run from anywhere: writes TavrelSetup.ico beside this script."""
import os
import struct

# The standard 16-colour palette (as RGB); 12 is blue, 7 silver, 15 white, 8 grey.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
    (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
    (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, SILVER, GREY, BLUE, WHITE = 0, 7, 8, 12, 15


def picture(size):
    """Rows top to bottom of palette indices, None for transparent."""
    s = size / 32.0
    grid = [[None] * size for _ in range(size)]
    # The key cap: a square with cut corners, a dark rim, a lit top-left edge and a shaded foot.
    lo, hi = 0, size - 1
    cut = max(1, round(3 * s))
    for y in range(size):
        for x in range(size):
            corner = min(x - lo, hi - x) + min(y - lo, hi - y)
            if corner < cut:
                continue
            rim = x in (lo, hi) or y in (lo, hi) or corner == cut
            if rim:
                grid[y][x] = BLACK
            elif y >= hi - max(1, round(4 * s)) or x >= hi - max(1, round(2 * s)):
                grid[y][x] = GREY
            elif y <= lo + max(1, round(1 * s)) or x <= lo + max(1, round(1 * s)):
                grid[y][x] = WHITE
            else:
                grid[y][x] = SILVER
    # The slanted T, as the service draws it, a little smaller so the cap shows round it.
    bar_top, bar_bottom = round(5 * s), round(11 * s)
    bar_left, bar_right = round(8 * s), round(25 * s)
    stem_left, stem_right = round(14 * s), round(20 * s)
    bottom = round(25 * s)
    for y in range(bar_top, bottom):
        dx = round((bottom - y) / 4.0)
        spans = [(stem_left, stem_right)]
        if y < bar_bottom:
            spans.append((bar_left, bar_right))
        for left, right in spans:
            for x in range(left + dx - 2, right + dx - 2):
                if 0 < x < hi:
                    grid[y][x] = BLUE
    return grid


def image(size):
    grid = picture(size)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in PALETTE)
    xor_stride = ((size * 4 + 31) // 32) * 4
    and_stride = ((size + 31) // 32) * 4
    xor_rows, and_rows = [], []
    for y in reversed(range(size)):  # bottom-up rows
        nibbles = []
        mask = bytearray(and_stride)
        for x in range(size):
            colour = grid[y][x]
            if colour is None:
                nibbles.append(0)
                mask[x // 8] |= 0x80 >> (x % 8)
            else:
                nibbles.append(colour)
        row = bytearray(xor_stride)
        for x in range(0, size, 2):
            row[x // 2] = (nibbles[x] << 4) | nibbles[x + 1]
        xor_rows.append(bytes(row))
        and_rows.append(bytes(mask))
    return header + palette + b''.join(xor_rows) + b''.join(and_rows)


def icon_file():
    images = [image(32), image(16)]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip((32, 16), images):
        out += struct.pack('<BBBBHHII', size, size, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    return out + b''.join(images)


here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, 'TavrelSetup.ico'), 'wb') as f:
    f.write(icon_file())
