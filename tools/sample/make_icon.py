#!/usr/bin/env python3
"""Draws the sample product's icon, quillfern.ico: a note page with a green quill, 16x16 and 32x32.

Run it from this folder after changing the drawing; the .ico file is kept in the tree so the
build needs no script.
"""
import struct


def page(size, x, y):
    """A white sheet with a folded upper right corner, ruled with blue lines."""
    m = size / 32.0
    left, right, top, bottom = round(5 * m), round(24 * m), round(2 * m), round(29 * m)
    fold = round(6 * m)
    if not (left <= x <= right and top <= y <= bottom):
        return None
    if x - (right - fold) > y - top:
        return None
    if x in (left, right) or y in (top, bottom) or x - (right - fold) == y - top:
        return (60, 70, 90, 255)
    if x - (right - fold) >= 0 and y - top <= fold and x == right - fold:
        return (60, 70, 90, 255)
    if y > top + fold and (y - top) % max(2, round(4 * m)) == 0 and left + 2 * m < x < right - 2 * m:
        return (120, 160, 220, 255)
    return (250, 250, 245, 255)


def quill(size, x, y):
    """A feather drawn diagonally from the lower left to the upper right, with its shaft."""
    m = size / 32.0
    # Distance along and across the diagonal through (9m, 27m) towards (29m, 5m).
    ax, ay = 9 * m, 27 * m
    dx, dy = 20 * m, -22 * m
    length = (dx * dx + dy * dy) ** 0.5
    ux, uy = dx / length, dy / length
    along = (x - ax) * ux + (y - ay) * uy
    across = (x - ax) * -uy + (y - ay) * ux
    if along < 0 or along > length:
        return None
    if abs(across) <= 0.6 * max(1, m):
        return (40, 80, 30, 255)
    width = 5 * m * (along / length) * (1 - along / length) * 2.2
    if along > length * 0.25 and abs(across) <= width:
        return (70, 160, 60, 255)
    return None


def image(size, layers):
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            pixel = (0, 0, 0, 0)
            for layer in layers:
                p = layer(size, x, y)
                if p:
                    pixel = p
            row.append(pixel)
        rows.append(row)
    # A device-independent bitmap, bottom row first, BGRA, followed by the AND mask.
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask),
                         0, 0, 0, 0)
    return header + pixels + bytes(mask)


def write_icon(path, layers):
    images = [(size, image(size, layers)) for size in (16, 32)]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for _, data in images:
        out += data
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    write_icon("quillfern.ico", [page, quill])
