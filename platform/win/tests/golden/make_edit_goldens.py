#!/usr/bin/python3
"""Writes edit_template102.ppm: the edits of scanshade's progress dialog (template 102) as
docs/platform.md ("Edit fields", "Dialogs" and the frame painting) describes them, built
from that description alone. The image is the dialog's client area (241 x 159 dialog
units in "MS Sans Serif" 8, base units 7 by 13); pixels that belong to no edit are
magenta, which the test does not compare. Run it from any directory; it writes beside
itself.

Each edit (rcc's EDIT: WS_BORDER) covers its dialog-unit rectangle: a one-pixel line in
COLOR_WINDOWFRAME round it; inside, the read-only fields ask for a static's colour, so
the dialog answers COLOR_BTNFACE, and the fields are empty. The message log (1014) has
WS_VSCROLL: its scroll bar takes SM_CXVSCROLL (17) pixels at the right inside the line,
painted in COLOR_SCROLLBAR. The colours are among the 20 static colours of the 8-bit
palette, so the image holds at 8 and at 24 bits alike."""

import os

BX, BY = 7, 13
MASK = (255, 0, 255)
WINDOWFRAME = (0, 0, 0)
BTNFACE = (192, 192, 192)
SCROLLBAR = (192, 192, 192)
CX_VSCROLL = 17

# id, x, y, cx, cy in dialog units, and whether it has a vertical scroll bar.
EDITS = [(1001, 78, 44, 35, 13, False), (1000, 78, 59, 35, 13, False),
         (1006, 78, 74, 35, 13, False), (1003, 201, 44, 35, 13, False),
         (1002, 201, 59, 35, 13, False), (1009, 201, 74, 35, 13, False),
         (1014, 2, 94, 237, 64, True)]


def muldiv(a, b, c):
    """a * b / c rounded to the nearest, halves away from zero."""
    q, r = divmod(a * b, c)
    return q + (1 if 2 * r >= c else 0)


def main():
    width, height = muldiv(241, BX, 4), muldiv(159, BY, 8)
    pixels = [[MASK] * width for _ in range(height)]

    def fill(l, t, r, b, colour):
        for y in range(t, b):
            for x in range(l, r):
                pixels[y][x] = colour

    for _, x, y, cx, cy, vscroll in EDITS:
        l, t = muldiv(x, BX, 4), muldiv(y, BY, 8)
        r, b = l + muldiv(cx, BX, 4), t + muldiv(cy, BY, 8)
        fill(l, t, r, b, WINDOWFRAME)
        fill(l + 1, t + 1, r - 1, b - 1, BTNFACE)
        if vscroll:
            fill(r - 1 - CX_VSCROLL, t + 1, r - 1, b - 1, SCROLLBAR)
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "edit_template102.ppm")
    with open(out, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height))
        for row in pixels:
            f.write(bytes(v for p in row for v in p))


if __name__ == "__main__":
    main()
