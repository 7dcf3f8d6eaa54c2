#!/usr/bin/python3
"""The render form's region preview as docs/qzx.md describes its look, written as a PPM of
the preview gadget's box on the 1024 x 768 screen's forms.

The gadget's left and top stay at 330, 140 of the form; its size is 125 wide and
125 * H0 / W0 high, or, when that is above 72, 72 high and W0 * 72 / H0 wide. Its outline
(left to left + width, top to top + height) is black. Inside, the drawing area (one pixel
in from the outline) is the form's colour, light grey; in grid mode black lines at
left + i * width / n and top + i * height / n of the drawing area (i = 1 .. n - 1); the
region x1, y1 - x2, y2 of the W x H image is a yellow outline whose corners are
left + x * width / W and top + y * height / H, kept in the drawing area.

Usage: region_preview_golden.py OUT.ppm W0 H0 W H DIVISIONS [X1 Y1 X2 Y2]
(DIVISIONS 0: corners mode, no grid)."""
import sys

BLACK, GREY, YELLOW = (0, 0, 0), (0xBB, 0xBB, 0xBB), (0xFF, 0xFF, 0x00)
LEFT, TOP = 330, 140
LARGEST_W, LARGEST_H = 125, 72

out = sys.argv[1]
w0, h0, w, h, n = (int(a) for a in sys.argv[2:7])
region = [int(a) for a in sys.argv[7:11]]

pw, ph = LARGEST_W, LARGEST_W * h0 // w0
if ph > LARGEST_H:
    ph, pw = LARGEST_H, w0 * LARGEST_H // h0

# Pixels of the box, relative to the gadget's left and top.
box = [[BLACK] * (pw + 1) for _ in range(ph + 1)]
left, top, right, bottom = 1, 1, pw - 1, ph - 1
dw, dh = right - left + 1, bottom - top + 1
for y in range(top, bottom + 1):
    for x in range(left, right + 1):
        box[y][x] = GREY
for i in range(1, n):
    gx, gy = left + i * dw // n, top + i * dh // n
    for y in range(top, bottom + 1):
        box[y][gx] = BLACK
    for x in range(left, right + 1):
        box[gy][x] = BLACK
if region:
    x1, y1, x2, y2 = region
    def at(v, first, last, extent, size):
        return max(first, min(first + v * extent // size, last))
    ox1, ox2 = at(min(x1, x2), left, right, dw, w), at(max(x1, x2), left, right, dw, w)
    oy1, oy2 = at(min(y1, y2), top, bottom, dh, h), at(max(y1, y2), top, bottom, dh, h)
    for x in range(ox1, ox2 + 1):
        box[oy1][x] = box[oy2][x] = YELLOW
    for y in range(oy1, oy2 + 1):
        box[y][ox1] = box[y][ox2] = YELLOW

with open(out, "wb") as f:
    f.write(b"P6\n%d %d\n255\n" % (pw + 1, ph + 1))
    for row in box:
        f.write(bytes(c for p in row for c in p))
