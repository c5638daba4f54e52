#!/usr/bin/env python3
"""Draws the picture of the setup program's finish page, finish.bmp (bitmap 2070).

The picture is a 150 x 224 pixel, 8-bit palette bitmap: a night-blue panel with a terminal
window and a check mark. Pure red (255, 0, 0) is the colour that the program replaces by
the dialog's own background, and only the panel's corners use it. The program maps colours
through the palette, so the bitmap must keep one; the drawing is therefore reduced to 255
colours plus that red.

The same drawing is made at 150 % (finish150.bmp, bitmap 2071) and 200 % (finish200.bmp,
bitmap 2072) for screens with more dots per inch; the program picks the closest one.

Usage: make_finish_bitmap.py [OUTPUT [PERCENT]]   (default: all three beside this script)
"""

import math
import os
import struct
import sys

WIDTH, HEIGHT = 150, 224
PIXELS_PER_METRE = 3780  # 96 dots per inch
# Pixels per unit of the drawing; set by main() for each size.
SCALE = 1.0
TRANSPARENT = (255, 0, 0)
CORNER_RADIUS = 7.0


def clamp(value, low=0.0, high=1.0):
    return low if value < low else high if value > high else value


def mix(base, colour, amount):
    return tuple(b + (c - b) * amount for b, c in zip(base, colour))


def coverage(distance):
    """Share of a pixel inside a shape whose signed distance at the pixel centre is given."""
    return clamp(0.5 - distance * SCALE)


def rounded_box(x, y, left, top, right, bottom, radius):
    cx, cy = (left + right) / 2.0, (top + bottom) / 2.0
    hx, hy = (right - left) / 2.0 - radius, (bottom - top) / 2.0 - radius
    qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def circle(x, y, cx, cy, radius):
    return math.hypot(x - cx, y - cy) - radius


def segment(x, y, ax, ay, bx, by, width):
    px, py, dx, dy = x - ax, y - ay, bx - ax, by - ay
    t = clamp((px * dx + py * dy) / (dx * dx + dy * dy))
    return math.hypot(px - dx * t, py - dy * t) - width / 2.0


def polyline(x, y, points, width):
    return min(segment(x, y, *points[i], *points[i + 1], width) for i in range(len(points) - 1))


def background(x, y):
    t = y / (HEIGHT - 1)
    colour = mix((20, 36, 82), (14, 104, 122), t * t * (3 - 2 * t))
    glow = math.exp(-((x - 118) ** 2 + (y - 30) ** 2) / (2 * 58.0 ** 2))
    colour = mix(colour, (74, 126, 190), 0.45 * glow)
    # Faint diagonal light bands.
    band = 0.5 + 0.5 * math.sin((x + y * 0.6) / 9.0)
    colour = mix(colour, (255, 255, 255), 0.025 * band * (1 - t))
    # Soft waves near the bottom.
    for n, (base, amplitude, phase) in enumerate(((172, 5.0, 0.0), (186, 6.0, 1.7), (200, 4.5, 3.1))):
        wave_y = base + amplitude * math.sin(x / 19.0 + phase)
        strength = coverage(abs(y - wave_y) - 0.7)
        colour = mix(colour, (190, 235, 240), strength * (0.22 - 0.05 * n))
    return colour


# Star-like dots in the upper sky.
SPARKLES = [(16, 18, 1.1), (58, 12, 0.9), (86, 28, 1.3), (134, 14, 1.0), (12, 142, 0.8),
            (140, 150, 1.0), (30, 210, 0.9), (122, 206, 1.1)]

TERMINAL = (20, 44, 128, 120)
TITLE_BAR_BOTTOM = 56
TEXT_LINES = [  # left, right, y, colour
    (44, 96, 69, (150, 230, 180)),
    (32, 82, 81, (132, 160, 196)),
    (32, 106, 91, (132, 160, 196)),
    (32, 70, 101, (132, 160, 196)),
]
BADGE = (110, 126, 21.0)


def pixel(x, y):
    colour = background(x, y)
    for sx, sy, size in SPARKLES:
        colour = mix(colour, (230, 240, 255), 0.8 * coverage(circle(x, y, sx, sy, size)))

    left, top, right, bottom = TERMINAL
    # Shadow, window, title bar and frame.
    shadow = rounded_box(x, y, left + 2, top + 3, right + 2, bottom + 3, 6)
    colour = mix(colour, (4, 10, 24), 0.35 * clamp(0.5 - shadow / 3.0))
    body = rounded_box(x, y, left, top, right, bottom, 6)
    colour = mix(colour, (12, 18, 30), 0.94 * coverage(body))
    bar = max(body, y - TITLE_BAR_BOTTOM)
    colour = mix(colour, (44, 58, 84), coverage(bar))
    frame = abs(body + 0.5) - 0.5
    colour = mix(colour, (132, 168, 210), 0.55 * coverage(frame))
    for i, dot in enumerate(((236, 106, 94), (238, 190, 84), (112, 200, 124))):
        colour = mix(colour, dot, coverage(circle(x, y, left + 9 + 8 * i, (top + TITLE_BAR_BOTTOM) / 2.0, 2.2)))

    # Prompt, text lines and the cursor.
    prompt = polyline(x, y, [(32, 65.5), (37, 69), (32, 72.5)], 1.7)
    colour = mix(colour, (150, 230, 180), coverage(prompt))
    for line_left, line_right, line_y, line_colour in TEXT_LINES:
        bar_line = rounded_box(x, y, line_left, line_y - 1.5, line_right, line_y + 1.5, 1.5)
        colour = mix(colour, line_colour, 0.9 * coverage(bar_line))
    cursor = rounded_box(x, y, 76, 98, 82, 104, 0.5)
    colour = mix(colour, (150, 230, 180), coverage(cursor))

    # The check mark badge, overlapping the window's lower right corner.
    cx, cy, radius = BADGE
    colour = mix(colour, (4, 10, 24), 0.3 * clamp(0.5 - (circle(x, y, cx + 1.5, cy + 2.5, radius)) / 3.0))
    colour = mix(colour, (246, 249, 250), coverage(circle(x, y, cx, cy, radius)))
    ring = abs(circle(x, y, cx, cy, radius - 2.5)) - 1.6
    colour = mix(colour, (86, 196, 140), coverage(ring))
    check = polyline(x, y, [(cx - 9.5, cy + 0.5), (cx - 3, cy + 7), (cx + 10, cy - 7)], 4.4)
    colour = mix(colour, (34, 150, 96), coverage(check))

    # The panel's rounded corners: outside is the dialog's background.
    if rounded_box(x, y, 0, 0, WIDTH, HEIGHT, CORNER_RADIUS) > 0:
        return TRANSPARENT
    return tuple(int(round(clamp(c, 0, 255))) for c in colour)


def median_cut(counts, boxes_wanted):
    """Palette of at most boxes_wanted colours for the colour -> count table, and a map
    from each colour to its palette index."""
    boxes = [list(counts.items())]

    def spread(box):
        ranges = [max(c[0][k] for c in box) - min(c[0][k] for c in box) for k in range(3)]
        return max(ranges), ranges.index(max(ranges))

    while len(boxes) < boxes_wanted:
        candidates = [(spread(b)[0] * math.sqrt(sum(n for _, n in b)), i) for i, b in enumerate(boxes) if len(b) > 1]
        if not candidates:
            break
        _, index = max(candidates)
        box = boxes.pop(index)
        channel = spread(box)[1]
        box.sort(key=lambda item: item[0][channel])
        total = sum(n for _, n in box)
        running, cut = 0, 1
        for i, (_, n) in enumerate(box):
            running += n
            if running >= total / 2:
                cut = max(1, min(len(box) - 1, i + 1))
                break
        boxes += [box[:cut], box[cut:]]

    palette, lookup = [], {}
    for box in boxes:
        total = sum(n for _, n in box)
        average = tuple(int(round(sum(c[k] * n for c, n in box) / total)) for k in range(3))
        if average == TRANSPARENT:
            average = (254, 0, 0)
        for c, _ in box:
            lookup[c] = len(palette)
        palette.append(average)
    return palette, lookup


def rle8(rows):
    """Run-length coding of 8-bit rows, bottom row first, as BI_RLE8 bitmaps hold them."""
    out = bytearray()
    for row in reversed(rows):
        x = 0
        while x < len(row):
            run = 1
            while x + run < len(row) and run < 255 and row[x + run] == row[x]:
                run += 1
            if run >= 3 or len(row) - x < 3:
                out += bytes((run, row[x]))
                x += run
                continue
            # A literal stretch up to the next run of three.
            end = x
            while end < len(row) and end - x < 255:
                if end + 2 < len(row) and row[end] == row[end + 1] == row[end + 2]:
                    break
                end += 1
            if end - x < 3:
                for value in row[x:end]:
                    out += bytes((1, value))
            else:
                out += bytes((0, end - x)) + bytes(row[x:end])
                if (end - x) % 2:
                    out += b"\0"
            x = end
        out += b"\0\0"
    out[-2:] = b"\0\1"
    return bytes(out)


def write_bmp(path, palette, rows):
    width, height = len(rows[0]), len(rows)
    row_size = (width + 3) & ~3
    palette_bytes = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    palette_bytes += b"\0" * (4 * 256 - len(palette_bytes))
    offset = 14 + 40 + len(palette_bytes)
    # Run-length coded whenever that is smaller (it is for all three): the pictures travel
    # inside setup.exe, and their rows are mostly long runs of one colour.
    image = b"".join(bytes(row) + b"\0" * (row_size - width) for row in reversed(rows))
    coded = rle8(rows)
    compression = 1 if len(coded) < len(image) else 0
    if compression:
        image = coded
    header = struct.pack("<2sIHHI", b"BM", offset + len(image), 0, 0, offset)
    ppm = int(PIXELS_PER_METRE * SCALE)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, compression, len(image), ppm, ppm, 256, 0)
    with open(path, "wb") as out:
        out.write(header + info + palette_bytes + image)


def draw(output, percent):
    global SCALE
    SCALE = percent / 100.0
    width, height = WIDTH * percent // 100, HEIGHT * percent // 100
    picture = [[pixel((x + 0.5) / SCALE, (y + 0.5) / SCALE) for x in range(width)] for y in range(height)]
    counts = {}
    for row in picture:
        for colour in row:
            if colour != TRANSPARENT:
                counts[colour] = counts.get(colour, 0) + 1
    # The larger pictures take fewer colours, so that their runs are longer.
    colours, lookup = median_cut(counts, 255 if percent == 100 else 96)
    palette = [TRANSPARENT] + colours
    rows = [[0 if c == TRANSPARENT else 1 + lookup[c] for c in row] for row in picture]
    write_bmp(output, palette, rows)


def main():
    if len(sys.argv) > 1:
        draw(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 100)
        return
    here = os.path.dirname(os.path.abspath(__file__))
    for name, percent in (("finish.bmp", 100), ("finish150.bmp", 150), ("finish200.bmp", 200)):
        draw(os.path.join(here, name), percent)


if __name__ == "__main__":
    main()
