#!/usr/bin/python3
"""Writes propsheet_look_8.ppm and propsheet_look_24.ppm: the client area of the sheet of
propsheet_test.cpp's look test, built here from docs/platform.md alone ("Property sheets",
the push buttons and static frames of "Controls", dialog units of "Dialogs") and the
templates 208 and 209 of ../mfc_test.rc. Run it from any directory; it writes beside
itself. Needs python3-freetype: the glyphs are loaded as docs/platform.md's text section
says, with the menu goldens' loader (platform/win/tests/golden/make_menu_goldens.py).

The sheet has the pages "Alpha" and "Beta" (both 220 x 60 dialog units of "MS Sans Serif"
8), Beta shown: its grey frame static at 60, 20, 40 x 20. Beta has no tab stop, so OK has
the focus; no page is changed, so Apply Now is grey. The two depths differ only in the
focus rectangle's inverted pixels."""

import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "win", "tests", "golden"))
from make_menu_goldens import GLYPHS, shown  # noqa: E402

# System colours (docs/platform.md, "Depths and the system palette").
BTNFACE = (192, 192, 192)
BTNSHADOW = (128, 128, 128)
BTNHIGHLIGHT = (255, 255, 255)
WINDOWFRAME = (0, 0, 0)
BTNTEXT = (0, 0, 0)
GRAYTEXT = (128, 128, 128)
STATIC_SLOTS = {
    (0, 0, 0): 0, (128, 0, 0): 1, (0, 128, 0): 2, (128, 128, 0): 3, (0, 0, 128): 4,
    (128, 0, 128): 5, (0, 128, 128): 6, (192, 192, 192): 7, (192, 220, 192): 8,
    (166, 202, 240): 9, (255, 251, 240): 246, (160, 160, 164): 247, (128, 128, 128): 248,
    (255, 0, 0): 249, (0, 255, 0): 250, (255, 255, 0): 251, (0, 0, 255): 252,
    (255, 0, 255): 253, (0, 255, 255): 254, (255, 255, 255): 255,
}
SLOT_COLOURS = {slot: colour for colour, slot in STATIC_SLOTS.items()}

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


class Image:
    def __init__(self, w, h, depth):
        self.depth = depth
        self.img = np.zeros((h, w, 3), np.uint8)
        self.img[:, :] = BTNFACE

    def fill(self, l, t, r, b, colour):
        if r > l and b > t:
            self.img[t:b, l:r] = colour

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

    def invert(self, x, y):
        c = tuple(int(v) for v in self.img[y, x])
        if self.depth == 8:
            self.img[y, x] = SLOT_COLOURS[255 - STATIC_SLOTS[c]]
        else:
            self.img[y, x] = tuple(255 - v for v in c)

    def focus(self, ox, oy, l, t, r, b):
        """DrawFocusRect: the band along the edges where x + y (control coordinates) is
        even, inverted."""
        for y in range(t, b):
            for x in range(l, r):
                if (y in (t, b - 1) or x in (l, r - 1)) and (x + y) % 2 == 0:
                    self.invert(ox + x, oy + y)

    def push(self, ox, oy, w, h, label, default, enabled, focused):
        t = 2 if default else 1
        f = lambda l, tp, r, b, c: self.fill(ox + l, oy + tp, ox + r, oy + b, c)  # noqa: E731
        f(1, 0, w - 1, t, WINDOWFRAME)
        f(0, 1, t, h - 1, WINDOWFRAME)
        f(1, h - t, w - 1, h, WINDOWFRAME)
        f(w - t, 1, w, h - 1, WINDOWFRAME)
        fl, ft, fr, fb = t, t, w - t, h - t
        f(fl, ft, fr - 1, ft + 1, BTNHIGHLIGHT)
        f(fl, ft, fl + 1, fb - 1, BTNHIGHLIGHT)
        f(fr - 1, ft, fr, fb, BTNSHADOW)
        f(fl, fb - 1, fr, fb, BTNSHADOW)
        f(fr - 2, ft + 1, fr - 1, fb - 1, BTNSHADOW)
        f(fl + 1, fb - 2, fr - 1, fb - 1, BTNSHADOW)
        # DT_CENTER | DT_VCENTER | DT_SINGLELINE in the face.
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
    s.fill(px + l, py + t, px + r, py + t + 1, BTNSHADOW)
    s.fill(px + l, py + b - 1, px + r, py + b, BTNSHADOW)
    s.fill(px + l, py + t, px + l + 1, py + b, BTNSHADOW)
    s.fill(px + r - 1, py + t, px + r, py + b, BTNSHADOW)

    # The frame.
    fl, ft, fr, fb = F
    s.fill(fl, ft, fr - 1, ft + 1, BTNHIGHLIGHT)
    s.fill(fl, ft + 1, fl + 1, fb - 1, BTNHIGHLIGHT)
    s.fill(fl + 1, fb - 2, fr - 1, fb - 1, BTNSHADOW)
    s.fill(fr - 2, ft + 1, fr - 1, fb - 1, BTNSHADOW)
    s.fill(fl, fb - 1, fr, fb, WINDOWFRAME)
    s.fill(fr - 1, ft, fr, fb, WINDOWFRAME)

    # The tabs, the shown one last.
    def tab(i):
        x0, w = lefts[i], widths[i]
        if i == SHOWN:
            T = (x0 - RAISE, M, x0 + w + RAISE, ft + 1)
        else:
            T = (x0, M + RAISE, x0 + w, ft)
        l, t, r, b = T
        s.fill(l + 1, t + 1, r - 2, b, BTNFACE)
        s.fill(l + 1, t, r - 2, t + 1, BTNHIGHLIGHT)
        s.fill(l, t + 1, l + 1, b, BTNHIGHLIGHT)
        s.fill(r - 2, t + 1, r - 1, b, BTNSHADOW)
        s.fill(r - 1, t + 1, r, b, WINDOWFRAME)
        s.text(x0 + TAB_PAD, t + TAB_TEXT_TOP, CAPTIONS[i], BTNTEXT)

    for i in range(len(CAPTIONS)):
        if i != SHOWN:
            tab(i)
    tab(SHOWN)

    # The button row, ending at the frame's right.
    x = fr - row
    for label, default, enabled, focused in BUTTONS:
        s.push(x, fb + M, button_w, button_h, label, default, enabled, focused)
        x += button_w + GAP
    return s.img


def write_ppm(path, img):
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (img.shape[1], img.shape[0]))
        f.write(img.tobytes())


def main():
    for depth in (8, 24):
        write_ppm(os.path.join(HERE, "propsheet_look_%d.ppm" % depth), scene(depth))


if __name__ == "__main__":
    main()
