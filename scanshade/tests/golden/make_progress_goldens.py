#!/usr/bin/python3
"""Writes progress_update5.ppm: the renderers' progress dialog (template 102) as a window
on the screen after its fifth progress report (70 objects, 33 done), built from the
dialog's table of controls and docs/platform.md alone: the frame and caption painting,
the dialog units of "MS Sans Serif" 8 (base units 7 by 13), the controls' look, and the
percent bar (fraction x client width, truncated, pure blue on the button face). Pixels
the description leaves to the font (texts, the focus rectangle's dots) are magenta and
not compared. The image is the whole window; the dialog is centred across a 1024 x 768
screen with its top edge at y = 190, which the test checks by comparing the image there.
The edits' look is taken from platform/win/tests/golden/edit_template102.ppm (written from
the same description), their texts masked. All colours are among the 20 static colours
of the 8-bit palette, so the image holds at 8 and at 24 bits alike. Run it from any
directory; it writes beside itself."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from progress_layout import (BORDER, BOX, CAPTION, CLIENT_X, CLIENT_Y, MASK, TOP, client_rect,
                             client_size, read_ppm, window_left, window_size, write_ppm)

WINDOWFRAME = (0, 0, 0)
BTNFACE = (192, 192, 192)
BTNHIGHLIGHT = (255, 255, 255)
BTNSHADOW = (128, 128, 128)
ACTIVECAPTION = (0, 0, 128)
BLUE = (0, 0, 255)
TITLE_ENDS = 24     # the centred title leaves this much of the caption at each end
DONE, TOTAL = 33, 70

# Template 102's controls (dialog units); statics' texts are masked whole.
STATICS = [(5, 10, 21, 8), (30, 10, 154, 8), (5, 47, 72, 8), (5, 63, 72, 8), (5, 76, 72, 8),
           (128, 47, 72, 8), (128, 63, 72, 8), (128, 76, 72, 8)]
FRAME_1012 = (5, 25, 231, 13)
BUTTON_1004 = (186, 6, 50, 14)
TEXT_EDITS = [(78, 44, 35, 13), (78, 59, 35, 13), (78, 74, 35, 13), (201, 44, 35, 13),
              (201, 59, 35, 13), (201, 74, 35, 13)]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    client_w, client_h = client_size()
    width, height = window_size()
    assert window_left() == 300 and TOP == 190
    pixels = [[MASK] * width for _ in range(height)]

    def fill(l, t, r, b, colour):
        for y in range(t, b):
            for x in range(l, r):
                pixels[y][x] = colour

    # Frame: the line round the window; the caption's rows, its last one a line; the
    # system box (line on its right) and the minimise box (line on its left); the title
    # between them is the font's.
    fill(0, 0, width, height, WINDOWFRAME)
    top, bottom = BORDER, BORDER + CAPTION - 1
    fill(BORDER, top, width - BORDER, bottom, ACTIVECAPTION)
    fill(BORDER, top, BORDER + BOX, bottom, BTNFACE)
    fill(BORDER + BOX - 1, top, BORDER + BOX, bottom, WINDOWFRAME)
    fill(width - BORDER - BOX, top, width - BORDER, bottom, BTNFACE)
    fill(width - BORDER - BOX, top, width - BORDER - BOX + 1, bottom, WINDOWFRAME)
    fill(BORDER + BOX + TITLE_ENDS, top, width - BORDER - BOX - TITLE_ENDS, bottom, MASK)

    # The client area, in client coordinates from here on.
    ox, oy = CLIENT_X, CLIENT_Y

    def cfill(l, t, r, b, colour):
        fill(ox + l, oy + t, ox + r, oy + b, colour)

    cfill(0, 0, client_w, client_h, BTNFACE)
    for s in STATICS:
        cfill(*client_rect(*s), MASK)

    # The bar's black frame (1012) and the bar (1013) inside it less one pixel.
    l, t, r, b = client_rect(*FRAME_1012)
    cfill(l, t, r, b, WINDOWFRAME)
    cfill(l + 1, t + 1, r - 1, b - 1, BTNFACE)
    bar_w = (r - 1) - (l + 1)
    done_w = int(DONE / TOTAL * bar_w)
    cfill(l + 1, t + 1, l + 1 + done_w, b - 1, BLUE)

    # The default push button: a two-pixel frame that leaves the corners to the brush,
    # the face with its highlight and shadow lines; the text and focus rectangle masked.
    l, t, r, b = client_rect(*BUTTON_1004)
    w, h, k = r - l, b - t, 2

    def bfill(x0, y0, x1, y1, colour):
        cfill(l + x0, t + y0, l + x1, t + y1, colour)

    bfill(0, 0, w, h, BTNFACE)
    for bar in ((1, 0, w - 1, k), (0, 1, k, h - 1), (1, h - k, w - 1, h), (w - k, 1, w, h - 1)):
        bfill(*bar, WINDOWFRAME)
    fl, ft, fr, fb = k, k, w - k, h - k
    bfill(fl, ft, fr - 1, ft + 1, BTNHIGHLIGHT)
    bfill(fl, ft, fl + 1, fb - 1, BTNHIGHLIGHT)
    bfill(fr - 1, ft, fr, fb, BTNSHADOW)
    bfill(fl, fb - 1, fr, fb, BTNSHADOW)
    bfill(fr - 2, ft + 1, fr - 1, fb - 1, BTNSHADOW)
    bfill(fl + 1, fb - 2, fr - 1, fb - 1, BTNSHADOW)
    bfill(fl + 3, ft + 3, fr - 3, fb - 3, MASK)

    # The edits as their own golden draws them, the text area of each field masked: the
    # client area (inside the border) less 2 pixels left and right. The log is still
    # empty and shows as drawn there.
    edits = os.path.join(here, "..", "..", "..", "platform", "win", "tests", "golden",
                         "edit_template102.ppm")
    ew, eh, edit_pixels = read_ppm(edits)
    assert (ew, eh) == (client_w, client_h)
    for y in range(eh):
        for x in range(ew):
            if edit_pixels[y][x] != MASK:
                pixels[oy + y][ox + x] = edit_pixels[y][x]
    for e in TEXT_EDITS:
        l, t, r, b = client_rect(*e)
        cfill(l + 1 + 2, t + 1, r - 1 - 2, b - 1, MASK)

    write_ppm(os.path.join(here, "progress_update5.ppm"), pixels)


if __name__ == "__main__":
    main()
