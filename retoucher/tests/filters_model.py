#!/usr/bin/python3
"""The editor's neighbourhood filters as documented, for comparing with its kernels: the
interior from scipy.ndimage.correlate with the documented kernels, then the border rules
(3 x 3 filters: last column 0, first column from the second, first and last rows copied;
Roberts: first column and row copied; smoothing: the mean placed at k/2, the columns
after the computed ones 0, the rest replicated).

Usage: filters_model.py IN.pgm MAP OUTDIR CASE...
MAP is a file of 256 bytes, a band map; each CASE is KIND:PARAM:M, KIND directional (PARAM
degrees), enhance (weight), smoothing (k), roberts or sobel, M 1 to read through MAP and 0
for the stored values; its result is written to OUTDIR/KIND_PARAM_M.pgm."""
import re
import sys

import numpy as np
from scipy import ndimage

DIRECTIONAL = {
    0: [[1, 1, 1], [0, 0, 0], [-1, -1, -1]],
    45: [[0, 1, 1], [-1, 0, 1], [-1, -1, 0]],
    90: [[-1, 0, 1], [-1, 0, 1], [-1, 0, 1]],
    135: [[-1, -1, 0], [-1, 0, 1], [0, 1, 1]],
    180: [[-1, -1, -1], [0, 0, 0], [1, 1, 1]],
    225: [[0, -1, -1], [1, 0, -1], [1, 1, 0]],
    270: [[1, 0, -1], [1, 0, -1], [1, 0, -1]],
    315: [[1, 1, 0], [1, 0, -1], [0, -1, -1]],
}


def read_pgm(path):
    data = open(path, "rb").read()
    # One white-space byte ends the header; the pixels may begin with white-space values.
    m = re.match(rb"P5\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    w, h = int(m.group(1)), int(m.group(2))
    return np.frombuffer(data[m.end() : m.end() + w * h], dtype=np.uint8).reshape(h, w)


def corr(v, kernel):
    return ndimage.correlate(v, np.array(kernel, dtype=np.int64), mode="nearest")


def frame_3x3(inner):
    out = inner.copy()
    out[:, -1] = 0
    out[1:-1, 0] = out[1:-1, 1]
    out[0] = out[1]
    out[-1] = out[-2]
    return out


def filtered(kind, param, pixels, table):
    v = table[pixels.astype(np.int64)]
    if kind == "directional":
        out = frame_3x3(np.clip(corr(v, DIRECTIONAL[param]), 0, 255))
    elif kind == "enhance":
        s = corr(v, [[0, -1, 0], [-1, param, -1], [0, -1, 0]])
        d = 1 if param == 4 else param - 4
        out = frame_3x3(np.clip(np.sign(s) * (np.abs(s) // d), 0, 255))
    elif kind == "sobel":
        gx = corr(v, [[-1, 0, 1], [-2, 0, 2], [-1, 0, 1]])
        gy = corr(v, [[1, 2, 1], [0, 0, 0], [-1, -2, -1]])
        out = frame_3x3(np.minimum((np.maximum(np.abs(gx), np.abs(gy)) + 2) // 4, 255))
    elif kind == "roberts":
        # A 2 x 2 kernel's centre is its bottom-right element: the block ends at the output.
        a = corr(v, [[1, 0], [0, -1]])
        b = corr(v, [[0, 1], [-1, 0]])
        out = np.minimum(np.maximum(np.abs(a), np.abs(b)), 255)
        out[:, 0] = out[:, 1]
        out[0] = out[1]
    elif kind == "smoothing":
        k = param
        h, w = v.shape
        raw = pixels.astype(np.int64)
        # The k x k sums end k - 1 - k/2 past the output, as the window placed at k/2 does.
        sums = ndimage.correlate(raw, np.ones((k, k), dtype=np.int64), mode="constant")
        means = (sums + k * k // 2) // (k * k)
        out = np.zeros((h, w), dtype=np.int64)
        t, l = k // 2, k // 2
        rows, cols = h - k + 1, w - k + 1
        out[t : t + rows, l : l + cols] = means[t : t + rows, l : l + cols]
        out[t : t + rows, :l] = out[t : t + rows, l : l + 1]
        out[:t] = out[t]
        out[t + rows :] = out[t + rows - 1]
    else:
        sys.exit("unknown kind " + kind)
    return out


def main():
    pixels = read_pgm(sys.argv[1])
    table = np.frombuffer(open(sys.argv[2], "rb").read(), dtype=np.uint8).astype(np.int64)
    identity = np.arange(256, dtype=np.int64)
    for case in sys.argv[4:]:
        kind, param, mapped = case.split(":")
        out = filtered(kind, int(param), pixels, table if mapped == "1" else identity)
        h, w = out.shape
        name = "%s/%s_%s_%s.pgm" % (sys.argv[3], kind, param, mapped)
        open(name, "wb").write(b"P5\n%d %d\n255\n" % (w, h) + out.astype(np.uint8).tobytes())


if __name__ == "__main__":
    main()
