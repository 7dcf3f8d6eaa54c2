#!/usr/bin/env python3
"""Writes dialog_layout.ppm: the screen of the dialog-picture test, drawn from the layout
rules alone. A frameless 100 x 80 dialog-unit dialog in "MS Sans Serif" 8 (base units 7 by
13) fills a 175 x 130 screen with the button face colour; each control covers
x = MulDiv(x, 7, 4), y = MulDiv(y, 13, 8), width MulDiv(cx, 7, 4), height MulDiv(cy, 13, 8)
in the pure colour of its id (0 red, 1 green, 2 blue, 3 yellow)."""
import os

BX, BY = 7, 13
FACE = (192, 192, 192)
COLOURS = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0)]
CONTROLS = [(3, 5, 21, 9), (30, 5, 61, 17), (7, 30, 1, 1), (10, 40, 85, 33)]


def muldiv(a, b, c):
    """a * b / c rounded to the nearest, halves away from zero."""
    n = a * b
    q, r = divmod(abs(n), c)
    if 2 * r >= c:
        q += 1
    return q if n >= 0 else -q


def main():
    width, height = muldiv(100, BX, 4), muldiv(80, BY, 8)
    pixels = [[FACE] * width for _ in range(height)]
    for ident, (x, y, cx, cy) in enumerate(CONTROLS):
        left, top = muldiv(x, BX, 4), muldiv(y, BY, 8)
        right, bottom = left + muldiv(cx, BX, 4), top + muldiv(cy, BY, 8)
        for row in range(top, bottom):
            for col in range(left, right):
                pixels[row][col] = COLOURS[ident]
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "dialog_layout.ppm")
    with open(out, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height))
        for row in pixels:
            f.write(bytes(v for p in row for v in p))


if __name__ == "__main__":
    main()
