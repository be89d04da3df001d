#!/usr/bin/env python3
"""Draws the exe's icon: a leaf-green disc with a white T, in 16, 32 and 48
pixels, as a Windows .ico file. Drawn by rule, not stored: every build of
a commit gives the same bytes.

    make_icon.py OUT.ico
"""
import struct
import sys

SIZES = (16, 32, 48)
GREEN = (0x3a, 0x8f, 0x4e)  # red, green, blue
WHITE = (0xff, 0xff, 0xff)


def pixel(x, y, size):
    """The colour and opacity (0 to 255) at the pixel's centre."""
    cx = cy = size / 2
    fx, fy = (x + 0.5 - cx) / cx, (y + 0.5 - cy) / cy  # -1 to 1, y down
    inside = fx * fx + fy * fy <= 0.94
    if not inside:
        return (0, 0, 0), 0
    bar = -0.52 <= fy <= -0.30 and -0.55 <= fx <= 0.55
    stem = -0.30 <= fy <= 0.62 and -0.12 <= fx <= 0.12
    return (WHITE if bar or stem else GREEN), 255


def image(size):
    """A BITMAPINFOHEADER, the BGRA rows from the bottom up, and the mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0,
                         0, 0, 0)
    rows = b""
    mask = b""
    mask_row_bytes = (size + 31) // 32 * 4
    for y in reversed(range(size)):
        bits = 0
        for x in range(size):
            (r, g, b), alpha = pixel(x, y, size)
            rows += bytes((b, g, r, alpha))
            bits = bits << 1 | (alpha == 0)
        bits <<= mask_row_bytes * 8 - size
        mask += bits.to_bytes(mask_row_bytes, "big")
    return header + rows + mask


def main(out):
    images = [image(size) for size in SIZES]
    data = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, bitmap in zip(SIZES, images):
        data += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32,
                            len(bitmap), offset)
        offset += len(bitmap)
    with open(out, "wb") as file:
        file.write(data + b"".join(images))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make_icon.py OUT.ico")
    main(sys.argv[1])
