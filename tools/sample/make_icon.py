#!/usr/bin/env python3
"""Draws the sample product's icon, quillfern.ico: a note page with a green quill, 16x16 and 32x32.

Run it from this folder after changing the drawing; the .ico file is kept in the tree so the
build needs no script.
"""
import os
import sys

# The icon file format is written by the program's own icon script.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "icons"))
from make_icons import write_icon  # noqa: E402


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


if __name__ == "__main__":
    write_icon("quillfern.ico", [page, quill])
