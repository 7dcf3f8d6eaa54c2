#!/usr/bin/python3
"""A model of the shape mask's scan conversion, written from its documented rule: edges
between successive polygon points, translated and truncated toward zero, upper end first,
horizontal ones dropped; each row sampled at its centre (2i + 1 in half rows); a crossing
adds 1 to an 8-bit counter of its column (left of the row at column 0, right of it at the
last column); walking the row, a column is set when the counters left of it sum to an odd
number or its own counter is above 0. Ellipses are the documented chord polygon.

Reads cases on standard input:
    case NAME WIDTH HEIGHT XOFF YOFF BOTTOMUP
    poly X Y X Y ...             (a polygon; points as 32-bit floats)
    ellipse CX CY A B ANGLE      (a closed ellipse polygon)
    end
and prints for each: "case NAME edges N" and HEIGHT rows of 0 and 1."""
import math
import sys

import numpy as np


def ellipse(cx, cy, a, b, angle):
    g = max(a, b)
    if g < 0.5:
        return None
    n = math.ceil(2 * math.pi / (2 * math.acos(1 - 0.5 / g)))
    n = 4 if n < 4 else (n + 3) // 4 * 4
    phi = 2 * math.pi / n
    ct, st = math.cos(angle), math.sin(angle)

    def off(k):
        return (a * math.cos(k * phi) * ct - b * math.sin(k * phi) * st,
                a * math.cos(k * phi) * st + b * math.sin(k * phi) * ct)
    u = [off(0), off(1)]
    for k in range(2, n + 1):
        u.append((2 * math.cos(phi) * u[-1][0] - u[-2][0], 2 * math.cos(phi) * u[-1][1] - u[-2][1]))
    return [(np.float32(cx + x), np.float32(cy + y)) for x, y in u]


def trunc(v):
    return int(math.trunc(v))


def mask(w, h, xoff, yoff, bottom_up, polys):
    edges = []
    for p in polys:
        for (x0, y0), (x1, y1) in zip(p, p[1:]):
            a = (trunc(float(x0) - xoff), trunc(float(y0) - yoff))
            b = (trunc(float(x1) - xoff), trunc(float(y1) - yoff))
            if a[1] == b[1]:
                continue
            edges.append((a, b) if a[1] < b[1] else (b, a))
    rows = [[0] * w for _ in range(h)]
    if not edges:
        return 0, rows
    for i in range(h):
        count = [0] * w
        for (xt, yt), (xb, yb) in edges:
            if 2 * yt < 2 * i + 1 < 2 * yb:
                num = (xb - xt) * (2 * i + 1 - 2 * yt)
                den = 2 * yb - 2 * yt
                q = abs(num) // den
                x = xt + (q if num >= 0 else -q)
                x = min(max(x, 0), w - 1)
                count[x] = (count[x] + 1) % 256
        run = 0
        out = rows[h - 1 - i] if bottom_up else rows[i]
        for j in range(w):
            if run % 2 == 1 or count[j] > 0:
                out[j] = 1
            run += count[j]
    return len(edges), rows


def main():
    case = None
    for line in sys.stdin:
        f = line.split()
        if not f:
            continue
        if f[0] == "case":
            case = (f[1], int(f[2]), int(f[3]), int(f[4]), int(f[5]), f[6] == "1", [])
        elif f[0] == "poly":
            v = [np.float32(float(t)) for t in f[1:]]
            case[6].insert(0, list(zip(v[0::2], v[1::2])))
        elif f[0] == "ellipse":
            e = ellipse(*[float(t) for t in f[1:6]])
            if e:
                case[6].insert(0, e)
        elif f[0] == "end":
            name, w, h, xoff, yoff, bu, polys = case
            n, rows = mask(w, h, xoff, yoff, bu, polys)
            print(f"case {name} edges {n}")
            for r in rows:
                print("".join(map(str, r)))


main()
