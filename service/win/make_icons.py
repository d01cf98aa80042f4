#!/usr/bin/env python3
"""Draws the service's tray pictures: a slanted capital T, bright green for idle (101), magenta
for a replay under way (102), grey while the hooks are stopped (103), and grey with a yellow
pause sign while remapping is paused (104), on a transparent background. Each .ico holds images of 32, 24, 20 and 16 pixels with the 16-colour palette: the
large icon, and the small one at 150 %, 125 % and 100 %, so that the notification area finds the
image drawn for its size. Run from anywhere: writes beside this script."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts'))
from icon16 import BLACK, GREEN, GREY, MAGENTA, YELLOW, icon_file  # noqa: E402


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


def picture(size, colour):
    """The letter in palette indices: the fill in the given colour, the outline black."""
    return [[None if role is None else colour if role == 'fill' else BLACK for role in row]
            for row in letter(size)]


def paused(size):
    """The grey letter with a pause sign over its lower right: two upright bars, outlined."""
    grid = picture(size, GREY)
    s = size / 32.0
    top, bottom = round(16 * s), round(31 * s)
    bars = [(round(20 * s), round(24 * s)), (round(26 * s), round(30 * s))]
    for y in range(top - 1, bottom + 1):
        for left, right in bars:
            for x in range(left - 1, right + 1):
                if 0 <= y < size and 0 <= x < size:
                    inside = top <= y < bottom and left <= x < right
                    grid[y][x] = YELLOW if inside else BLACK
    return grid


here = os.path.dirname(os.path.abspath(__file__))
for name, colour in (('idle.ico', GREEN), ('replay.ico', MAGENTA), ('stopped.ico', GREY)):
    with open(os.path.join(here, name), 'wb') as f:
        f.write(icon_file([picture(size, colour) for size in (32, 24, 20, 16)]))
with open(os.path.join(here, 'paused.ico'), 'wb') as f:
    f.write(icon_file([paused(size) for size in (32, 24, 20, 16)]))
