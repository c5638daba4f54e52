#!/usr/bin/env python3
"""Draws the program's two icons (installation and removal) as .ico files with every size
that 100, 125, 150 and 200 % scaling asks for (16 to 64 pixels).

Run it from this folder after changing a drawing; the .ico files are kept in the tree so the
build needs no script.
"""
import struct
import zlib


def box(size, x, y):
    """A carton seen from the front: light brown face, darker top flap, dark outline."""
    m = max(1, size // 16)
    left, right = 2 * m, size - 3 * m
    top, bottom = size // 2 - 2 * m, size - 2 * m
    if not (left <= x <= right and top - 3 * m <= y <= bottom):
        return None
    if x in (left, right) or y in (bottom, top) or y == top - 3 * m:
        return (70, 45, 20, 255)
    if y < top:
        return (190, 140, 80, 255)
    return (220, 175, 110, 255)


def arrow(size, x, y):
    """A green arrow pointing down into the box."""
    c = size // 2
    m = max(1, size // 16)
    shaft = 2 * m
    if abs(x - c) < shaft and m <= y < size // 2:
        return (30, 150, 50, 255)
    tip = size // 2 + 3 * m
    if size // 2 - 2 * m <= y <= tip and abs(x - c) <= tip - y:
        return (30, 150, 50, 255)
    return None


def cross(size, x, y):
    """A red cross over the upper right corner."""
    m = max(1, size // 16)
    cx, cy, r = size - 5 * m, 5 * m, 4 * m
    dx, dy = x - cx, y - cy
    if abs(dx) <= r and abs(dy) <= r and (abs(dx - dy) <= m or abs(dx + dy) <= m):
        return (200, 30, 30, 255)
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


def png(size, layers):
    """A size as a PNG image, as icons since Windows Vista may hold them: a fraction of the
    bytes of an uncompressed bitmap. Only 16 pixels stays a bitmap, for the oldest readers."""
    raw = b"".join(b"\0" + bytes(c for x in range(size) for c in pixel_at(size, x, y, layers))
                   for y in range(size))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def pixel_at(size, x, y, layers):
    pixel = (0, 0, 0, 0)
    for layer in layers:
        p = layer(size, x, y)
        if p:
            pixel = p
    return pixel


def write_icon(path, layers):
    images = [(size, image(size, layers) if size == 16 else png(size, layers))
              for size in (16, 20, 24, 32, 40, 48, 64)]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for _, data in images:
        out += data
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    write_icon("setup.ico", [box, arrow])
    write_icon("remove.ico", [box, cross])
