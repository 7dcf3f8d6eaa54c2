#!/usr/bin/python3
"""The colour mixer's swatch and its red, green, blue and hue bars as its layout and drawing
rules give them on a true-colour screen, compared with a screen dump.

    mixer_golden.py DUMP.ppm R G B [SCALE [GAMMA]]

R, G, B is the mixer's colour (0..255); SCALE the panel scale (1.5), GAMMA the display
gamma (2.2). The mixer window's place on the screen is found by trying the offsets near
its corner; prints the number of pixels that differ at the best one."""
import math
import sys

import numpy as np


def read_ppm(path):
    data = open(path, "rb").read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    w, h = int(fields[1]), int(fields[2])
    return np.frombuffer(data[pos + 1:pos + 1 + w * h * 3], dtype=np.uint8).reshape(h, w, 3).astype(int)


def cdiv(a, b):
    # Integer division truncating toward zero.
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def pure_hue(c, m):
    n = min(c)
    c = [v - n for v in c]
    x = max(c)
    if n == 0 and x == m:
        return c
    recip = 0 if x == 0 else 16384 // x
    c = [v * recip for v in c]
    if m != 16384:
        c = [math.trunc(m / 16384 * v + 0.5) for v in c]
    return c


def gradient(top, bottom, rows, pure):
    a = [math.trunc(255 * t) for t in top]
    z = [math.trunc(255 * u) for u in bottom]
    out = []
    for i in range(rows):
        c = [a[k] + cdiv(i * (z[k] - a[k]), rows) for k in range(3)]
        if pure:
            c = pure_hue(c, 255)
        out.append(c)
    return out


def hsi(r, g, b):
    mx, mn = max(r, g, b), min(r, g, b)
    rr, gg, bb = r - mn, g - mn, b - mn
    s = rr + gg + bb
    if s:
        rr, gg, bb = rr / s, gg / s, bb / s
    if bb == 0:
        k = gg
    elif rr == 0:
        k = bb + 1
    elif gg == 0:
        k = rr + 2
    else:
        k = s
    return (0.0, 0.0, 0.0) if mx == 0 else (k / 3, mn / mx, mx)


def main():
    dump = read_ppm(sys.argv[1])
    colour = [int(v) for v in sys.argv[2:5]]
    scale = float(sys.argv[5]) if len(sys.argv) > 5 else 1.5
    gamma = float(sys.argv[6]) if len(sys.argv) > 6 else 2.2
    table = [int(255 * (v / 255) ** (1 / gamma) + 0.5) for v in range(256)]
    s = lambda v: int(math.trunc(v * scale))
    want = {}  # (x, y) in window coordinates -> RGB

    def bar(x0, y0, x1, y1):
        return s(x0) + 1, s(x1) - 1, s(y0) + 1, s(y1) - 1

    def put_rows(span, rows):
        bx0, bx1, top, _ = span
        for i, c in enumerate(rows):
            for x in range(bx0, bx1 + 1):
                want[(x, top + i)] = tuple(table[v] for v in c)

    def marker(span, value):
        bx0, bx1, top, bottom = span
        f, d = min(bottom - top + 1, 1024), bottom - top
        p = math.trunc(value * d) or 1
        y = bottom - min(p, f - 2)
        for yy, c in ((y - 1, (0, 0, 0)), (y, (255, 255, 255)), (y + 1, (0, 0, 0))):
            for x in range(bx0, bx1 + 1):
                want[(x, yy)] = c

    unit = 1 / 255
    rgb = [v * unit for v in colour]
    hue = hsi(*rgb)[0]
    black = (0, 0, 0)
    for (x0, x1), top, value in (((19, 41), (1, 0, 0), rgb[0]), ((59, 81), (0, 1, 0), rgb[1]),
                                 ((99, 121), (0, 0, 1), rgb[2])):
        span = bar(x0, 149, x1, 406)
        put_rows(span, gradient(top, black, min(span[3] - span[2] + 1, 1024), False))
        marker(span, value)
    span = bar(149, 149, 171, 406)
    n = span[3] - span[2] + 1
    part = n // 3
    ends = [(1, 0, 0), (0, 0, 1), (0, 1, 0), (1, 0, 0)]
    rows = []
    for k in range(3):
        count = part if k < 2 else n - 2 * part
        rows += gradient(ends[k], ends[k + 1], count, True)
    put_rows(span, rows)
    marker(span, hue)
    sx0, sy0, sx1, sy1 = s(19) + 1, s(79) + 1, s(251) - 1, s(141) - 1
    for y in range(sy0, sy1 + 1):
        for x in range(sx0, sx1 + 1):
            want[(x, y)] = tuple(table[v] for v in colour)
    xs = np.array([k[0] for k in want])
    ys = np.array([k[1] for k in want])
    vals = np.array(list(want.values()))
    best = None
    corner = np.array(want[(sx0, sy0)])
    for oy in range(0, 80):
        for ox in range(0, 40):
            if best is not None and np.any(dump[sy0 + oy, sx0 + ox] != corner):
                continue
            got = dump[ys + oy, xs + ox]
            bad = int(np.any(got != vals, axis=1).sum())
            if best is None or bad < best:
                best = bad
            if bad == 0:
                print(0)
                return
    print(best)


main()
