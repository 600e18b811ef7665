#!/usr/bin/env python3
"""Draws the program icon, a strip of film whose frames show a ball rolling
across a landscape, and writes it as res/filmwright.ico: one 32x32 and one
16x16 image, each a 16-colour DIB with its transparency mask. The same two
pictures go to filmwright-32.png and filmwright-16.png beside the .ico, for
the desktop's menu on Linux.

Usage: make_icon.py [output.ico]   (default: filmwright.ico beside this script)
"""

import os
import struct
import sys
import zlib

# The 16 colours every display can show, as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, GREEN, GRAY, RED, YELLOW, AQUA, WHITE = 0, 2, 8, 9, 11, 14, 15
CLEAR = None  # transparent: colour 0 under a set mask bit


def blank(size):
    return [[CLEAR] * size for _ in range(size)]


def fill(img, x0, y0, x1, y1, colour):
    """Fills the rectangle with corners (x0, y0) and (x1, y1), both inclusive."""
    for y in range(max(y0, 0), min(y1, len(img) - 1) + 1):
        for x in range(max(x0, 0), min(x1, len(img) - 1) + 1):
            img[y][x] = colour


def film_strip(size, body, holes, frames, ball):
    """body: (left, right) of the strip; holes: (x list, width, period, height);
    frames: (left, right, list of (top, bottom)); ball: the ball's size and its x
    in each frame, the sun's size and its distance from the frame's corner."""
    img = blank(size)
    left, right = body
    fill(img, left, 0, right, size - 1, BLACK)
    fill(img, left, 0, left, size - 1, GRAY)
    fill(img, right, 0, right, size - 1, GRAY)
    hole_xs, hole_w, period, hole_h = holes
    for x in hole_xs:
        for y in range(1, size, period):
            fill(img, x, y, x + hole_w - 1, y + hole_h - 1, WHITE)
    frame_left, frame_right, spans = frames
    ball_size, ball_xs, sun_size, margin = ball
    for (top, bottom), bx in zip(spans, ball_xs):
        fill(img, frame_left, top, frame_right, bottom, AQUA)
        ground = bottom - max(1, (bottom - top + 1) // 4) + 1
        fill(img, frame_left, ground, frame_right, bottom, GREEN)
        sun_right = frame_right - margin
        fill(img, sun_right - sun_size + 1, top + margin, sun_right, top + margin + sun_size - 1, YELLOW)
        by = ground - ball_size
        fill(img, bx, by, bx + ball_size - 1, ground - 1, RED)
    return img


def icon32():
    return film_strip(
        32,
        body=(4, 27),
        holes=([6, 24], 2, 4, 2),
        frames=(10, 21, [(1, 9), (12, 20), (23, 31)]),
        ball=(3, [10, 13, 16], 2, 1),
    )


def icon16():
    return film_strip(
        16,
        body=(1, 14),
        holes=([3, 12], 1, 3, 2),
        frames=(5, 10, [(1, 6), (9, 14)]),
        ball=(2, [5, 7], 2, 0),
    )


def dib(img):
    """The image as an icon resource: BITMAPINFOHEADER (height doubled for the
    mask), palette, 4-bit colour rows, 1-bit mask rows, both bottom-up."""
    size = len(img)
    xor_stride = (size * 4 + 31) // 32 * 4
    and_stride = (size + 31) // 32 * 4
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0,
                         (xor_stride + and_stride) * size, 0, 0, 16, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    xor_rows, and_rows = [], []
    for row in reversed(img):
        colours = bytearray(xor_stride)
        mask = bytearray(and_stride)
        for x, colour in enumerate(row):
            if colour is CLEAR:
                mask[x // 8] |= 0x80 >> (x % 8)
                colour = 0
            colours[x // 2] |= colour << (4 if x % 2 == 0 else 0)
        xor_rows.append(bytes(colours))
        and_rows.append(bytes(mask))
    return header + palette + b"".join(xor_rows) + b"".join(and_rows)


def ico(images):
    """An .ico file: ICONDIR, one ICONDIRENTRY per image, then the images."""
    blobs = [dib(img) for img in images]
    out = struct.pack("<HHH", 0, 1, len(blobs))
    offset = 6 + 16 * len(blobs)
    for img, blob in zip(images, blobs):
        size = len(img)
        out += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(blob), offset)
        offset += len(blob)
    return out + b"".join(blobs)


def png(img):
    """The image as an RGBA PNG: signature, IHDR, one IDAT, IEND."""
    size = len(img)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    rows = bytearray()
    for row in img:
        rows.append(0)  # no filter
        for colour in row:
            rows += bytes(4) if colour is CLEAR else bytes(PALETTE[colour] + (255,))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "filmwright.ico")
    images = [icon32(), icon16()]
    with open(path, "wb") as f:
        f.write(ico(images))
    stem = os.path.splitext(path)[0]
    for img in images:
        with open("%s-%d.png" % (stem, len(img)), "wb") as f:
            f.write(png(img))


if __name__ == "__main__":
    main()
