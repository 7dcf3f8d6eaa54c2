#!/usr/bin/python3
"""Models of what the colour-table library and the window layer's RGB pixel blocks show,
written from their documented tables (gamma, ordered-dither matrices, the colour cube, the
16 device colours and their tetrahedra), independent of the code under test.

Usage: rgb_models.py MODE IN.ppm OUT.ppm    MODE: 4, 8, 15, 24 or block15
Writes the image the screen should hold after showing IN.ppm in that mode."""
import sys

import numpy as np

GAMMA, GAMMA4 = 2.05, 2.37
# Ranks of the 4 x 4 ordered dither, by (y & 3, x & 3), and the 8-level matrix.
BAYER = np.array([[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]])
MATRIX8 = np.array([[0, 4, 1, 5], [6, 2, 7, 3], [1, 5, 0, 4], [7, 3, 6, 2]])
# The 16 device colours of the 4-bit screen, numbered 0-15.
VGA = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
       (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
       (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
TENTHS = {0: 0, 128: 2, 192: 5, 255: 10}
TETRA = [(0, 1, 2, 6), (0, 1, 5, 6), (0, 4, 5, 6), (1, 2, 6, 3), (1, 5, 6, 3), (5, 6, 3, 8),
         (1, 5, 3, 11), (1, 5, 13, 11), (1, 9, 13, 11), (5, 3, 8, 7), (5, 3, 7, 11),
         (5, 13, 7, 11), (13, 7, 11, 15), (4, 5, 6, 14), (4, 5, 13, 14), (4, 12, 13, 14),
         (5, 6, 8, 7), (5, 6, 14, 7), (5, 13, 14, 7), (13, 14, 7, 15), (2, 6, 3, 14),
         (2, 3, 14, 11), (2, 10, 14, 11), (6, 3, 8, 7), (6, 3, 14, 7), (3, 14, 7, 11),
         (14, 7, 11, 15)]


def read_ppm(path):
    data = open(path, 'rb').read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    w, h = int(fields[1]), int(fields[2])
    return np.frombuffer(data[pos + 1:pos + 1 + w * h * 3], np.uint8).reshape(h, w, 3).copy()


def write_ppm(path, image):
    h, w, _ = image.shape
    with open(path, 'wb') as f:
        f.write(b'P6\n%d %d\n255\n' % (w, h))
        f.write(image.astype(np.uint8).tobytes())


def positions(h, w):
    y, x = np.mgrid[0:h, 0:w]
    return y & 3, x & 3


def mode8(image):
    v = np.arange(256)
    g = np.trunc(np.power(v / 255.0, 1.0 / GAMMA) * 80 + 0.5).astype(int)
    rows = np.array([np.where(g == 0, 0, ((g - 1) >> 4) + (((g - 1) & 15) >= t)) for t in range(16)])
    yy, xx = positions(*image.shape[:2])
    rank = BAYER[yy, xx]
    return np.stack([rows[rank, image[..., c]] * 51 for c in range(3)], -1)


def dither5(c, t):
    """A component dithered to a multiple of 8 at matrix entry t."""
    out = (c - 1) & 0xF8
    out = out + np.where((c < 249) & (((c - 1) & 7) >= t), 8, 0)
    return np.where(c == 0, 0, out)


def mode15(image):
    v = np.arange(256)
    g = np.trunc(np.power(v / 255.0, 1.0 / GAMMA) * 255 + 0.5).astype(int)
    yy, xx = positions(*image.shape[:2])
    t = MATRIX8[yy, xx]
    return np.stack([dither5(g[image[..., c]], t) for c in range(3)], -1)


def mode24(image):
    v = np.arange(256)
    g = np.trunc(np.power(v / 255.0, 1.0 / GAMMA) * 255 + 0.5).astype(int)
    return g[image]


def block15(image):
    yy, xx = positions(*image.shape[:2])
    t = MATRIX8[yy, xx]
    return np.stack([dither5(image[..., c].astype(int), t) for c in range(3)], -1)


def brightness(colour):
    r, g, b = (c * 257 for c in VGA[colour])
    return 3 * r + 6 * g + b


def combinations():
    for k in range(17):
        for i in range(17 - k):
            for j in range(17 - k - i):
                yield k, i, j, 16 - k - i - j


def init_vmap():
    tetra = [sorted(t, key=brightness) for t in TETRA]  # a stable sort: ties keep their order
    vmap = [-1] * 32768
    for n, weights in enumerate(combinations()):
        for t, vertices in enumerate(tetra):
            idx = []
            for c in range(3):
                s = sum(w * TENTHS[VGA[v][c]] for w, v in zip(weights, vertices))
                idx.append((s * 31 + 80) // 160)
            vmap[idx[0] * 1024 + idx[1] * 32 + idx[2]] = t * 1024 + n
    holes = 1
    while holes:
        holes = 0
        for r in range(31, -1, -1):
            for g in range(31, -1, -1):
                for b in range(31, -1, -1):
                    k = r * 1024 + g * 32 + b
                    if vmap[k] >= 0:
                        continue
                    e = vmap[k]
                    if r >= g and r >= b and r > 0:
                        e = vmap[k - 1024]
                    elif g >= b and g > 0:
                        e = vmap[k - 32]
                    elif b > 0:
                        e = vmap[k - 1]
                    if r > 0 and e <= 0:
                        e = vmap[k - 1024]
                    if g > 0 and e <= 0:
                        e = vmap[k - 32]
                    if b > 0 and e <= 0:
                        e = vmap[k - 1]
                    vmap[k] = e
                    if e < 0:
                        holes += 1
    return tetra, vmap


def masks():
    """Per weight combination, the position masks: rank k..k+i-1 first only, k+i..k+i+j-1
    second only, from k+i+j both."""
    out = []
    for k, i, j, _ in combinations():
        first = second = 0
        for p in range(16):
            rank = BAYER[p // 4][p % 4]
            if k <= rank < k + i:
                first |= 1 << p
            elif k + i <= rank < k + i + j:
                second |= 1 << p
            elif rank >= k + i + j:
                first |= 1 << p
                second |= 1 << p
        out.append((first, second))
    return out


def mode4(image):
    tetra, vmap = init_vmap()
    m = masks()
    h, w, _ = image.shape
    out = np.zeros_like(image)
    vga = np.array(VGA)
    for y in range(h):
        for x in range(w):
            r, g, b = (int(c) >> 3 for c in image[y, x])
            e = vmap[r * 1024 + g * 32 + b]
            first, second = m[e & 1023]
            bit = 1 << ((y & 3) * 4 + (x & 3))
            code = (1 if first & bit else 0) + (2 if second & bit else 0)
            out[y, x] = vga[tetra[e >> 10][code]]
    return out


MODELS = {'4': mode4, '8': mode8, '15': mode15, '24': mode24, 'block15': block15}

if __name__ == '__main__':
    if len(sys.argv) != 4 or sys.argv[1] not in MODELS:
        sys.exit(__doc__)
    write_ppm(sys.argv[3], MODELS[sys.argv[1]](read_ppm(sys.argv[2]).astype(int)))
