#!/usr/bin/python3
# Writes the golden of the panel widgets' look (docs/scout.md, "Panel widgets"): a
# 200 x 80 window filled with colour 9 holding buttons off and on (tall and low), the two
# switch states, a read-only field and a slider, as a PGM whose grey levels are colour
# numbers times 20. The panel colours are 1-8 in their order and the bevel width 2.
import sys

W, H = 200, 80
BG = 9
OUTLINE, GROOVE, FACE_OFF, FACE_ON, LIST_TEXT, ON_TEXT, LIGHT, DARK = 1, 2, 3, 4, 5, 6, 7, 8
POINTER = [0x10, 0x10, 0x10, 0x38, 0x38, 0x38, 0x7C, 0x7C, 0x7C, 0xFE, 0xFE, 0xFE]
px = [[BG] * W for _ in range(H)]


def put(x, y, c):
    if 0 <= x < W and 0 <= y < H:
        px[y][x] = c


def line(x1, y1, x2, y2, c):  # through both ends; rows, columns and 45-degree diagonals
    n = max(abs(x2 - x1), abs(y2 - y1))
    sx = (x2 > x1) - (x2 < x1)
    sy = (y2 > y1) - (y2 < y1)
    for k in range(n + 1):
        put(x1 + k * sx, y1 + k * sy, c)


def fill(x1, y1, x2, y2, c):
    for y in range(y1, y2 + 1):
        for x in range(x1, x2 + 1):
            put(x, y, c)


def outline(x1, y1, x2, y2, c):
    line(x1, y1, x2, y1, c); line(x2, y1, x2, y2, c)
    line(x2, y2, x1, y2, c); line(x1, y2, x1, y1, c)


def bevel(x1, y1, x2, y2, pressed, width):
    d = width + 1 if y2 - y1 >= 15 else 2
    a, b = (DARK, LIGHT) if pressed else (LIGHT, DARK)
    outline(x1, y1, x2, y2, OUTLINE)
    line(x1, y1, x1 + d + 1, y1 + d + 1, OUTLINE)
    line(x2, y1, x2 - d - 1, y1 + d + 1, OUTLINE)
    line(x2, y2, x2 - d - 1, y2 - d - 1, OUTLINE)
    line(x1, y2, x1 + d + 1, y2 - d - 1, OUTLINE)
    for i in range(1, d + 1):
        line(x1 + i + 1, y1 + i, x2 - i - 1, y1 + i, a)
        line(x1 + i, y1 + i + 1, x1 + i, y2 - i - 1, a)
        line(x2 - i - 1, y2 - i, x1 + i + 1, y2 - i, b)
        line(x2 - i, y2 - i - 1, x2 - i, y1 + i + 1, b)
    line(x1 + d + 2, y1 + d, x2 - d - 2, y1 + d, OUTLINE)
    line(x2 - d, y1 + d + 2, x2 - d, y2 - d - 2, OUTLINE)
    line(x2 - d - 2, y2 - d, x1 + d + 2, y2 - d, OUTLINE)
    line(x1 + d, y2 - d - 2, x1 + d, y1 + d + 2, OUTLINE)


def button(x1, y1, x2, y2, pressed):
    fill(x1, y1, x2, y2, FACE_ON if pressed else FACE_OFF)
    bevel(x1, y1, x2, y2, pressed, 2)


def switch(x1, y1, x2, y2, on):
    fill(x1, y1, x2, y2, FACE_ON)
    bevel(x1, y1, x2, y2, True, 1)
    kx1, kx2 = (x2 - 14, x2 - 4) if on else (x1 + 4, x1 + 14)
    fill(kx1, y1 + 4, kx2, y2 - 4, FACE_OFF)
    bevel(kx1, y1 + 4, kx2, y2 - 4, False, 1)


def groove(x1, y1, x2, y2):
    outline(x1 + 1, y1 + 1, x2, y2, OUTLINE)
    outline(x1, y1, x2 - 1, y2 - 1, GROOVE)


def field(x1, y1, x2, y2):
    fill(x1 + 2, y1 + 2, x2 - 2, y2 - 2, FACE_OFF)
    groove(x1, y1, x2, y2)


def slider(x1, y1, x2, y2, lo, hi, step, value, colour):
    groove(x1, y1, x2, y2)
    w = x2 - x1 - 2
    k = 1
    while x1 + 1 + k * step / (hi - lo) * w < x2 - 2:
        t = int(x1 + 1 + k * step / (hi - lo) * w)
        line(t, y1 + 1, t, y1 + 8, OUTLINE)
        k += 1
    tip = x1 + 1 + int((value - lo) / (hi - lo) * w)
    for r, bits in enumerate(POINTER):
        for c in range(8):
            if bits >> c & 1:
                put(tip - 4 + c, y2 - 10 + r, colour)


button(2, 2, 61, 21, False)
button(66, 2, 125, 21, True)
button(130, 2, 169, 13, False)
switch(2, 30, 61, 45, False)
switch(66, 30, 125, 45, True)
field(130, 30, 189, 45)
slider(2, 52, 121, 70, 0.0, 10.0, 2.0, 5.0, ON_TEXT)

out = sys.argv[1] if len(sys.argv) > 1 else "golden/panel_look.pgm"
with open(out, "wb") as f:
    f.write(b"P5\n%d %d\n255\n" % (W, H))
    f.write(bytes(v * 20 for row in px for v in row))
