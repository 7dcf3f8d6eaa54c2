#!/usr/bin/env python3
"""Writes commdlg_<dialog>.ppm: the pictures of the common dialogs' layouts, read
from platform/win/commdlg.rc alone. Each dialog is drawn frameless at the screen's corner,
the screen as large as its client area, in "MS Sans Serif" 8 (base units 7 by 13), on the
button face colour; every control but a group box covers x = MulDiv(x, 7, 4),
y = MulDiv(y, 13, 8), width MulDiv(cx, 7, 4), height MulDiv(cy, 13, 8) in the pure colour
of its kind: push buttons and check boxes red, texts green, edits blue, combo boxes
yellow, owner-drawn buttons magenta, list boxes cyan. All of these are static colours of an 8-bit screen,
so the one picture serves the tests at 8 and at 24 bits."""
import os
import re
import shlex

BX, BY = 7, 13
FACE = (192, 192, 192)
COLOURS = {"button": (255, 0, 0), "static": (0, 255, 0), "edit": (0, 0, 255),
           "combo": (255, 255, 0), "swatch": (255, 0, 255), "list": (0, 255, 255)}
KINDS = {"PUSH": "button", "CHECK": "button", "LTEXT": "static", "CTEXT": "static",
         "RTEXT": "static", "EDIT": "edit", "COMBOBOX": "combo", "LISTBOX": "list"}
HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "commdlg.rc")


def muldiv(a, b, c):
    """a * b / c rounded to the nearest, halves away from zero."""
    n = a * b
    q, r = divmod(abs(n), c)
    if 2 * r >= c:
        q += 1
    return q if n >= 0 else -q


def dialogs():
    """(name, width, height, [(kind, x, y, cx, cy)]) per DIALOG of the script."""
    found = []
    current = None
    with open(SCRIPT, encoding="utf-8") as f:
        for line in f:
            line = line.split("//")[0].strip()
            if not line:
                continue
            words = shlex.split(line.replace(",", " "))
            if words[0] == "DIALOG":
                w, h = (int(v) for v in words[3].split("x"))
                current = (words[1], w, h, [])
            elif words[0] == "END":
                found.append(current)
                current = None
            elif current and words[0] in KINDS:
                x, y, cx, cy = (int(v) for v in words[3:7])
                kind = KINDS[words[0]]
                if kind == "button" and "ownerdraw" in words[7:]:
                    kind = "swatch"
                current[3].append((kind, x, y, cx, cy))
    return found


def write(name, width, height, controls):
    pw, ph = muldiv(width, BX, 4), muldiv(height, BY, 8)
    pixels = [[FACE] * pw for _ in range(ph)]
    for kind, x, y, cx, cy in controls:
        left, top = muldiv(x, BX, 4), muldiv(y, BY, 8)
        right, bottom = left + muldiv(cx, BX, 4), top + muldiv(cy, BY, 8)
        for row in range(max(top, 0), min(bottom, ph)):
            for col in range(max(left, 0), min(right, pw)):
                pixels[row][col] = COLOURS[kind]
    body = b"P6\n%d %d\n255\n" % (pw, ph) + bytes(v for row in pixels for p in row for v in p)
    with open(os.path.join(HERE, "commdlg_%s.ppm" % name.lower()), "wb") as f:
        f.write(body)


def main():
    for name, width, height, controls in dialogs():
        write(name, width, height, controls)


if __name__ == "__main__":
    main()
