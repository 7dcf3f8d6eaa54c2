#!/usr/bin/env python3
# Same pixels in two binary PNM files of any kind (P4 set bits are black), compared as 8-bit
# RGB: exit status 0, else a message. Used by the raster format tool tests.
import sys
def load(path):
    data = open(path, 'rb').read()
    kind, fields, pos = data[:2], [], 0
    while len(fields) < (3 if kind == b'P4' else 4):
        while data[pos:pos + 1].isspace(): pos += 1
        if data[pos:pos + 1] == b'#':
            while data[pos:pos + 1] not in (b'\n', b''): pos += 1
            continue
        start = pos
        while pos < len(data) and not data[pos:pos + 1].isspace(): pos += 1
        fields.append(data[start:pos])
    w, h = int(fields[1]), int(fields[2])
    m = int(fields[3]) if kind != b'P4' else 1
    raw = data[pos + 1:]
    if kind == b'P4':
        stride = (w + 7) // 8
        return w, h, [(0,) * 3 if raw[y * stride + x // 8] >> (7 - x % 8) & 1 else (255,) * 3
                      for y in range(h) for x in range(w)]
    if kind == b'P5':
        return w, h, [(v * 255 // m,) * 3 for v in raw[:w * h]]
    if kind == b'P6':
        return w, h, [tuple(c * 255 // m for c in raw[3 * i:3 * i + 3]) for i in range(w * h)]
    sys.exit("%s: not a binary PNM file" % path)
wa, ha, pa = load(sys.argv[1])
wb, hb, pb = load(sys.argv[2])
if (wa, ha) != (wb, hb):
    sys.exit("sizes differ: %dx%d / %dx%d" % (wa, ha, wb, hb))
bad = sum(1 for a, b in zip(pa, pb) if a != b)
sys.exit("%d pixels differ" % bad if bad else 0)
