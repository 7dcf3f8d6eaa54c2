#!/usr/bin/python3
"""The material preview of a material without images, computed with numpy from the
shading rules: the sphere's spans and depths, the default lighting (light -147, -147, 147),
the shading tables D, S, R, T and the 8.8 base colour, then the scaling of components
above 255. Writes OUT.ppm of n x n, n = 2 r + 1.
Usage: preview_model.py OUT.ppm RADIUS [name=value ...] with the editor's default
material unless a value is given (color=R,G,B specular_color=R,G,B diffuse= specular=
ambient= finish= reflect= transmit=)."""
import math
import sys

import numpy as np

f32 = lambda v: float(np.float32(v))


def main():
    out, r = sys.argv[1], int(sys.argv[2])
    m = dict(color=(0.5, 0.5, 0.5), specular_color=(0.5, 0.5, 0.5), diffuse=0.6,
             specular=0.4, ambient=0.1, finish=0.9, reflect=0.4, transmit=0.0)
    for a in sys.argv[3:]:
        k, v = a.split("=")
        m[k] = tuple(float(x) for x in v.split(",")) if "," in v else float(v)
    m = {k: (tuple(f32(x) for x in v) if isinstance(v, tuple) else f32(v)) for k, v in m.items()}
    n = 2 * r + 1
    L = np.array([-147, -147, 147])
    dy, dx = np.mgrid[-r:r + 1, -r:r + 1]
    d2 = dx * dx + dy * dy
    inside = d2 <= r * r
    z = np.floor(np.sqrt(np.maximum(r * r - d2, 0))).astype(np.int64)
    dot = dx * L[0] + dy * L[1] + z * L[2]
    # C's division truncates toward zero.
    c = np.maximum(0, np.trunc(dot / r).astype(np.int64))
    s = np.clip(np.trunc(z * c * 2 / r).astype(np.int64) - L[2], 0, 255)
    c = np.where(inside, c, 0)  # outside the sphere nothing is shaded
    s = np.where(inside, s, 0)
    i = np.arange(256)
    e = max(1, math.floor(m["finish"] * 15.5))
    D = np.floor(i * m["diffuse"] + math.floor(m["ambient"] * 256)).astype(np.int64)
    S = np.floor((i / 255.0) ** e * m["specular"] * 255).astype(np.int64)
    img = np.zeros((n, n, 3), dtype=np.int64)
    for k in range(3):
        base = math.floor(m["color"][k] * 256 * (1 - 0.0))
        spec = math.floor(m["specular_color"][k] * 256)
        v = (base * D[c]) >> 8
        if m["specular"] != 0:
            v = v + ((spec * S[s]) >> 8)
        img[:, :, k] = v
    largest = img.max(axis=2, keepdims=True)
    scaled = np.where(largest > 255, img * 255 // np.maximum(largest, 1), img)
    scaled[~inside] = 0
    with open(out, "wb") as fo:
        fo.write(b"P6\n%d %d\n255\n" % (n, n))
        fo.write(scaled.astype(np.uint8).tobytes())


if __name__ == "__main__":
    main()
