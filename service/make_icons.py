#!/usr/bin/env python3
"""Draws the service's two tray pictures: a slanted capital T, bright green for idle (101) and
magenta for a replay under way (102), on a transparent background. Each .ico holds a 32x32 and a
16x16 image with the 16-colour palette. Run from anywhere: writes beside this script."""
import os
import struct

# The standard 16-colour palette (as BGR0 quads); 10 is bright green, 13 magenta.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
    (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
    (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
GREEN, MAGENTA, BLACK = 10, 13, 0


def letter(size):
    """Pixel grid (rows top to bottom) of the slanted T: None transparent, else a colour role."""
    s = size / 32.0
    bar_top, bar_bottom = round(3 * s), round(10 * s)
    bar_left, bar_right = round(6 * s), round(28 * s)
    stem_left, stem_right = round(14 * s), round(21 * s)
    bottom = round(29 * s)
    grid = [[None] * size for _ in range(size)]

    def shear(y):  # italic: the top leans right by a quarter of the height
        return round((bottom - y) / 4.0)

    for y in range(bar_top, bottom):
        dx = shear(y)
        spans = [(stem_left, stem_right)]
        if y < bar_bottom:
            spans.append((bar_left, bar_right))
        for left, right in spans:
            for x in range(left + dx - 2, right + dx - 2):
                if 0 <= x < size:
                    grid[y][x] = 'fill'
    # A dark outline one pixel wide keeps the letter readable on a light taskbar.
    out = [row[:] for row in grid]
    for y in range(size):
        for x in range(size):
            if grid[y][x] is None and any(
                    0 <= y + dy < size and 0 <= x + dx < size and grid[y + dy][x + dx]
                    for dy in (-1, 0, 1) for dx in (-1, 0, 1)):
                out[y][x] = 'edge'
    return out


def image(size, colour):
    grid = letter(size)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in PALETTE)
    xor_stride = ((size * 4 + 31) // 32) * 4
    and_stride = ((size + 31) // 32) * 4
    xor_rows, and_rows = [], []
    for y in reversed(range(size)):  # bottom-up rows
        nibbles = []
        mask = bytearray(and_stride)
        for x in range(size):
            role = grid[y][x]
            if role is None:
                nibbles.append(0)
                mask[x // 8] |= 0x80 >> (x % 8)
            else:
                nibbles.append(colour if role == 'fill' else BLACK)
        row = bytearray(xor_stride)
        for x in range(0, size, 2):
            row[x // 2] = (nibbles[x] << 4) | nibbles[x + 1]
        xor_rows.append(bytes(row))
        and_rows.append(bytes(mask))
    return header + palette + b''.join(xor_rows) + b''.join(and_rows)


def icon_file(colour):
    images = [image(32, colour), image(16, colour)]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip((32, 16), images):
        out += struct.pack('<BBBBHHII', size, size, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    return out + b''.join(images)


here = os.path.dirname(os.path.abspath(__file__))
for name, colour in (('idle.ico', GREEN), ('replay.ico', MAGENTA)):
    with open(os.path.join(here, name), 'wb') as f:
        f.write(icon_file(colour))
