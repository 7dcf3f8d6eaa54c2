#!/usr/bin/python3
"""Writes control_look_8.ppm and control_look_24.ppm: the scene of controls_golden_test.cpp
as docs/platform.md ("Controls") describes the look, built here from that description
alone, pixel by pixel. Run it from any directory; it writes beside itself.

The scene is a 300 x 130 window (class brush COLOR_BTNFACE) at the screen's top-left
corner holding controls without text (text is checked against DrawText elsewhere)."""

import os

import numpy as np

W, H = 300, 130

# System colours (docs/platform.md, "Depths and the system palette").
BTNFACE = (192, 192, 192)
BTNSHADOW = (128, 128, 128)
BTNHIGHLIGHT = (255, 255, 255)
WINDOWFRAME = (0, 0, 0)
WINDOW = (255, 255, 255)
WINDOWTEXT = (0, 0, 0)
RED = (255, 0, 0)

# The 20 static colours of the 8-bit system palette and their slots.
STATIC_SLOTS = {
    (0, 0, 0): 0, (128, 0, 0): 1, (0, 128, 0): 2, (128, 128, 0): 3, (0, 0, 128): 4,
    (128, 0, 128): 5, (0, 128, 128): 6, (192, 192, 192): 7, (192, 220, 192): 8,
    (166, 202, 240): 9, (255, 251, 240): 246, (160, 160, 164): 247, (128, 128, 128): 248,
    (255, 0, 0): 249, (0, 255, 0): 250, (255, 255, 0): 251, (0, 0, 255): 252,
    (255, 0, 255): 253, (0, 255, 255): 254, (255, 255, 255): 255,
}
SLOT_COLOURS = {slot: colour for colour, slot in STATIC_SLOTS.items()}

RADIO = ["....kkkk....", "..kkwwwwkk..", ".kwwwwwwwwk.", ".kwwwwwwwwk.",
         "kwwwwddwwwwk", "kwwwddddwwwk", "kwwwddddwwwk", "kwwwwddwwwwk",
         ".kwwwwwwwwk.", ".kwwwwwwwwk.", "..kkwwwwkk..", "....kkkk...."]


class Scene:
    def __init__(self, depth):
        self.depth = depth
        self.img = np.zeros((H, W, 3), np.uint8)
        self.img[:, :] = BTNFACE

    def fill(self, ox, oy, l, t, r, b, colour):
        """Fills (l, t, r, b) of a control whose client area starts at ox, oy."""
        if r <= l or b <= t:
            return
        self.img[oy + t:oy + b, ox + l:ox + r] = colour

    def frame(self, ox, oy, l, t, r, b, colour):
        self.fill(ox, oy, l, t, r, t + 1, colour)
        self.fill(ox, oy, l, b - 1, r, b, colour)
        self.fill(ox, oy, l, t, l + 1, b, colour)
        self.fill(ox, oy, r - 1, t, r, b, colour)

    def invert(self, x, y):
        c = tuple(int(v) for v in self.img[y, x])
        if self.depth == 8:
            self.img[y, x] = SLOT_COLOURS[255 - STATIC_SLOTS[c]]
        else:
            self.img[y, x] = tuple(255 - v for v in c)

    def focus(self, ox, oy, l, t, r, b):
        """The dotted band along the rectangle's edges, where x + y (control's own
        coordinates) is even, inverted."""
        for y in range(t, b):
            for x in range(l, r):
                edge = y in (t, b - 1) or x in (l, r - 1)
                if edge and (x + y) % 2 == 0:
                    self.invert(ox + x, oy + y)

    # ---- the controls ----

    def push(self, ox, oy, w, h, default=False, pressed=False, focused=False):
        self.fill(ox, oy, 0, 0, w, h, BTNFACE)  # the default brush for buttons
        t = 2 if default else 1
        self.fill(ox, oy, 1, 0, w - 1, t, WINDOWFRAME)
        self.fill(ox, oy, 0, 1, t, h - 1, WINDOWFRAME)
        self.fill(ox, oy, 1, h - t, w - 1, h, WINDOWFRAME)
        self.fill(ox, oy, w - t, 1, w, h - 1, WINDOWFRAME)
        fl, ft, fr, fb = t, t, w - t, h - t
        self.fill(ox, oy, fl, ft, fr, fb, BTNFACE)
        if pressed:
            self.fill(ox, oy, fl, ft, fr, ft + 1, BTNSHADOW)
            self.fill(ox, oy, fl, ft, fl + 1, fb, BTNSHADOW)
        else:
            self.fill(ox, oy, fl, ft, fr - 1, ft + 1, BTNHIGHLIGHT)
            self.fill(ox, oy, fl, ft, fl + 1, fb - 1, BTNHIGHLIGHT)
            self.fill(ox, oy, fr - 1, ft, fr, fb, BTNSHADOW)
            self.fill(ox, oy, fl, fb - 1, fr, fb, BTNSHADOW)
            self.fill(ox, oy, fr - 2, ft + 1, fr - 1, fb - 1, BTNSHADOW)
            self.fill(ox, oy, fl + 1, fb - 2, fr - 1, fb - 1, BTNSHADOW)
        if focused:
            s = 1 if pressed else 0
            self.focus(ox, oy, fl + 3 + s, ft + 3 + s, fr - 3 + s, fb - 3 + s)

    def check(self, ox, oy, w, h, state=0, pressed=False):
        self.fill(ox, oy, 0, 0, w, h, BTNFACE)
        y = (h - 13) // 2
        self.frame(ox, oy, 0, y, 13, y + 13, WINDOWFRAME)
        grey = pressed or state == 2
        self.fill(ox, oy, 1, y + 1, 12, y + 12, BTNFACE if grey else WINDOW)
        if state:
            ink = BTNSHADOW if state == 2 else WINDOWTEXT
            rows = {3: 5, 4: 6, 5: 7, 6: 6, 7: 5, 8: 4, 9: 3}
            for col, first in rows.items():
                self.fill(ox, oy, col, y + first, col + 1, y + first + 3, ink)

    def radio(self, ox, oy, w, h, checked=False, pressed=False):
        self.fill(ox, oy, 0, 0, w, h, BTNFACE)
        y = (h - 12) // 2
        well = BTNFACE if pressed else WINDOW
        for row, line in enumerate(RADIO):
            for col, ch in enumerate(line):
                colour = {'k': WINDOWFRAME, 'w': well,
                          'd': WINDOWTEXT if checked else well}.get(ch)
                if colour:
                    self.fill(ox, oy, col, y + row, col + 1, y + row + 1, colour)

    def group_box(self, ox, oy, w, h, font_height=16):
        self.frame(ox, oy, 0, font_height // 2, w, h, WINDOWFRAME)


def scene(depth):
    s = Scene(depth)
    # Push buttons: plain, default, pressed, focused.
    s.push(10, 10, 60, 24)
    s.push(80, 10, 60, 24, default=True)
    s.push(150, 10, 60, 24, pressed=True)
    s.push(220, 10, 60, 24, focused=True)
    # Check boxes: unchecked, checked, checked and pressed, indeterminate.
    s.check(10, 44, 40, 16)
    s.check(60, 44, 40, 16, state=1)
    s.check(110, 44, 40, 16, state=1, pressed=True)
    s.check(160, 44, 40, 16, state=2)
    # Radio buttons: unchecked, checked, pressed.
    s.radio(210, 44, 24, 16)
    s.radio(240, 44, 24, 16, checked=True)
    s.radio(270, 44, 24, 17, pressed=True)
    # A group box and the static frames and rectangles.
    s.group_box(10, 70, 80, 50)
    s.frame(100, 70, 0, 0, 40, 20, WINDOWFRAME)
    s.frame(150, 70, 0, 0, 40, 20, BTNSHADOW)
    s.frame(200, 70, 0, 0, 40, 20, WINDOW)
    s.fill(100, 96, 0, 0, 40, 20, WINDOWFRAME)
    s.fill(150, 96, 0, 0, 40, 20, BTNSHADOW)
    s.fill(200, 96, 0, 0, 40, 20, WINDOW)
    # A text static whose parent answers the packed colour request with a red brush.
    s.fill(250, 70, 0, 0, 40, 20, RED)
    return s.img


def write_ppm(path, img):
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (img.shape[1], img.shape[0]))
        f.write(img.tobytes())


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for depth in (8, 24):
        write_ppm(os.path.join(here, "control_look_%d.ppm" % depth), scene(depth))


if __name__ == "__main__":
    main()
