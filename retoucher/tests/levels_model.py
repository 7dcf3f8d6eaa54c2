#!/usr/bin/python3
"""Models of the contrast tools' level tables, written from their documented formulas.

    levels_model.py IMAGE.pgm|IMAGE.ppm OP [ARG ...]
prints the maps ("map r" and its 256 entries, then g and b) that OP leaves on the
image's bands, each starting from the identity map: stretch_percent Q [LOW HIGH],
stretch_full, equalize P (the whole range at power P), scale F PIVOT, shift S.

Without arguments it prints the input histogram and map, then for each case its name, the map and the mapped
histogram it should leave:
    hist N0 ... N255
    map M0 ... M255
    case NAME
    map ...
    hist ...
levels_test.cpp runs the editor's operations on the same inputs and compares."""
import math
import sys

import numpy as np


def base_histogram():
    # A lopsided hump over levels 30..200 with empty levels between, and a lone spike.
    levels = np.arange(256)
    h = np.where((levels >= 30) & (levels <= 200), (1000 * np.exp(-((levels - 90) / 40.0) ** 2)).astype(np.int64), 0)
    h[levels % 7 == 3] = 0
    h[220] = 37
    return h.astype(np.int64)


def stretch(h, m, a, b, c, d):
    n = np.zeros(256, dtype=np.int64)
    g = np.zeros(256, dtype=np.int64)
    for L in range(0, a):
        n[L] = c
        g[c] += h[L]
    for L in range(b + 1, 256):
        n[L] = d
        g[d] += h[L]
    if a <= b:
        step = (d - c) / (b - a) if b > a else 0.0
        v = float(c)
        for L in range(a, b + 1):
            n[L] = math.floor(v + 0.5)
            g[n[L]] += h[L]
            v += step
    return n[m], g


def equalize(h, m, p, a, b, c, d):
    copy = h.copy()
    h = h.astype(np.float64).copy()
    g = np.zeros(256, dtype=np.int64)
    if m[255] > m[0]:
        inc = True
        if m[1] == m[0] and a <= m[0]:
            a = m[0] + 1
        if m[254] == m[255] and b >= m[255]:
            b = m[255] - 1
    else:
        inc = False
        if m[254] == m[255] and a <= m[255]:
            a = m[255] + 1
        if m[1] == m[0] and b >= m[0]:
            b = m[0] - 1
    big = max(h[a:b + 1]) if b >= a else 0
    for L in range(a, b + 1):
        if p == 1 or h[L] == 0:
            continue
        if p > 0:
            h[L] = math.ceil(h[L] ** p - 0.5)
        else:
            h[L] = math.ceil(h[L] ** p * big - 0.5)
    S = sum(h[a:b + 1])
    scale = S / (d - c)
    T = 0.0
    m = m.copy()
    for v in range(256):
        L = m[v]
        if L < a:
            new = c
        elif L > b:
            new = d
        else:
            T += h[L]
            h[L] = 0
            new = c + math.floor((T if inc else S - T) / scale + 0.5)
        m[v] = new
        g[new] += copy[L]
        copy[L] = 0
    return m, g


def move(h, m, new_of_level):
    copy = h.copy()
    g = np.zeros(256, dtype=np.int64)
    m = m.copy()
    for v in range(256):
        L = m[v]
        new = new_of_level(L)
        m[v] = new
        g[new] += copy[L]
        copy[L] = 0
    return m, g


def scale(h, m, f, a):
    return move(h, m, lambda L: min(255, max(0, math.ceil((L - a) * f - 0.5) + a)))


def shift(h, m, s):
    return move(h, m, lambda L: min(255, max(0, L + s)))


def curve(h, m, k):
    inverted = k < 0
    k = abs(k)
    e = 1 / (k + 1)
    c = np.array([math.floor(255 * (i * 0.00392156862745098) ** e + 0.5) for i in range(256)])
    if inverted:
        c = 255 - c[::-1]
    g = np.zeros(256, dtype=np.int64)
    for L in range(256):
        g[c[L]] += h[L]
    return c[m], g


def percent_range(h, q):
    t = q * 0.01 * h.sum() if q >= 0.001 else 1
    run = np.cumsum(h)
    low = next((i for i in range(256) if run[i] >= t), 256)
    back = np.cumsum(h[::-1])[::-1]
    high = next((j for j in range(255, -1, -1) if back[j] >= t), -1)
    return low, high


def occupied(h):
    nz = np.nonzero(h)[0]
    return (nz[0], nz[-1]) if len(nz) else (256, -1)


def piecewise(h, m, segments, power=None):
    # Each segment: the band's mapped histogram and a copy of the map the pass began with are
    # run through the operation; the segment's pixel values take the copy's entries; the
    # mapped histogram is then counted afresh through the new map from the unmapped one.
    raw = h.copy()  # the band's histogram (identity map at the start)
    source = m.copy()
    m = m.copy()
    mapped = h.copy()
    for a, b, c, d in segments:
        w = source.copy()
        if power is None:
            w, _ = stretch(mapped, w, a, b, c, d)
        else:
            w, _ = equalize(mapped, w, power, a, b, c, d)
        m[a:b + 1] = w[a:b + 1]
        mapped = np.bincount(m, weights=raw, minlength=256).astype(np.int64)
    return m, mapped


def main():
    h = base_histogram()
    ident = np.arange(256, dtype=np.int64)
    clipped = np.maximum(0, ident - 40) * 255 // 215  # many pixel values clipped to 0
    clipped = np.minimum(clipped, 255)
    clipped_hist = np.bincount(clipped, weights=h, minlength=256).astype(np.int64)
    print("hist", *h)
    print("map", *ident)
    print("clipped", *clipped)
    cases = []
    lo, hi = percent_range(h, 1.0)
    cases.append(("stretch_1percent", stretch(h, ident, lo, hi, 0, 255)))
    lo, hi = percent_range(h, 2.0)
    cases.append(("stretch_2percent", stretch(h, ident, lo, hi, 0, 255)))
    lo, hi = percent_range(h, 2.0)
    cases.append(("stretch_2percent_clip_out", stretch(h, ident, lo, hi, 30, 220)))
    lo, hi = occupied(h)
    cases.append(("stretch_full", stretch(h, ident, lo, hi, 0, 255)))
    cases.append(("stretch_clip_in_out", stretch(h, ident, 40, 180, 20, 230)))
    cases.append(("stretch_equal_ends", stretch(h, ident, 100, 100, 10, 200)))
    for p in (0.0, 0.5, 1.0):
        cases.append(("equalize_%g" % p, equalize(h, ident, p, 0, 255, 0, 255)))
    cases.append(("equalize_clip_in_out", equalize(h, ident, 0.5, 50, 150, 10, 240)))
    cases.append(("equalize_clipped_map", equalize(clipped_hist, clipped, 1.0, 0, 255, 0, 255)))
    cases.append(("curve_0.7", curve(h, ident, 0.7)))
    cases.append(("curve_-0.7", curve(h, ident, -0.7)))
    cases.append(("scale_2_about_128", scale(h, ident, 2.0, 128)))
    cases.append(("scale_0.5_about_0", scale(h, ident, 0.5, 0)))
    cases.append(("shift_300", shift(h, ident, 300)))
    cases.append(("shift_-300", shift(h, ident, -300)))
    cases.append(("shift_17", shift(h, ident, 17)))
    cases.append(("piecewise_stretch", piecewise(h, ident, [(30, 100, 0, 180), (101, 220, 181, 255)])))
    cases.append(("piecewise_equalize", piecewise(h, ident, [(30, 100, 0, 180), (101, 220, 181, 255)], 0.5)))
    for name, (m, g) in cases:
        print("case", name)
        print("map", *m)
        print("hist", *g)


def read_netpbm(path):
    data = open(path, "rb").read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    pos += 1
    w, h = int(fields[1]), int(fields[2])
    planes = 3 if fields[0] == b"P6" else 1
    pixels = np.frombuffer(data[pos:pos + w * h * planes], dtype=np.uint8).reshape(h, w, planes)
    return [pixels[:, :, k].ravel() for k in range(planes)]


def image_main(args):
    bands = read_netpbm(args[0])
    op = args[1]
    ident = np.arange(256, dtype=np.int64)
    for name, band in zip("rgb", bands):
        h = np.bincount(band, minlength=256).astype(np.int64)
        if op == "stretch_percent":
            lo, hi = percent_range(h, float(args[2]))
            out = (int(args[3]), int(args[4])) if len(args) > 4 else (0, 255)
            m, _ = stretch(h, ident, lo, hi, *out)
        elif op == "stretch_full":
            lo, hi = occupied(h)
            m, _ = stretch(h, ident, lo, hi, 0, 255)
        elif op == "equalize":
            m, _ = equalize(h, ident, float(args[2]), 0, 255, 0, 255)
        elif op == "scale":
            m, _ = scale(h, ident, float(args[2]), int(args[3]))
        elif op == "shift":
            m, _ = shift(h, ident, int(args[2]))
        else:
            raise SystemExit("unknown operation " + op)
        print("map", name, *m)


if len(sys.argv) > 1:
    image_main(sys.argv[1:])
else:
    main()
