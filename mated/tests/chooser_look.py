#!/usr/bin/python3
"""The colour chooser's look as its drawing rules give it, written as a PPM: etched frames,
fixed-point ramps of the bars, the hue bar scaled to full value, the markers at each value
and the swatch filled with the colour (without the numbers). Usage:
chooser_look.py OUT.ppm WIDTH HEIGHT X Y W H RED GREEN BLUE BACKGROUND_HEX [HUE WHITE VALUE]
The image is WIDTH x HEIGHT of the background with the chooser at X, Y, W x H; the right
column shows the colour's conversion, or the three values given."""
import math
import sys

import numpy as np

LIGHT = (221, 238, 238)
DARK = (0, 0, 0)


def rgb_to_hsv(r, g, b):
    mx, mn = max(r, g, b), min(r, g, b)
    rr, gg, bb = r - mn, g - mn, b - mn
    s = rr + gg + bb
    if s != 0:
        rr, gg, bb = rr / s, gg / s, bb / s
    raw = gg if bb == 0 else (1 + bb if rr == 0 else 2 + rr)
    if mx == 0:
        return 0.0, 0.0, 0.0
    return raw / 3, mn / mx, mx


def hsv_to_rgb(h, w, v):
    e = 3 * h
    if e > 2:
        wt = (e - 2, 0.0, 1 - (e - 2))
    elif e <= 1:
        wt = (1 - e, e, 0.0)
    else:
        wt = (0.0, 2 - e, e - 1)
    m = max(wt)
    if m == 0:
        return 0.0, 0.0, 0.0
    base, scale = w * v, v * (1 - w) / m
    return tuple(base + c * scale for c in wt)


def ramp(a, b, n):
    one = float(1 << 23)
    out = []
    for c in range(3):
        start = math.floor(a[c] * 255.0 * one)
        diff = math.floor((b[c] - a[c]) * 255.0 * one)
        step = int(diff / n)  # truncation toward zero
        out.append([min(255, max(0, (start + i * step) >> 23)) for i in range(n)])
    return list(zip(*out))


class Chooser:
    def __init__(self, img, x, y, w, h):
        self.img = img
        self.bh = h // 3
        self.sw, self.sh = h, 3 * (h // 3)
        self.cw = (w - h) // 2
        self.xl, self.xs = x, x + self.cw
        self.xr = x + self.cw + h
        self.xe = self.xr + self.cw
        self.y0 = y + (1 if h % 3 == 2 else 0)

    def fill(self, c, x1, y1, x2, y2):
        if x2 >= x1 and y2 >= y1:
            self.img[y1:y2 + 1, x1:x2 + 1] = c

    def outline(self, c, x1, y1, x2, y2):
        self.fill(c, x1, y1, x2, y1)
        self.fill(c, x1, y2, x2, y2)
        self.fill(c, x1, y1, x1, y2)
        self.fill(c, x2, y1, x2, y2)

    def frame(self, x, y, w, h):
        self.outline(DARK, x + 1, y + 1, x + w - 1, y + h - 1)
        self.outline(LIGHT, x, y, x + w - 2, y + h - 2)

    def bar_xy(self, bar):
        return (self.xl if bar < 3 else self.xr), self.y0 + (bar % 3) * self.bh

    def draw_ramp(self, x1, y1, x2, y2, a, b):
        n = min(x2 - x1 + 1, 1024)
        if n <= 0 or y2 < y1:
            return
        for i, px in enumerate(ramp(a, b, n)):
            self.img[y1:y2 + 1, x1 + i] = px

    def bar_ramp(self, bar, a, b):
        bx, by = self.bar_xy(bar)
        self.draw_ramp(bx + 2, by + 2, bx + self.cw - 3, by + self.bh - 3, a, b)

    def hue(self):
        by = self.y0
        bounds = [self.xr + 2, self.xr + self.cw // 3, self.xr + 2 * self.cw // 3, self.xe - 2]
        corners = [(1, 0, 0), (0, 1, 0), (0, 0, 1), (1, 0, 0)]
        for s in range(3):
            x1, x2 = bounds[s], bounds[s + 1] - 1
            n = min(x2 - x1 + 1, 1024)
            if n <= 0:
                continue
            for i, px in enumerate(ramp(corners[s], corners[s + 1], n)):
                larger = max(px)
                if larger:
                    px = tuple(c * 255 // larger for c in px)
                self.img[by + 2:by + self.bh - 2, x1 + i] = px

    def marker(self, bar, v):
        if self.cw - 7 < 0 or self.bh < 2:
            return
        bx, by = self.bar_xy(bar)
        off = math.floor((self.cw - 7) * min(1.0, max(0.0, v)))
        mx, bh = bx + 2 + off, self.bh
        self.fill(LIGHT, mx, by, mx, by + bh - 2)
        self.fill(DARK, mx + 1, by + 1, mx + 1, by + bh - 1)
        self.fill(DARK, mx + 3, by + 1, mx + 3, by + bh - 1)
        if self.cw - off - 5 > 3 and mx + 4 <= bx + self.cw - 3:
            self.fill(DARK, mx + 4, by + 2, mx + 4, by + bh - 2)
        self.fill(LIGHT, mx + 2, by, mx + 2, by + bh - 2)

    def draw(self, r, g, b, hwv=None):
        for bar in range(6):
            bx, by = self.bar_xy(bar)
            self.frame(bx, by, self.cw, self.bh)
        self.frame(self.xs, self.y0, self.sw, self.sh)
        black = (0, 0, 0)
        for bar, prim in enumerate([(1, 0, 0), (0, 1, 0), (0, 0, 1)]):
            self.bar_ramp(bar, black, prim)
        self.hue()
        h, w, v = hwv if hwv else rgb_to_hsv(r, g, b)
        for bar, val in enumerate([r, g, b]):
            self.marker(bar, val)
        self.marker(3, h)
        self.bar_ramp(4, hsv_to_rgb(h, 0, 1), (1, 1, 1))
        self.marker(4, w)
        self.bar_ramp(5, black, hsv_to_rgb(h, w, 1))
        self.marker(5, v)
        sw = tuple(min(255, max(0, math.floor(c * 255.0))) for c in (r, g, b))
        self.fill(sw, self.xs + 2, self.y0 + 2, self.xs + self.sw - 3, self.y0 + self.sh - 3)


def main():
    out = sys.argv[1]
    width, height, x, y, w, h = (int(a) for a in sys.argv[2:8])
    r, g, b = (float(a) for a in sys.argv[8:11])
    bg = int(sys.argv[11], 16)
    img = np.zeros((height, width, 3), dtype=np.uint8)
    img[:, :] = ((bg >> 16) & 255, (bg >> 8) & 255, bg & 255)
    hwv = tuple(float(a) for a in sys.argv[12:15]) if len(sys.argv) > 12 else None
    Chooser(img, x, y, w, h).draw(r, g, b, hwv)
    with open(out, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height))
        f.write(img.tobytes())


if __name__ == "__main__":
    main()
