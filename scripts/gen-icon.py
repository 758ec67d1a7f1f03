#!/usr/bin/env python3
"""Draws the program's icon (a 'T' on a rounded tile) into a .ico file with 16, 32 and 48 pixel images."""
import struct
import sys

SIZES = (16, 32, 48)
TILE = (0x2A, 0x6F, 0x97)  # tile colour (R, G, B)
MARK = (0xF4, 0xF1, 0xDE)  # letter colour


def pixel(x, y, size):
    """RGBA of one pixel: transparent corners, the tile, and a T in its middle."""
    radius = size // 5
    cx = min(max(x, radius), size - 1 - radius)
    cy = min(max(y, radius), size - 1 - radius)
    if (x - cx) ** 2 + (y - cy) ** 2 > radius * radius:
        return (0, 0, 0, 0)
    bar_top, bar_bottom = size * 3 // 16, size * 6 // 16
    bar_left, bar_right = size * 3 // 16, size * 13 // 16
    stem_left, stem_right = size * 6 // 16, size * 10 // 16
    stem_bottom = size * 13 // 16
    in_bar = bar_left <= x < bar_right and bar_top <= y < bar_bottom
    in_stem = stem_left <= x < stem_right and bar_top <= y < stem_bottom
    return MARK + (255,) if in_bar or in_stem else TILE + (255,)


def image(size):
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = bytearray()
    for y in reversed(range(size)):  # bottom-up rows
        for x in range(size):
            r, g, b, a = pixel(x, y, size)
            colour += bytes((b, g, r, a))
    mask_row = ((size + 31) // 32) * 4
    return header + bytes(colour) + bytes(mask_row * size)


def main():
    images = [image(size) for size in SIZES]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip(SIZES, images):
        out += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(sys.argv[1], 'wb') as f:
        f.write(out + b''.join(images))


if __name__ == '__main__':
    main()
