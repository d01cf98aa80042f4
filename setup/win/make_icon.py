#!/usr/bin/env python3
"""Draws the editor's icon 128: the slanted capital T of the service's tray pictures, in blue, on a
light key cap, on a transparent background. The .ico holds a 32x32 and a 16x16 image with the
16-colour palette. Run from anywhere: writes TavrelSetup.ico beside this script."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts'))
from icon16 import BLACK, BLUE, GREY, SILVER, WHITE, icon_file  # noqa: E402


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


here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, 'TavrelSetup.ico'), 'wb') as f:
    f.write(icon_file([picture(32), picture(16)]))
