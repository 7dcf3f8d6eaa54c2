#!/usr/bin/python3
"""Stroke font fixtures assembled from the documented .sf layout (little-endian): magic
"StrFont", 3 version bytes ("01" a 128-character font), baseline int16, design size int32,
then per code an entry (glyph offset uint32, left int16, advance int16), then glyph records
(contour count uint32, point counts uint32 each, points as x, y bytes).

    sf_fixtures.py DIR   writes the fixtures into DIR."""
import os
import struct
import sys


def font(glyphs, codes=128, version=b"01 ", baseline=20, design=16, magic=b"StrFont"):
    """glyphs: {code: (left, advance, record bytes or None)}"""
    head = magic + version + struct.pack("<hi", baseline, design)
    body = b""
    entries = []
    base = len(head) + 8 * codes
    for c in range(codes):
        left, adv, rec = glyphs.get(c, (0, 0, None))
        off = 0
        if rec is not None:
            off = base + len(body)
            body += rec
        entries.append(struct.pack("<Ihh", off, left, adv))
    return head + b"".join(entries) + body


def record(contours):
    out = struct.pack("<I", len(contours))
    out += b"".join(struct.pack("<I", len(c)) for c in contours)
    out += b"".join(bytes([x, y]) for c in contours for x, y in c)
    return out


# A square 8 units wide standing on the baseline (glyph y 20) and 16 units tall.
SQUARE = record([[(0, 20), (8, 20), (8, 36), (0, 36), (0, 20)]])
ONE_POINT = record([[(4, 30)]])


def main():
    d = sys.argv[1]
    os.makedirs(d, exist_ok=True)
    files = {
        # 'A' the square, 'B' a one-point contour, 'C' no glyph but an advance.
        "square.sf": font({65: (0, 10, SQUARE), 66: (0, 10, ONE_POINT), 67: (0, 5, None)}),
        "square256.sf": font({65: (0, 10, SQUARE), 200: (0, 10, SQUARE)}, codes=256, version=b"02 "),
        "magic.sf": font({65: (0, 10, SQUARE)}, magic=b"StrFonx"),
        "design0.sf": font({65: (0, 10, SQUARE)}, design=0),
        "short.sf": font({65: (0, 10, SQUARE)})[:100],
    }
    good = font({65: (0, 10, SQUARE)})
    # Glyph 65's offset outside the file.
    bad = bytearray(good)
    struct.pack_into("<I", bad, 16 + 8 * 65, len(good) + 10)
    files["offset.sf"] = bytes(bad)
    # A contour count whose point counts run past the file.
    bad = bytearray(good)
    struct.pack_into("<I", bad, len(good) - len(SQUARE), 1000)
    files["counts.sf"] = bytes(bad)
    # A point count whose points run past the file.
    bad = bytearray(good)
    struct.pack_into("<I", bad, len(good) - len(SQUARE) + 4, 0x7FFFFFFF)
    files["points.sf"] = bytes(bad)
    # 301 edges, and a record of more than 2000 bytes (of four edges).
    zig = [((i * 3) % 200, 20 + (i % 2) * 10) for i in range(302)]
    files["edges.sf"] = font({65: (0, 10, record([zig]))})
    big = [[(0, 20), (8, 20), (8, 36), (0, 36), (0, 20)]] + [[(1, 1)] for _ in range(400)]
    files["bytes.sf"] = font({65: (0, 10, record(big))})
    for name, data in files.items():
        with open(os.path.join(d, name), "wb") as f:
            f.write(data)


main()
