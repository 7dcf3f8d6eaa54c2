#!/usr/bin/env python3
# Writes the light editor's panel as it opens on a new light (docs/scout.md, "Light
# editor panel", and the widgets' look under "Panel widgets"): 460 x 410 pixels at scale 1,
# the colour-index panel colours 0, 7, 5, 2, 0, 4, 7, 6, the bevel width 3, no fonts (no
# text is drawn), the items of the layout drawn in the main list's order with the child
# list of each item's state after it. A spot with fast fall-off and shadow, switched on,
# icon display "brief"; cone 120, spread from exponent 10, intensity 0.5. The colour
# wheel and the beam diagram (each with a golden of its own) are left out: 255 there.
# Grey levels are colour indices times 20.
# Usage: light_panel.py OUT.pgm
import math, os, sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "panel", "tests"))
from panel_draw import Canvas

W, H = 460, 410
BLACK = 0
MASKED = 255
cv = Canvas(W, H, 250, (0, 7, 5, 2, 0, 4, 7, 6), 3)


def button(r, on=False):
    cv.button(*r, on)


def switch(r, on):
    cv.switch(*r, on)


def label(r):
    cv.label(*r)


def field(r):
    cv.field(*r)


def slider(r, lo, hi, value):  # no ticks: the editor's sliders have no step
    cv.slider(*r, lo, hi, 0, value, BLACK)


def spread_from_exponent(n, x=0.02):
    def power(c, n):
        result, base, e = 1.0, c, n & 0xFFFF
        while e:
            if e & 1:
                result *= base
            base *= base
            e >>= 1
        return result
    a = 0.17453292519943295
    while a < 1.5707963267948966 and not power(math.cos(a), n) < x:
        a += 0.017453292519943295
    return min(a, 1.5707963267948966) * 114.59155902616465


# The layout (x1, y1, x2, y2).
R = dict(
    background=(0, 0, 459, 409), title=(10, 10, 362, 38), cancel=(363, 10, 391, 38),
    place=(392, 10, 420, 38), accept=(421, 10, 449, 38), name_label=(10, 50, 59, 71),
    name=(60, 50, 340, 71), delete=(10, 80, 80, 101), copy=(90, 80, 160, 101),
    select=(180, 80, 250, 101), onoff=(270, 80, 340, 101), shadow_on=(350, 50, 449, 69),
    shadow_off=(350, 70, 449, 89), ambient=(350, 90, 449, 109), spot=(350, 121, 449, 140),
    point=(350, 141, 449, 160), directional=(350, 161, 449, 180), ms_spot=(350, 181, 449, 200),
    cone_label=(10, 114, 79, 135), cone_value=(80, 114, 130, 135),
    cone_slider=(140, 114, 340, 135), spread_label=(10, 144, 79, 165),
    spread_value=(80, 144, 130, 165), spread_slider=(140, 144, 340, 165),
    intensity_label=(10, 174, 79, 195), intensity_value=(80, 174, 130, 195),
    intensity_slider=(140, 174, 340, 195), wheel=(20, 210, 180, 370),
    fall_label=(190, 200, 270, 221), none=(190, 222, 270, 240), slow=(190, 241, 270, 258),
    fast=(190, 259, 270, 277), ms=(190, 278, 270, 296), r_label=(190, 304, 219, 325),
    r=(220, 304, 255, 325), g_label=(190, 326, 219, 347), g=(220, 326, 255, 347),
    b_label=(190, 348, 219, 369), b=(220, 348, 255, 369), diagram=(280, 210, 439, 370),
    icon_label=(10, 380, 100, 399), icon_off=(101, 380, 149, 399),
    icon_brief=(150, 380, 198, 399), icon_full=(199, 380, 247, 399))

button(R["background"])
for b in ("cancel", "accept", "place"):
    button(R[b])
label(R["name_label"])
button(R["shadow_on"], True); button(R["shadow_off"]); button(R["ambient"])
field(R["name"])
for b in ("delete", "copy", "select"):
    button(R[b])
switch(R["onoff"], True)
button(R["spot"], True)
label(R["cone_label"]); field(R["cone_value"]); slider(R["cone_slider"], 1, 180, 120)
label(R["spread_label"]); field(R["spread_value"])
slider(R["spread_slider"], 1, 180, spread_from_exponent(10))
button(R["point"])
button(R["directional"])
label(R["fall_label"])
button(R["none"]); button(R["slow"]); button(R["fast"], True); button(R["ms"])
button(R["ms_spot"])
label(R["intensity_label"]); field(R["intensity_value"]); slider(R["intensity_slider"], 0, 1, 0.5)
for c in ("r", "g", "b"):
    label(R[c + "_label"]); field(R[c])
field(R["diagram"])
label(R["icon_label"])
button(R["icon_off"]); button(R["icon_brief"], True); button(R["icon_full"])
label(R["title"])

grey = [[v * 20 if v < 250 else v for v in row] for row in cv.px]
x1, y1, x2, y2 = R["wheel"]
for y in range(y1, y2 + 1):
    for x in range(x1, x2 + 1):
        grey[y][x] = MASKED
x1, y1, x2, y2 = R["diagram"]
for y in range(y1 + 2, y2 - 1):
    for x in range(x1 + 2, x2 - 1):
        grey[y][x] = MASKED

with open(sys.argv[1], "wb") as f:
    f.write(b"P5\n%d %d\n255\n" % (W, H))
    f.write(bytes(v for row in grey for v in row))
