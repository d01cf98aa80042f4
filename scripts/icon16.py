"""Writes .ico files of 16-colour images from pixel grids; the program icons' drawing scripts
share it. A grid is rows top to bottom of palette indices, None for transparent."""
import struct

# The standard 16-colour palette (as RGB); 0 is black, 7 silver, 8 grey, 10 bright green,
# 11 yellow, 12 blue, 13 magenta, 15 white.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
    (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
    (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, SILVER, GREY, GREEN, YELLOW, BLUE, MAGENTA, WHITE = 0, 7, 8, 10, 11, 12, 13, 15


def image(grid):
    """One icon image: a 4-bit bitmap and its transparency mask, both bottom-up."""
    size = len(grid)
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


def icon_file(grids):
    """The bytes of an .ico file holding one image per square grid, in the order given."""
    images = [image(grid) for grid in grids]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for grid, data in zip(grids, images):
        size = len(grid)
        out += struct.pack('<BBBBHHII', size, size, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    return out + b''.join(images)
