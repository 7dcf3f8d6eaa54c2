#!/usr/bin/python3
"""Writes listbox_look_8.ppm and listbox_look_24.ppm: the scene of listbox_test.cpp
("ListBoxLook") as docs/platform.md ("Controls", "List boxes") describes the look, built
here from that description alone. Run it from any directory; it writes beside itself.

The scene is a 200 x 110 window (class brush COLOR_BTNFACE) at the screen's top-left
corner holding two lists without borders:
- at (10, 10), 80 x 90: a list with strings, five items of empty text, each as high as
  the system font (16), item 1 selected and focused;
- at (100, 10), 90 x 90: an owner-drawn list of four items measured 20 high, item 2
  selected; its parent fills each item's rectangle red when ODS_SELECTED, else green."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_control_goldens import Scene, write_ppm  # noqa: E402

W, H = 200, 110
WINDOW = (255, 255, 255)
HIGHLIGHT = (0, 0, 128)
RED = (255, 0, 0)
GREEN = (0, 128, 0)


def scene(depth):
    s = Scene(depth)
    s.img = s.img[:H, :W].copy()
    # The list with strings: the COLOR_WINDOW brush, the selected item in COLOR_HIGHLIGHT,
    # and the focus rectangle round the focused item.
    row = 16
    s.fill(10, 10, 0, 0, 80, 90, WINDOW)
    s.fill(10, 10, 0, row, 80, 2 * row, HIGHLIGHT)
    s.focus(10, 10, 0, row, 80, 2 * row)
    # The owner-drawn list: the brush, then the parent's items.
    s.fill(100, 10, 0, 0, 90, 90, WINDOW)
    for item in range(4):
        s.fill(100, 10, 0, item * 20, 90, item * 20 + 20, RED if item == 2 else GREEN)
    return s.img


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for depth in (8, 24):
        write_ppm(os.path.join(here, "listbox_look_%d.ppm" % depth), scene(depth))


if __name__ == "__main__":
    main()
