#!/usr/bin/python3
# Writes the golden of the panel widgets' look (docs/scout.md, "Panel widgets"): a
# 200 x 80 window filled with colour 9 holding buttons off and on (tall and low), the two
# switch states, a read-only field and a slider, as a PGM whose grey levels are colour
# numbers times 20. The panel colours are 1-8 in their order and the bevel width 2.
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from panel_draw import Canvas

W, H = 200, 80
c = Canvas(W, H, 9, (1, 2, 3, 4, 5, 6, 7, 8), 2)
c.button(2, 2, 61, 21, False)
c.button(66, 2, 125, 21, True)
c.button(130, 2, 169, 13, False)
c.switch(2, 30, 61, 45, False)
c.switch(66, 30, 125, 45, True)
c.field(130, 30, 189, 45)
c.slider(2, 52, 121, 70, 0.0, 10.0, 2.0, 5.0, 6)

out = sys.argv[1] if len(sys.argv) > 1 else "golden/panel_look.pgm"
with open(out, "wb") as f:
    f.write(b"P5\n%d %d\n255\n" % (W, H))
    f.write(bytes(v * 20 for row in c.px for v in row))
