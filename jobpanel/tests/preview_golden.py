#!/usr/bin/python3
"""The render job form's region preview as its look is documented: the area 306,245 to
433,340 filled with colour 5; with the grid, colour 3 lines at x = 306 + k * 127 // n and
y = 245 + k * 95 // n (k = 1 .. n - 1) across the whole area; the region's outline in
colour 4 from (x1, y1) to (x2, y2), x = v / W * 129 + 305.5 and y = v / H * 97 + 244.5,
cut and kept inside the area. Prints the area a row a line: '5', '3' or '4' per pixel.

Usage: preview_golden.py W H LEFT TOP RIGHT BOTTOM DIVISIONS (0: no grid)"""
import sys

w, h, left, top, right, bottom, n = (int(a) for a in sys.argv[1:8])
X1, Y1, X2, Y2 = 306, 245, 433, 340
area = {(x, y): "5" for x in range(X1, X2 + 1) for y in range(Y1, Y2 + 1)}
if n > 0:
    for k in range(1, n):
        gx = X1 + k * 127 // n
        gy = Y1 + k * 95 // n
        for y in range(Y1, Y2 + 1):
            area[(gx, y)] = "3"
        for x in range(X1, X2 + 1):
            area[(x, gy)] = "3"


def kept(v, low, high):
    return min(max(int(v), low), high)


x1 = kept(left / w * 129 + 305.5, X1, X2)
x2 = kept(right / w * 129 + 305.5, X1, X2)
y1 = kept(top / h * 97 + 244.5, Y1, Y2)
y2 = kept(bottom / h * 97 + 244.5, Y1, Y2)
for x in range(min(x1, x2), max(x1, x2) + 1):
    area[(x, y1)] = area[(x, y2)] = "4"
for y in range(min(y1, y2), max(y1, y2) + 1):
    area[(x1, y)] = area[(x2, y)] = "4"
for y in range(Y1, Y2 + 1):
    print("".join(area[(x, y)] for x in range(X1, X2 + 1)))
