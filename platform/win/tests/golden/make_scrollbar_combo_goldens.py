#!/usr/bin/python3
"""Writes scrollbar_look_{8,24}.ppm and combo_look_{8,24}.ppm: the scenes of
scrollbar_combo_golden_test.cpp as docs/platform.md ("Controls": "Scroll bars", "Combo
boxes", "List boxes") describes the look, built here from that description alone. Run it
from any directory; it writes beside itself.

Both scenes are windows (class brush COLOR_BTNFACE) at the screen's top-left corner:
- scroll bars, 180 x 100: at (10, 10) a horizontal bar 120 x 17, range 0-100, position
  50; at (150, 10) a vertical bar 17 x 80, range 0-10, position 10; at (10, 40) a
  disabled horizontal bar 120 x 17, range 0-100;
- combo boxes, 130 x 170, without fonts (the system font, 16 high): at (10, 10) a closed
  drop-down list 100 wide; at (10, 60) a drop-down list 100 wide, given 80 high, with
  three strings of empty text, string 1 selected, dropped."""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_control_goldens import Scene, write_ppm  # noqa: E402

BTNFACE = (192, 192, 192)
BTNSHADOW = (128, 128, 128)
BTNHIGHLIGHT = (255, 255, 255)
WINDOWFRAME = (0, 0, 0)
WINDOW = (255, 255, 255)
BTNTEXT = (0, 0, 0)
GRAYTEXT = (128, 128, 128)
SCROLLBAR = (192, 192, 192)
HIGHLIGHT = (0, 0, 128)

ARROW = 17  # SM_CXHSCROLL, SM_CYVSCROLL
THUMB = 17  # SM_CXHTHUMB, SM_CYVTHUMB
FONT_HEIGHT = 16  # the system font's tmHeight


def new_scene(depth, w, h):
    s = Scene(depth)
    s.img = np.zeros((h, w, 3), np.uint8)
    s.img[:, :] = BTNFACE
    return s


def raised_box(s, ox, oy, l, t, r, b, pressed=False):
    s.frame(ox, oy, l, t, r, b, WINDOWFRAME)
    fl, ft, fr, fb = l + 1, t + 1, r - 1, b - 1
    s.fill(ox, oy, fl, ft, fr, fb, BTNFACE)
    if pressed:
        s.fill(ox, oy, fl, ft, fr, ft + 1, BTNSHADOW)
        s.fill(ox, oy, fl, ft, fl + 1, fb, BTNSHADOW)
        return
    s.fill(ox, oy, fl, ft, fr - 1, ft + 1, BTNHIGHLIGHT)
    s.fill(ox, oy, fl, ft, fl + 1, fb - 1, BTNHIGHLIGHT)
    s.fill(ox, oy, fr - 1, ft, fr, fb, BTNSHADOW)
    s.fill(ox, oy, fl, fb - 1, fr, fb, BTNSHADOW)


def arrow(s, ox, oy, l, t, r, b, vertical, at_start, colour, pressed=False):
    """The triangle: line i at (A - n) / 2 + i along, C / 2 - k .. C / 2 + k across."""
    w, h = r - l, b - t
    n = max(1, min(w, h) // 4)
    shift = 1 if pressed else 0
    along, across = (h, w) if vertical else (w, h)
    for i in range(n):
        k = i if at_start else n - 1 - i
        a = (along - n) // 2 + i + shift
        c0 = across // 2 - k + shift
        c1 = across // 2 + k + 1 + shift
        if vertical:
            s.fill(ox, oy, l + c0, t + a, l + c1, t + a + 1, colour)
        else:
            s.fill(ox, oy, l + a, t + c0, l + a + 1, t + c1, colour)


def bar(s, ox, oy, length, thickness, vertical, lo, hi, pos, enabled=True):
    def rect(a, b):
        return (0, a, thickness, b) if vertical else (a, 0, b, thickness)
    w, h = (thickness, length) if vertical else (length, thickness)
    s.fill(ox, oy, 0, 0, w, h, SCROLLBAR)
    s.frame(ox, oy, 0, 0, w, h, WINDOWFRAME)
    live = enabled and hi > lo
    ink = BTNTEXT if live else GRAYTEXT
    for start in (True, False):
        r = rect(0, ARROW) if start else rect(length - ARROW, length)
        raised_box(s, ox, oy, *r)
        arrow(s, ox, oy, *r, vertical, start, ink)
    if live:
        track = length - 2 * ARROW - THUMB
        at = ARROW + (pos - lo) * track // (hi - lo)
        raised_box(s, ox, oy, *rect(at, at + THUMB))


def scroll_scene(depth):
    s = new_scene(depth, 180, 100)
    bar(s, 10, 10, 120, 17, False, 0, 100, 50)
    bar(s, 150, 10, 80, 17, True, 0, 10, 10)
    bar(s, 10, 40, 120, 17, False, 0, 100, 0, enabled=False)
    return s.img


def combo(s, ox, oy, w, dropped):
    h = FONT_HEIGHT + 2 * 3
    b = min(ARROW, w)
    s.fill(ox, oy, 0, 0, w - b + 1, h, WINDOW)  # the list box brush
    s.frame(ox, oy, 0, 0, w - b + 1, h, WINDOWFRAME)
    raised_box(s, ox, oy, w - b, 0, w, h, pressed=dropped)
    arrow(s, ox, oy, w - b, 0, w, h, True, False, BTNTEXT, pressed=dropped)
    return h


def combo_scene(depth):
    s = new_scene(depth, 130, 170)
    combo(s, 10, 10, 100, False)
    field = combo(s, 10, 60, 100, True)
    # The dropped list below the field: a bordered pop-up as wide as the combo, three rows
    # high (they fit the 80 given less the field), row 1 selected, not focused.
    rows, row = 3, FONT_HEIGHT
    top = 60 + field
    height = rows * row + 2
    s.frame(10, top, 0, 0, 100, height, WINDOWFRAME)
    s.fill(10, top, 1, 1, 99, height - 1, WINDOW)
    s.fill(10, top, 1, 1 + row, 99, 1 + 2 * row, HIGHLIGHT)
    return s.img


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for depth in (8, 24):
        write_ppm(os.path.join(here, "scrollbar_look_%d.ppm" % depth), scroll_scene(depth))
        write_ppm(os.path.join(here, "combo_look_%d.ppm" % depth), combo_scene(depth))


if __name__ == "__main__":
    main()
