#!/usr/bin/env python3
"""Draws the exe's icon: a leaf-green disc with a white T, in 16, 24, 32, 48
and 256 pixels, as a Windows .ico file; the largest as a PNG, as Windows
Vista and later take it. Each pixel is the mean of 8 x 8 samples, so that
every edge is smooth. Drawn by rule, not stored: every build of a commit
gives the same bytes.

    make_icon.py OUT.ico
"""
import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 256)
GREEN = (0x3a, 0x8f, 0x4e)  # red, green, blue
WHITE = (0xff, 0xff, 0xff)
SAMPLES = 8  # a side


def inside(fx, fy):
    """What stands at a point, -1 to 1 across, y down: None, disc or T."""
    if fx * fx + fy * fy > 0.94:
        return None
    bar = -0.52 <= fy <= -0.30 and -0.55 <= fx <= 0.55
    stem = -0.30 <= fy <= 0.62 and -0.12 <= fx <= 0.12
    return "T" if bar or stem else "disc"


def pixel(x, y, size):
    """The colour and opacity (0 to 255) of the pixel: the disc's cover of
    it, and the T's share of that."""
    half = size / 2
    covered = white = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            fx = (x + (sx + 0.5) / SAMPLES - half) / half
            fy = (y + (sy + 0.5) / SAMPLES - half) / half
            what = inside(fx, fy)
            covered += what is not None
            white += what == "T"
    if covered == 0:
        return (0, 0, 0), 0
    share = white / covered
    colour = tuple(round(g + (w - g) * share) for g, w in zip(GREEN, WHITE))
    return colour, round(255 * covered / SAMPLES ** 2)


def pixels(size):
    """Each row from the top, each pixel as (red, green, blue, alpha)."""
    return [[pixel(x, y, size) for x in range(size)] for y in range(size)]


def bitmap(size):
    """A BITMAPINFOHEADER, the BGRA rows from the bottom up, and the mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0,
                         0, 0, 0)
    rows = b""
    mask = b""
    mask_row_bytes = (size + 31) // 32 * 4
    for row in reversed(pixels(size)):
        bits = 0
        for (r, g, b), alpha in row:
            rows += bytes((b, g, r, alpha))
            bits = bits << 1 | (alpha == 0)
        bits <<= mask_row_bytes * 8 - size
        mask += bits.to_bytes(mask_row_bytes, "big")
    return header + rows + mask


def png(size):
    """The image as a PNG of RGBA rows, compressed at a fixed level."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(
            ">I", zlib.crc32(body))
    raw = b"".join(b"\0" + b"".join(bytes((r, g, b, a)) for (r, g, b), a in row)
                   for row in pixels(size))
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main(out):
    images = [png(size) if size >= 256 else bitmap(size) for size in SIZES]
    data = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(SIZES, images):
        data += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32,
                            len(image), offset)
        offset += len(image)
    with open(out, "wb") as file:
        file.write(data + b"".join(images))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make_icon.py OUT.ico")
    main(sys.argv[1])
