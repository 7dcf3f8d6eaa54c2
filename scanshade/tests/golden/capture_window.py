#!/usr/bin/python3
"""capture_window.py CAPTURE GOLDEN X Y SHOWN WANT: the progress dialog's window out of a
capture of a display whose presenter window lies at X, Y, against the golden window with
what a real render makes its own also masked (the bar's fill, the log's lines, the title
with its job name). Writes both, masked alike, for compare -metric AE."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from progress_layout import (BOX, CAPTION, CLIENT_X, CLIENT_Y, MASK, TOP, client_rect,
                             read_ppm, window_left, write_ppm)


def main():
    capture, golden, x, y, shown_path, want_path = sys.argv[1:7]
    _, _, screen = read_ppm(capture)
    gw, gh, want = read_ppm(golden)
    ox, oy = int(x) + window_left(), int(y) + TOP
    l, t, r, b = client_rect(5, 25, 231, 13)
    ll, lt, lr, lb = client_rect(2, 94, 237, 64)
    masked = [(CLIENT_X + l + 1, CLIENT_Y + t + 1, CLIENT_X + r - 1, CLIENT_Y + b - 1),
              (CLIENT_X + ll, CLIENT_Y + lt, CLIENT_X + lr, CLIENT_Y + lb),
              (1 + BOX, 1, gw - 1 - BOX, CAPTION)]
    shown = [row[:] for row in want]
    for yy in range(gh):
        for xx in range(gw):
            if any(ml <= xx < mr and mt <= yy < mb for ml, mt, mr, mb in masked):
                want[yy][xx] = MASK
            shown[yy][xx] = want[yy][xx] if want[yy][xx] == MASK else screen[oy + yy][ox + xx]
    write_ppm(shown_path, shown)
    write_ppm(want_path, want)


if __name__ == "__main__":
    main()
