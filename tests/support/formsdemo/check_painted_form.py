#!/usr/bin/python3
"""check_painted_form.py SCREEN.ppm WIDTH HEIGHT: finds a form of that size (its area
WIDTH + 1 by HEIGHT + 1 pixels) in a screen dump and checks the look of a form without
plain-background attributes: the frame (0, 0)-(WIDTH, HEIGHT) in standard colour 6, a
bevel of depth 4 from (1, 1) to (WIDTH - 1, HEIGHT - 1) with its outline and inner
rectangle in standard colour 2, its top and left strips in 6, its bottom and right strips
in 2 and its face in the form colour, standard colour 4. Standard colour N is the window
layer's palette slot N + 1 (docs/forms.md "Screen palette"), whose 16-bit components are
the layer's standard table; a dump shows their high bytes."""
import sys

# Standard colours 2, 4 and 6: palette slots 3, 5 and 7 of the layer's standard table.
STD = {2: (0x00, 0x00, 0x00), 4: (0xBB, 0xBB, 0xBB), 6: (0xFF, 0xFF, 0xFF)}
DEPTH = 4


def read_ppm(path):
    data = open(path, "rb").read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    w, h = int(fields[1]), int(fields[2])
    pixels = data[at + 1:]
    return w, h, lambda x, y: tuple(pixels[3 * (y * w + x):3 * (y * w + x) + 3])


def main():
    sw, sh, px = read_ppm(sys.argv[1])
    w, h = int(sys.argv[2]), int(sys.argv[3])
    white = STD[6]
    origin = None
    for y in range(sh - h):
        for x in range(sw - w):
            if px(x, y) != white:
                continue
            if all(px(x + i, y) == white for i in range(w + 1)) and \
               all(px(x, y + j) == white for j in range(h + 1)):
                origin = (x, y)
                break
        if origin:
            break
    if not origin:
        print("no frame of %d x %d in the dump" % (w, h))
        return 1
    ox, oy = origin
    mx, my = w // 2, h // 2
    expect = [
        ("frame right", (w, my), 6), ("frame bottom", (mx, h), 6),
        ("bevel outline left", (1, my), 2), ("bevel outline top", (mx, 1), 2),
        ("bevel outline right", (w - 1, my), 2), ("bevel outline bottom", (mx, h - 1), 2),
        ("left strip", (3, my), 6), ("top strip", (mx, 3), 6),
        ("right strip", (w - 3, my), 2), ("bottom strip", (mx, h - 3), 2),
        ("inner rectangle left", (1 + DEPTH, my), 2), ("inner rectangle top", (mx, 1 + DEPTH), 2),
        ("face", (mx, my), 4), ("face near the corner", (1 + DEPTH + 2, 1 + DEPTH + 2), 4),
    ]
    failed = 0
    for name, (x, y), colour in expect:
        got = px(ox + x, oy + y)
        if got != STD[colour]:
            print("%s at %d, %d: %s, not standard colour %d %s" % (name, x, y, got, colour,
                                                                   STD[colour]))
            failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
