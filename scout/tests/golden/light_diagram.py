#!/usr/bin/env python3
# Writes the light editor's beam diagrams from the documented rules: W x H pixels, floor
# row F = trunc(2H/3), beam axis column trunc(W/2), grid bytes 25 every 16 rows up from
# the floor, the beam factor of a spot (v to the exponent inside the cone) or an "MS Spot"
# (a linear edge from the cone to the cone less the delta), the fall-off at the floor's
# distance, the colour scaled to 0..255 and mirrored about the axis.
# Usage: light_diagram.py OUT_DIR
import math, os, struct, sys

def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]

def diagram(W, H, flags, cone, delta, rgb, exponent):
    F = (2 * H) // 3
    c = W // 2
    k1 = math.cos(cone * 0.5)
    k2 = math.cos(cone * 0.5 - delta)
    spot = not (flags & (0x0004 | 0x0008 | 0x0800))
    ms_spot = bool(flags & 0x0800)
    planes = [[0] * (W * H) for _ in range(3)]
    for i in range(H):
        g = i + 0.5 if i < F else float(F)
        fill = 25 if i <= F and (F - i) % 16 == 0 else 0
        for p in planes:
            for x in range(W):
                p[i * W + x] = fill
        if flags & 0x0200:
            continue
        for j in range(c):
            slant = 1.5 * (i - F)
            o = float(j) if i < F else math.sqrt(slant * slant + float(j) * float(j))
            t = math.sqrt(o * o + g * g)
            v = g / t
            w = 1.0
            if spot:
                w = 0.0 if v < k1 else math.pow(v, float(exponent & 0x1FF))
            elif ms_spot:
                w = 0.0 if v < k1 else ((v - k1) / (k2 - k1) if k2 > v else 1.0)
            if w == 0.0:
                break
            if not flags & 0x0008:
                d = float(F)
                if flags & 0x0020:
                    w = w * d / t
                elif flags & 0x0040:
                    w = w * (d / t) * (d / t)
                elif flags & 0x0400:
                    w = w / (t / d + 1.0)
            col = [w * x for x in rgb]
            top = max(col)
            if top > 1.0:
                col = [x / top for x in col]
            for k in range(3):
                b = int(col[k] * 255.0)
                if b:
                    planes[k][i * W + c + j] = b
                    planes[k][i * W + c - j] = b
    return planes

def write_ppm(path, W, H, planes):
    with open(path, "wb") as out:
        out.write(b"P6\n%d %d\n255\n" % (W, H))
        out.write(bytes(planes[k][n] for n in range(W * H) for k in range(3)))

out = sys.argv[1]
grey = [f32(0.5)] * 3
cases = {
    # the new light: a spot of 120 degrees, exponent 10, fast fall-off, grey
    "light_diagram_spot.ppm": (0x0050, f32(2.0943952), f32(0.5235988), grey, 10),
    # an "MS Spot" of 90 degrees with a 20-degree edge, orange, MS fall-off
    "light_diagram_ms.ppm": (0x0C00, f32(1.5707964), f32(0.34906584), [f32(1.5), f32(0.75), 0.0], 10),
}
for name, (flags, cone, delta, rgb, exponent) in cases.items():
    write_ppm(os.path.join(out, name), 156, 156, diagram(156, 156, flags, cone, delta, rgb, exponent))
