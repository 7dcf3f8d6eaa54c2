#!/usr/bin/python3
"""Golden picture window of the editor's display rules, and its comparison with a screen dump.

Usage: display_golden.py SOURCE.ppm DUMP.ppm WIDTH HEIGHT GAMMA GOLDEN.ppm [LEVELS]

The window of WIDTH x HEIGHT shows SOURCE fitted (zoom the smaller of the two size ratios),
its data offset at the image centre (half the size, truncated), through the display gamma.
The image's top-left corner lies at s = (0 - o) * zoom + c on each axis (c = (size - 1) // 2,
o the data offset), nudged by 0.001; the first screen column is floor(s), the first row
ceil(s); from there the source position steps in 16.16 fixed point: it starts at
trunc((first - s) / zoom * 65536), grows by trunc(65536 / zoom) per pixel, and the first
pixels with a negative position are skipped; a pixel shows the image pixel at position >> 16.
Each channel v becomes int(255 * (v / 255) ** (1 / GAMMA) + 0.5) on a true-colour screen;
with LEVELS (a colour-table screen, its colour cube of LEVELS levels a component) it is
ordered-dithered to a cube level instead: t = (v / 255) ** (1 / GAMMA),
g = int((LEVELS - 1) * 16 * t + 0.5), level 0 for g = 0, else (g - 1) >> 4, plus one where
(g - 1) & 15 is at least the threshold of the 4x4 matrix at the window pixel (row y % 4,
column x % 4 of 0 8 2 10 / 12 4 14 6 / 3 11 1 9 / 15 7 13 5), shown as
255 * level // (LEVELS - 1). Pixels outside the image are black.
The golden is written to GOLDEN.ppm; the window is looked for in the dump (its drawing area
lies somewhere near the screen's top left) and the script prints the pixels that differ
in the part of it the screen shows above the message strip (the screen's last 40 rows), or
"not found".
"""
import math
import sys

import numpy as np

STRIP_ROWS = 40  # the message strip over the bottom of the screen


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(maxsplit=4)
    w, h = int(parts[1]), int(parts[2])
    pixels = np.frombuffer(parts[4][: w * h * 3], dtype=np.uint8)
    return pixels.reshape(h, w, 3)


def main():
    src, dump, width, height, gamma, golden_path = sys.argv[1:7]
    levels = int(sys.argv[7]) if len(sys.argv) > 7 else 0
    width, height, gamma = int(width), int(height), float(gamma)
    image = read_ppm(src)
    ih, iw = image.shape[:2]
    zoom = min(width / iw, height / ih)
    ox, oy = iw >> 1, ih >> 1
    cx, cy = (width - 1) // 2, (height - 1) // 2
    def positions(size, offset, centre, extent, first_of):
        w_prime = 1.0 / zoom
        corner = (-offset + centre * w_prime) / w_prime + 0.001
        first = first_of(corner)
        step = 1.0 / zoom
        fixed = int(step * 65536)
        start = int((first - corner) * step * 65536)
        out = np.full(size, -1, dtype=np.int64)
        while start < 0:
            start += fixed
            first += 1
        for i in range(max(first, 0), size):
            out[i] = (start + (i - first) * fixed) >> 16
        out[out >= extent] = -1
        return out

    xs = positions(width, ox, cx, iw, math.floor)
    ys = positions(height, oy, cy, ih, math.ceil)
    sub = image[np.clip(ys, 0, ih - 1)][:, np.clip(xs, 0, iw - 1)].astype(np.int64)
    mask = (ys >= 0)[:, None] & (xs >= 0)[None, :]
    golden = np.zeros((height, width, 3), dtype=np.uint8)
    if levels:
        t = (np.arange(256) / 255.0) ** (1 / gamma)
        g = ((levels - 1) * 16 * t + 0.5).astype(np.int64)
        threshold = np.array([[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]])
        tmat = threshold[np.arange(height)[:, None] % 4, np.arange(width)[None, :] % 4]
        gv = g[sub]
        level = np.where(gv == 0, 0, np.where(((gv - 1) & 15) >= tmat[:, :, None], ((gv - 1) >> 4) + 1, (gv - 1) >> 4))
        shown = (255 * level // (levels - 1)).astype(np.uint8)
    else:
        table = np.array([int(255 * (v / 255) ** (1 / gamma) + 0.5) for v in range(256)], dtype=np.uint8)
        shown = table[sub]
    golden[mask] = shown[mask]
    with open(golden_path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height))
        f.write(golden.tobytes())
    screen = read_ppm(dump)
    sh, sw = screen.shape[:2]
    probe = golden[height // 2 : height // 2 + 32, width // 2 : width // 2 + 32]
    for y0 in range(0, min(120, sh - height + 1)):
        for x0 in range(0, min(40, sw - width + 1)):
            at = screen[y0 + height // 2 : y0 + height // 2 + 32, x0 + width // 2 : x0 + width // 2 + 32]
            if np.array_equal(at, probe):
                rows = min(height, sh - STRIP_ROWS - y0)
                area = screen[y0 : y0 + rows, x0 : x0 + width]
                print(int(np.count_nonzero(np.any(area != golden[:rows], axis=2))))
                return
    print("not found")


if __name__ == "__main__":
    main()
