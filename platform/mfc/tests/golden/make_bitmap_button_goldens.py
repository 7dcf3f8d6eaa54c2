#!/usr/bin/python3
# Writes the bitmap button's four test bitmaps (../pnext?.bmp, 24 bits, uncompressed,
# bottom-up) and then, read back from those files, the images each state must show:
# golden/bitmap_button_STATE.ppm, the button's rectangle being exactly its bitmap.
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
W, H = 24, 16
# Each state's colours: background, a right-pointing triangle, and a bar along the top.
STATES = {
    "U": ((192, 192, 192), (0, 0, 128), (255, 255, 255)),
    "D": ((128, 128, 128), (0, 0, 255), (0, 0, 0)),
    "F": ((192, 192, 192), (128, 0, 0), (255, 255, 0)),
    "X": ((192, 192, 192), (128, 128, 128), (255, 255, 255)),
}
NAMES = {"U": "up", "D": "down", "F": "focus", "X": "disabled"}


def pixel(state, x, y):
    back, arrow, bar = STATES[state]
    if y < 2:
        return bar
    dy = abs(y - 9)
    if 6 <= x <= 6 + (6 - dy) * 2 and dy <= 6:
        return arrow
    return back


def write_bmp(path, state):
    row = W * 3
    pad = (4 - row % 4) % 4
    data = bytearray()
    for y in reversed(range(H)):
        for x in range(W):
            r, g, b = pixel(state, x, y)
            data += bytes((b, g, r))
        data += b"\0" * pad
    header = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", 14 + 40 + len(data), 0, 0, 54))
        f.write(header + data)


def read_bmp(path):
    with open(path, "rb") as f:
        raw = f.read()
    offset = struct.unpack_from("<I", raw, 10)[0]
    w, h = struct.unpack_from("<ii", raw, 18)
    bits = struct.unpack_from("<H", raw, 28)[0]
    assert bits == 24
    row = (w * 3 + 3) // 4 * 4
    rows = []
    for y in range(h):
        at = offset + (h - 1 - y) * row
        rows.append([(raw[at + 3 * x + 2], raw[at + 3 * x + 1], raw[at + 3 * x]) for x in range(w)])
    return w, h, rows


for state in STATES:
    bmp = os.path.join(HERE, "..", "pnext%s.bmp" % state.lower())
    write_bmp(bmp, state)
    w, h, rows = read_bmp(bmp)
    with open(os.path.join(HERE, "bitmap_button_%s.ppm" % NAMES[state]), "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (w, h))
        for r in rows:
            for p in r:
                f.write(bytes(p))
