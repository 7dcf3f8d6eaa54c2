#!/usr/bin/python3
"""The rotation as documented, for comparing with the editor's: a step-by-step model of the
warp of a rotated image (the affine model and its inverse by unpivoted Gauss-Jordan
elimination, the corner stepping, nearest-neighbour, 1/4096 bilinear and 2048-scaled
cubic sampling), and OpenCV's warpAffine on the same output grid.

Usage: warp_model.py plasma OUT.pgm W H
       warp_model.py check SRC.pgm CASE...   (CASE = DEGREES:METHOD:A:GOT.pgm; prints per
       case "CASE model N opencv M": pixels that differ from the model, and pixels more than
       1 away from OpenCV where the source position lies 2 pixels inside the source)
       warp_model.py merge SRC.pgm GOT.pgm METHOD A R0 R1 C0 C1 BACKGROUND A0 ... A5
       (prints the pixels of GOT that differ from BACKGROUND with rows R0..R1 and columns
       C0..C1 replaced by the source sampled at the centre of the pixel index the affine model gives
       each pixel index)"""
import math
import sys

import numpy as np

sys.dont_write_bytecode = True  # nothing cached beside the sources
from filters_model import read_pgm  # noqa: E402


def write_pgm(path, a):
    h, w = a.shape
    open(path, "wb").write(b"P5\n%d %d\n255\n" % (w, h) + a.astype(np.uint8).tobytes())


def plasma(w, h):
    from scipy import ndimage

    y, x = np.mgrid[0:h, 0:w].astype(float)
    v = 128 + 60 * np.sin(x / 5.0) * np.cos(y / 7.0) + 50 * np.sin((x + 2 * y) / 11.0)
    return np.clip(ndimage.gaussian_filter(v, 1.0), 0, 255).round()


def fastinv(m):
    n = len(m)
    for k in range(n):
        p = m[k][k]
        m[k][k] = 1.0
        q = 1.0 / p
        m[k] = [e * q for e in m[k]]
        for i in range(n):
            if i != k:
                f = m[i][k]
                m[i][k] = 0.0
                m[i] = [m[i][j] - f * m[k][j] for j in range(n)]
    return m


def ev(a, r, c):
    return a[0] + a[1] * r + a[2] * c, a[3] + a[4] * r + a[5] * c


def cubic_tables(a):
    k1 = lambda x: (a + 2) * x * x * x - (a + 3) * x * x + 1
    k2 = lambda x: a * x * x * x - 5 * a * x * x + 8 * a * x - 4 * a
    t = [[], [], [], []]
    s = 0.0
    for i in range(101):
        t[0].append(int(k2(1 + s) * 2048.0))
        t[1].append(int(k1(s) * 2048.0))
        t[2].append(int(k1(1 - s) * 2048.0))
        t[3].append(int(k2(2 - s) * 2048.0))
        s += 0.01
    return t


def sample(src, y, x, method, T):
    rows, cols = src.shape
    if method == 1:
        return int(src[int(y), int(x)]) if (y >= 0 and x >= 0 and y < rows and x < cols) else 0
    y -= 0.5
    x -= 0.5
    if not (y >= 0 and x >= 0 and y < rows and x < cols):
        return 0
    r, c = int(y), int(x)
    if method == 2:
        c1 = c + 1 if c + 1 < cols else c
        r1 = r + 1 if r + 1 < rows else r
        p00, p01, p10, p11 = int(src[r, c]), int(src[r, c1]), int(src[r1, c]), int(src[r1, c1])
        fr = int(y * 4096.0) - r * 4096
        fc = int(x * 4096.0) - c * 4096
        v = (p00 * (4096 - fc) + p01 * fc) * (4096 - fr) + (p10 * (4096 - fc) + p11 * fc) * fr
        return (v & 0xFFFFFFFF) >> 24
    i, j = int((x - c) * 100), int((y - r) * 100)
    rs = [r if r == 0 else r - 1, r, r if r == rows - 1 else r + 1,
          r if r == rows - 1 else (r + 1 if r == rows - 2 else r + 2)]
    cs = [c if c == 0 else c - 1, c, c if c == cols - 1 else c + 1,
          c if c == cols - 1 else (c + 1 if c == cols - 2 else c + 2)]
    S = [sum(T[k][i] * int(src[row, cs[k]]) for k in range(4)) for row in rs]
    v = sum(T[k][j] * S[k] for k in range(4)) >> 22
    return min(max(v, 0), 255)


def rotate(src, degrees, method, a):
    th = degrees * 0.0174532925199433
    cx, sx = math.cos(th), math.sin(th)
    if abs(cx) < 1e-9:
        cx = 1e-9
    f = [0.0, 1.0 * (cx * 1.0 - sx * 0.0), -1.0 * sx * 1.0, 0.0, 1.0 * (cx * 0.0 + sx * 1.0), 1.0 * cx * 1.0]
    m = fastinv([[1.0, 0.0, 0.0], [f[0], f[1], f[2]], [f[3], f[4], f[5]]])
    inv = m[1] + m[2]
    Y, X = src.shape
    corners = [ev(f, 0.5, 0.5), ev(f, 0.5, X - 0.5), ev(f, Y - 0.5, 0.5), ev(f, Y - 0.5, X - 0.5)]
    rmin, rmax = min(p[0] for p in corners), max(p[0] for p in corners)
    cmin, cmax = min(p[1] for p in corners), max(p[1] for p in corners)
    rows, cols = int(abs(rmax - rmin) / 1.0 + 1), int(abs(cmax - cmin) / 1.0 + 1)
    R = [ev(inv, rmin, cmin), ev(inv, rmin, cmax), ev(inv, rmax, cmin), ev(inv, rmax, cmax)]
    steps = float(rows - 1) if rows > 1 else 1.0
    lr, lc, rr, rc = R[0][0], R[0][1], R[1][0], R[1][1]
    dlr, dlc = (R[2][0] - R[0][0]) / steps, (R[2][1] - R[0][1]) / steps
    drr, drc = (R[3][0] - R[1][0]) / steps, (R[3][1] - R[1][1]) / steps
    T = cubic_tables(a) if method == 3 else None
    out = np.zeros((rows, cols), dtype=np.int64)
    n = cols
    for i in range(rows):
        dy = (rr - lr) / (n - 1) if n > 1 else 0.0
        dx = (rc - lc) / (n - 1) if n > 1 else 0.0
        if method == 1:
            y, x = lr, lc
            for k in range(n):
                if y > -1.0 and x > -1.0 and y < Y and x < X:
                    out[i, k] = src[int(y), int(x)]
                y += dy
                x += dx
        else:
            for k in range(n):
                out[i, k] = sample(src, lr + k * dy, lc + k * dx, method, T)
        lr, lc, rr, rc = lr + dlr, lc + dlc, rr + drr, rc + drc
    # OpenCV's inverse map from output (x, y) to source pixel-centre coordinates.
    sr = (rmax - rmin) / (rows - 1) if rows > 1 else 1.0
    sc = (cmax - cmin) / (cols - 1) if cols > 1 else 1.0
    M = np.array([[inv[5] * sc, inv[4] * sr, inv[3] + inv[4] * rmin + inv[5] * cmin - 0.5],
                  [inv[2] * sc, inv[1] * sr, inv[0] + inv[1] * rmin + inv[2] * cmin - 0.5]])
    return out, M


def merge(args):
    src = read_pgm(args[0])
    got = read_pgm(args[1]).astype(np.int64)
    method, a = int(args[2]), float(args[3])
    r0, r1, c0, c1, background = map(int, args[4:9])
    k = [float(x) for x in args[9:15]]
    T = cubic_tables(a) if method == 3 else None
    want = np.full(got.shape, background, dtype=np.int64)
    for r in range(r0, r1 + 1):
        for c in range(c0, c1 + 1):
            # Pixel indices map to pixel indices: sampled at the index's centre.
            y, x = k[0] + k[1] * r + k[2] * c, k[3] + k[4] * r + k[5] * c
            want[r, c] = sample(src, y + 0.5, x + 0.5, method, T)
    print(int((want != got).sum()))


def main():
    if sys.argv[1] == "merge":
        merge(sys.argv[2:])
        return
    if sys.argv[1] == "plasma":
        write_pgm(sys.argv[2], plasma(int(sys.argv[3]), int(sys.argv[4])))
        return
    import cv2

    src = read_pgm(sys.argv[2])
    Y, X = src.shape
    for case in sys.argv[3:]:
        degrees, method, a, got_path = case.split(":")
        method = int(method)
        want, M = rotate(src, float(degrees), method, float(a))
        got = read_pgm(got_path).astype(np.int64)
        model = -1 if got.shape != want.shape else int((got != want).sum())
        flags = {1: cv2.INTER_NEAREST, 2: cv2.INTER_LINEAR, 3: cv2.INTER_CUBIC}[method] | cv2.WARP_INVERSE_MAP
        cv = cv2.warpAffine(src, M, (want.shape[1], want.shape[0]), flags=flags,
                            borderMode=cv2.BORDER_CONSTANT, borderValue=0).astype(np.int64)
        yy, xx = np.mgrid[0 : want.shape[0], 0 : want.shape[1]]
        sx = M[0, 0] * xx + M[0, 1] * yy + M[0, 2]
        sy = M[1, 0] * xx + M[1, 1] * yy + M[1, 2]
        inner = (sx >= 2) & (sy >= 2) & (sx <= X - 3) & (sy <= Y - 3)
        far = -1 if got.shape != cv.shape else int(((np.abs(got - cv) > 1) & inner).sum())
        print("%s model %d opencv %d inner %d" % (case, model, far, int(inner.sum())))


main()
