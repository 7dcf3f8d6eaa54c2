#!/usr/bin/python3
"""Weighted least-squares fits of the documented transformation models by numpy lstsq on
the square-rooted weights, for comparing with the editor's normal-equation fit.

Usage: geomfit_model.py CASES OUT
CASES holds per case a line "MODEL COUNT", then COUNT lines "r c R C wr wc". OUT gets per
case the fitted values, a line "R C" per point (model 8: the fitted values of its
linearised equations)."""
import sys

import numpy as np


def terms(r, c, degree):
    t = [1.0, r, c]
    for d in range(2, degree + 1):
        t += [r ** j * c ** (d - j) for j in range(1, d)]
        t += [r ** d, c ** d]
    return t


def design(model, pts):
    rows, rhs = [], []
    for r, c, R, C in pts:
        if 1 <= model <= 5:
            t = terms(r, c, model)
            z = [0.0] * len(t)
            rows += [t + z, z + t]
        elif model == 0:
            rows += [[1, r, c, 0], [0, c, -r, 1]]
        elif model == 15:
            rows += [[1, r, c, 0, 0], [0, 0, -r, 1, c]]
        elif model == 8:
            rows += [[-R * r, -R * c, 1, r, c, 0, 0, 0], [-C * r, -C * c, 0, 0, 0, 1, r, c]]
        rhs += [R, C]
    return np.array(rows, dtype=float), np.array(rhs, dtype=float)


def main():
    lines = open(sys.argv[1]).read().split("\n")
    out = []
    i = 0
    while i < len(lines) and lines[i].strip():
        model, count = map(int, lines[i].split())
        data = [list(map(float, l.split())) for l in lines[i + 1 : i + 1 + count]]
        i += 1 + count
        A, L = design(model, [d[:4] for d in data])
        w = np.sqrt(np.array([x for d in data for x in d[4:6]]))
        x, *_ = np.linalg.lstsq(A * w[:, None], L * w, rcond=None)
        fitted = A @ x
        for k in range(count):
            out.append("%.17g %.17g" % (fitted[2 * k], fitted[2 * k + 1]))
    open(sys.argv[2], "w").write("\n".join(out) + "\n")


main()
