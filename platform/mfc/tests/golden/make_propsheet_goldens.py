#!/usr/bin/python3
"""Writes propsheet_look_8.ppm and propsheet_look_24.ppm: the client area of the sheet of
propsheet_test.cpp's look test, built here from docs/platform.md alone ("Property sheets",
the push buttons and static frames of "Controls", dialog units of "Dialogs") and the
templates 208 and 209 of ../mfc_test.rc. Run it from any directory; it writes beside
itself. Needs python3-freetype: the glyphs are loaded as docs/platform.md's text section
says, with the menu goldens' loader, and the buttons drawn as the control goldens draw
them (make_menu_goldens.py, make_control_goldens.py in platform/win/tests/golden).

The sheet has the pages "Alpha" and "Beta" (both 220 x 60 dialog units of "MS Sans Serif"
8), Beta shown: its grey frame static at 60, 20, 40 x 20. Beta has no tab stop, so OK has
the focus; no page is changed, so Apply Now is grey. The two depths differ only in the
focus rectangle's inverted pixels."""

import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # nothing written into the other golden folder
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "win", "tests", "golden"))
# The controls' look (push buttons, focus rectangles, the static colours) and the glyphs.
from make_control_goldens import (BTNFACE, BTNHIGHLIGHT, BTNSHADOW, WINDOWFRAME,  # noqa: E402
                                  Scene, write_ppm)
from make_menu_goldens import GLYPHS, shown  # noqa: E402

BTNTEXT = (0, 0, 0)
GRAYTEXT = (128, 128, 128)

# "MS Sans Serif" 8: base units 7 by 13, a 13-pixel cell with the baseline 10 below its top.
BASE_X, BASE_Y, CELL, ASCENT = 7, 13, 13, 10
# The sheet's layout.
M, STRIP, RAISE, TAB_PAD, TAB_TEXT_TOP, INSET, GAP = 6, 20, 2, 6, 3, 4, 6
CAPTIONS = ["Alpha", "Beta"]
SHOWN = 1
PAGE_UNITS = (220, 60)
FRAME_STATIC_UNITS = (60, 20, 40, 20)  # Beta's grey frame: x, y, cx, cy
BUTTONS = [("OK", True, True, True), ("Cancel", False, True, False),
           ("Apply Now", False, False, False), ("Help", False, True, False)]  # default, enabled, focus


def muldiv(a, b, c):
    """MulDiv: the product over c rounded to the nearest, halves away from zero."""
    q, r = divmod(a * b, c)
    return q + (1 if 2 * r >= c else 0)


def text_width(text):
    return sum(GLYPHS.glyph(c)[0] for c, _ in shown(text))


class Image(Scene):
    def __init__(self, w, h, depth):
        self.depth = depth
        self.img = np.zeros((h, w, 3), np.uint8)
        self.img[:, :] = BTNFACE

    def rect(self, l, t, r, b, colour):
        self.fill(0, 0, l, t, r, b, colour)

    def text(self, x, top, text, colour):
        baseline = top + ASCENT
        pen = x
        for c, _ in shown(text):
            advance, left, gtop, rows = GLYPHS.glyph(c)
            for gy, row in enumerate(rows):
                for gx, bit in enumerate(row):
                    if bit:
                        self.img[baseline - gtop + gy, pen + left + gx] = colour
            pen += advance

    def push_labelled(self, ox, oy, w, h, label, default, enabled, focused):
        """A push button with its text (DT_CENTER | DT_VCENTER | DT_SINGLELINE in the
        face), then its focus rectangle."""
        self.push(ox, oy, w, h, default=default)
        t = 2 if default else 1
        fl, ft, fr, fb = t, t, w - t, h - t
        x = (fl + fr - text_width(label)) // 2
        y = (ft + fb - CELL) // 2
        self.text(ox + x, oy + y, label, BTNTEXT if enabled else GRAYTEXT)
        if focused:
            self.focus(ox, oy, fl + 3, ft + 3, fr - 3, fb - 3)


def scene(depth):
    page_w, page_h = muldiv(PAGE_UNITS[0], BASE_X, 4), muldiv(PAGE_UNITS[1], BASE_Y, 8)
    button_w, button_h = muldiv(50, BASE_X, 4), muldiv(14, BASE_Y, 8)
    widths = [text_width(c) + 2 * TAB_PAD for c in CAPTIONS]
    lefts = [M + RAISE]
    for w in widths[:-1]:
        lefts.append(lefts[-1] + w)
    row = 4 * button_w + 3 * GAP
    strip = lefts[-1] + widths[-1] + RAISE - M
    fw = max(page_w + 2 * INSET, row, strip)
    F = (M, M + STRIP, M + fw, M + STRIP + page_h + 2 * INSET)
    W, H = F[2] + M, F[3] + 2 * M + button_h
    s = Image(W, H, depth)

    # The shown page: Beta's grey frame static, in the page area.
    px, py = F[0] + INSET, F[1] + INSET
    x, y, cx, cy = FRAME_STATIC_UNITS
    l, t = muldiv(x, BASE_X, 4), muldiv(y, BASE_Y, 8)
    r, b = l + muldiv(cx, BASE_X, 4), t + muldiv(cy, BASE_Y, 8)
    s.rect(px + l, py + t, px + r, py + t + 1, BTNSHADOW)
    s.rect(px + l, py + b - 1, px + r, py + b, BTNSHADOW)
    s.rect(px + l, py + t, px + l + 1, py + b, BTNSHADOW)
    s.rect(px + r - 1, py + t, px + r, py + b, BTNSHADOW)

    # The frame.
    fl, ft, fr, fb = F
    s.rect(fl, ft, fr - 1, ft + 1, BTNHIGHLIGHT)
    s.rect(fl, ft + 1, fl + 1, fb - 1, BTNHIGHLIGHT)
    s.rect(fl + 1, fb - 2, fr - 1, fb - 1, BTNSHADOW)
    s.rect(fr - 2, ft + 1, fr - 1, fb - 1, BTNSHADOW)
    s.rect(fl, fb - 1, fr, fb, WINDOWFRAME)
    s.rect(fr - 1, ft, fr, fb, WINDOWFRAME)

    # The tabs, the shown one last.
    def tab(i):
        x0, w = lefts[i], widths[i]
        if i == SHOWN:
            T = (x0 - RAISE, M, x0 + w + RAISE, ft + 1)
        else:
            T = (x0, M + RAISE, x0 + w, ft)
        l, t, r, b = T
        s.rect(l + 1, t + 1, r - 2, b, BTNFACE)
        s.rect(l + 1, t, r - 2, t + 1, BTNHIGHLIGHT)
        s.rect(l, t + 1, l + 1, b, BTNHIGHLIGHT)
        s.rect(r - 2, t + 1, r - 1, b, BTNSHADOW)
        s.rect(r - 1, t + 1, r, b, WINDOWFRAME)
        s.text(x0 + TAB_PAD, t + TAB_TEXT_TOP, CAPTIONS[i], BTNTEXT)

    for i in range(len(CAPTIONS)):
        if i != SHOWN:
            tab(i)
    tab(SHOWN)

    # The button row, ending at the frame's right.
    x = fr - row
    for label, default, enabled, focused in BUTTONS:
        s.push_labelled(x, fb + M, button_w, button_h, label, default, enabled, focused)
        x += button_w + GAP
    return s.img


def main():
    for depth in (8, 24):
        write_ppm(os.path.join(HERE, "propsheet_look_%d.ppm" % depth), scene(depth))


if __name__ == "__main__":
    main()
