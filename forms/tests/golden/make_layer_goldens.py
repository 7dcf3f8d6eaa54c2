#!/usr/bin/python3
# Writes the golden images of the layer's drawing test (draw_test.cpp, LayerDraw.Goldens):
# the drawing area of a 128 x 64 window after the test's script, at 4, 8 and 24 bits,
# worked out here from the layer's drawing rules and the window system's pixel rules
# (docs/forms.md, docs/rasterisation.md) alone.
import os
import sys
from fractions import Fraction

W, H = 128, 64

# The standard colour table (16-bit components), and its variant on 4-bit screens.
STD = [(0, 0, 0), (0xEEEE, 0xEEEE, 0xDDDD), (0x8888,) * 3, (0, 0, 0), (0xFFFF, 0xFFFF, 0),
       (0xBBBB,) * 3, (0x5555,) * 3, (0xFFFF,) * 3, (0xFFFF, 0, 0), (0, 0xFFFF, 0),
       (0, 0, 0xFFFF), (0xFFFF, 0xFFFF, 0xBBBB), (0xDDDD, 0, 0), (0, 0xBBBB, 0), (0, 0, 0xCCCC),
       (0, 0, 0)]
STD4 = [(0, 0, 0), (0xFFFF,) * 3, (0x8080,) * 3, (0, 0, 0), (0xFFFF, 0xFFFF, 0),
        (0xC0C0,) * 3, (0x8080,) * 3, (0xFFFF,) * 3, (0xFFFF, 0, 0), (0, 0xFFFF, 0),
        (0, 0, 0xFFFF), (0xFFFF, 0xFFFF, 0), (0xFFFF, 0, 0), (0, 0x8080, 0), (0, 0, 0xFFFF),
        (0, 0, 0)]
# The 16 fixed colours of a 4-bit screen.
FIXED4 = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
          (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
          (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
WHITE, BLACK = (255, 255, 255), (0, 0, 0)


def nearest4(c):
    return min(FIXED4, key=lambda f: sum((a - b) ** 2 for a, b in zip(f, c)))


def slot_colour(slot, depth):
    if depth == 4:
        slot = min(slot, 15)
        if slot == 15:
            return WHITE  # the highest slot is white
        return nearest4(tuple(v >> 8 for v in STD4[slot]))
    return tuple(v >> 8 for v in STD[slot])


def render(depth):
    img = [[BLACK] * W for _ in range(H)]

    def put(x, y, c):
        if 0 <= x < W and 0 <= y < H:
            img[y][x] = c

    def rect(x1, y1, x2, y2, c):  # inclusive
        for y in range(y1, y2 + 1):
            for x in range(x1, x2 + 1):
                put(x, y, c)

    def line(x0, y0, x1, y1, c, dotted=False):
        # n pixels, end left out; minor coordinate rounded, a half to the smaller one.
        dx, dy = x1 - x0, y1 - y0
        n = max(abs(dx), abs(dy))
        for k in range(n):
            if dotted and k % 2:
                continue
            if abs(dx) >= abs(dy):
                x = x0 + (k if dx > 0 else -k)
                e = Fraction(y0) + Fraction(dy, abs(dx)) * k
                y = half_down(e)
            else:
                y = y0 + (k if dy > 0 else -k)
                e = Fraction(x0) + Fraction(dx, abs(dy)) * k
                x = half_down(e)
            put(x, y, c)

    def thick(x0, y0, x1, y1, w, c):
        wide = abs(x1 - x0) >= abs(y1 - y0)
        for k in range(w + 1):
            off = k - w // 2
            if wide:
                line(x0, y0 + off, x1, y1 + off, c)
            else:
                line(x0 + off, y0, x1 + off, y1, c)

    def pattern_bit(rows, x, y):
        return (rows[y % 8] >> (x % 8)) & 1

    def quad(ty, by, tlx, blx, trx, brx, colour_at):
        # Pixel centres inside: top edge in, bottom out; left edges in, right out.
        for y in range(ty, by):
            yc = Fraction(2 * y + 1, 2)
            t = (yc - ty) / (by - ty)
            xl = tlx + (blx - tlx) * t
            xr = trx + (brx - trx) * t
            for x in range(W):
                xc = Fraction(2 * x + 1, 2)
                if xl <= xc < xr:
                    put(x, y, colour_at(x, y))

    c = lambda s: slot_colour(s, depth)
    # 1. The whole area in medium grey.
    rect(0, 0, W - 1, H - 1, c(2))
    # 2. A patterned fill in red: where the pattern is set, else what was there.
    tri = [0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF]
    for y in range(2, 22):
        for x in range(3, 41):
            if pattern_bit(tri, x, y):
                put(x, y, c(8))
    # 3. Solid again (rows of -1): green.
    rect(50, 2, 60, 12, c(9))
    # 4. A line of weight 2 in blue.
    thick(2, 30, 40, 30, 2, c(10))
    # 5. A line of weight 0 in yellow.
    line(45, 25, 45, 45, c(4))
    # 6. A point of weight 2, and one of weight 0.
    rect(54, 29, 56, 31, c(12))
    put(60, 30, c(13))
    # 7. A bit block in dark blue.
    bits = [[0xFF, 0x00], [0x0F, 0xF0], [0x55, 0xAA], [0x81, 0x18]]
    for y, row in enumerate(bits):
        for x in range(16):
            if (row[x // 8] >> (x % 8)) & 1:
                put(70 + x, 2 + y, c(14))
    # 8. A solid trapezoid in light yellow, a patterned one in white and black.
    quad(20, 30, 70, 66, 90, 96, lambda x, y: c(11))
    checks = [0x33, 0x33, 0xCC, 0xCC, 0x33, 0x33, 0xCC, 0xCC]
    quad(34, 50, 100, 104, 124, 118,
         lambda x, y: WHITE if pattern_bit(checks, x, y) else BLACK)
    # 9. A dotted line (transparent background) in dark green.
    line(2, 40, 30, 40, c(13), dotted=True)
    # 10. A polyline of weight 0 in yellow.
    line(2, 50, 20, 50, c(4))
    line(20, 50, 20, 60, c(4))
    return img


def half_down(e):
    # Nearest integer, a half going to the smaller one.
    f = e.numerator // e.denominator
    frac = e - f
    return f + 1 if frac > Fraction(1, 2) else f


def write(path, img):
    with open(path, "wb") as out:
        out.write(b"P6\n%d %d\n255\n" % (W, H))
        out.write(bytes(v for row in img for px in row for v in px))


def main():
    here = os.path.dirname(os.path.abspath(sys.argv[0]))
    for depth in (4, 8, 24):
        write(os.path.join(here, "layer_draw_%d.ppm" % depth), render(depth))


if __name__ == "__main__":
    main()
