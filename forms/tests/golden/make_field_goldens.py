#!/usr/bin/python3
# Writes the golden images of the fields' look (fields_test.cpp, FieldLook.Goldens): the
# part of a 400 x 280 form holding seven fields (selection modes, greyed rows, a field
# with its scroll bar and buttons, an attached list), at 8 and 24 bits, worked out here
# from the look docs/forms.md gives fields, scroll bars, buttons and bevels, the layer's
# drawing rules and docs/rasterisation.md, with the glyphs read from the font files.
# Usage: make_field_goldens.py BUILD_DIR (its fonts/mono821.18 and orvant/FIsym).
import os
import struct
import sys
from fractions import Fraction

FORM_W, FORM_H = 400, 280
CROP = (10, 10, 390, 270)  # form pixels x1, y1 (inclusive) to x2, y2 (exclusive)

# The standard colour table (16-bit components); standard colour c is slot c + 1.
STD = [(0, 0, 0), (0xEEEE, 0xEEEE, 0xDDDD), (0x8888,) * 3, (0, 0, 0), (0xFFFF, 0xFFFF, 0),
       (0xBBBB,) * 3, (0x5555,) * 3, (0xFFFF,) * 3, (0xFFFF, 0, 0), (0, 0xFFFF, 0),
       (0, 0, 0xFFFF), (0xFFFF, 0xFFFF, 0xBBBB), (0xDDDD, 0, 0), (0, 0xBBBB, 0), (0, 0, 0xCCCC),
       (0, 0, 0)]
MED_GREY, BLACK, LT_GREY, WHITE, DK_BLUE = 1, 2, 4, 6, 13
OFF, ON = BLACK, DK_BLUE  # the fields' off and on colours

CHECKER = [0xAA, 0x55] * 4


def colour(c):
    return tuple(v >> 8 for v in STD[c + 1])


class Font:
    """A symbol font file: "FONT", total, bits offset, the map, 8-byte records, bits."""

    def __init__(self, path):
        d = open(path, "rb").read()
        assert d[:4] == b"FONT"
        _, bits_offset = struct.unpack_from("<II", d, 4)
        self.map = d[12:12 + 256]
        n = (bits_offset - 260) // 8
        self.records = [struct.unpack_from("<HBBbBBB", d, 268 + 8 * i) for i in range(n)]
        self.bits = d[8 + bits_offset:]

    def glyph(self, code):
        k = self.map[code]
        return self.records[k - 1] if k else None

    def width(self, text):  # the sum of the larger of advance and width
        return sum(max(g[5], g[1]) for g in map(self.glyph, map(ord, text)) if g)

    def height(self):  # the tallest cell or bitmap
        return max(max(r[6], r[2]) for r in self.records)


class Canvas:
    def __init__(self, fill):
        self.px = [[fill] * FORM_W for _ in range(FORM_H)]

    def put(self, x, y, c):
        if 0 <= x < FORM_W and 0 <= y < FORM_H:
            self.px[y][x] = colour(c)

    def fill(self, x1, y1, x2, y2, c, pattern=None):  # inclusive
        for y in range(y1, y2 + 1):
            for x in range(x1, x2 + 1):
                if pattern is None or (pattern[y % 8] >> (x % 8)) & 1:
                    self.put(x, y, c)

    def line(self, x0, y0, x1, y1, c, weight=0):
        # n pixels, the end left out; the minor coordinate rounded, a half to the smaller.
        for k in range(weight + 1):
            off = k - weight // 2 if weight else 0
            wide = abs(x1 - x0) >= abs(y1 - y0)
            ax, ay = (0, off) if wide else (off, 0)
            self._thin(x0 + ax, y0 + ay, x1 + ax, y1 + ay, c)

    def _thin(self, x0, y0, x1, y1, c):
        dx, dy = x1 - x0, y1 - y0
        n = max(abs(dx), abs(dy))
        for k in range(n):
            if abs(dx) >= abs(dy):
                x = x0 + (k if dx > 0 else -k)
                y = half_down(Fraction(y0) + Fraction(dy, abs(dx)) * k)
            else:
                y = y0 + (k if dy > 0 else -k)
                x = half_down(Fraction(x0) + Fraction(dx, abs(dy)) * k)
            self.put(x, y, c)

    def polyline(self, points, c):
        for (a, b), (p, q) in zip(points, points[1:]):
            self.line(a, b, p, q, c)

    def rect(self, x1, y1, x2, y2, c):
        self.polyline([(x1, y1), (x2, y1), (x2, y2), (x1, y2), (x1, y1)], c)

    def quad(self, ty, by, tlx, blx, trx, brx, c):
        # Pixel centres inside: top edge in, bottom out; left edges in, right out.
        for y in range(ty, by):
            t = (Fraction(2 * y + 1, 2) - ty) / (by - ty)
            xl = tlx + (blx - tlx) * t
            xr = trx + (brx - trx) * t
            for x in range(FORM_W):
                if xl <= Fraction(2 * x + 1, 2) < xr:
                    self.put(x, y, c)

    def text(self, font, x, y, text, c):
        # Each bitmap at the pen + its x offset (never left of x) and its y offset down.
        pen = 0
        for ch in text:
            g = font.glyph(ord(ch))
            if not g:
                continue
            offset, w, h, xo, yo, advance, _ = g
            left = max(0, pen + xo)
            pitch = (w + 7) // 8
            for row in range(h):
                for col in range(w):
                    byte = font.bits[offset + pitch * row + col // 8]
                    if (byte >> (col % 8)) & 1:
                        self.put(x + left + col, y + yo + row, c)
            pen += advance

    def bevel(self, x1, y1, x2, y2, d, top_left, face, bottom_right, outline, chamfered):
        self.fill(x1 + d, y1 + d, x2 - d, y2 - d, face)
        self.fill(x1, y1, x1 + d, y2, top_left)
        self.fill(x2 - d, y1, x2, y2, bottom_right)
        self.quad(y2 - d, y2, x1 + d, x1, x2 - d, x2, bottom_right)
        self.quad(y1, y1 + d, x1, x1 + d, x2, x2 - d, top_left)
        self.rect(x1, y1, x2, y2, outline)
        if d == 0:
            return
        ix1, iy1, ix2, iy2 = x1 + d, y1 + d, x2 - d, y2 - d
        if not chamfered:
            self.polyline([(x1, y1), (ix1, iy1), (ix2, iy1), (ix2, iy2), (ix1, iy2), (ix1, iy1)],
                          outline)
        else:
            k = 3
            self.polyline([(ix1 + k, iy1), (ix2 - k, iy1), (ix2, iy1 + k), (ix2, iy2 - k),
                           (ix2 - k, iy2), (ix1 + k, iy2), (ix1, iy2 - k), (ix1, iy1 + k),
                           (ix1 + k, iy1)], outline)
            self.polyline([(x1, y1), (ix1, iy1)], outline)
            for px, py in ((ix1 + 1, iy1 + 1), (ix2 - 1, iy1 + 1), (ix2 - 1, iy2 - 1),
                           (ix1 + 1, iy2 - 1)):
                self.put(px, py, outline)
        self.polyline([(x2, y1), (ix2, iy1)], outline)
        self.polyline([(x2, y2), (ix2, iy2)], outline)
        self.polyline([(x1, y2), (ix1, iy2)], outline)


def half_down(e):
    f = e.numerator // e.denominator
    return f + 1 if e - f > Fraction(1, 2) else f


def button(cv, sym, x1, y1, x2, y2, code):
    """A released button of label -1 or -2 (bevel depth 2) showing FIsym's symbol."""
    w, h = x2 - x1, y2 - y1
    d = 0 if w < 10 or h < 10 else 2
    cv.bevel(x1, y1, x2, y2, d, WHITE, LT_GREY, BLACK, BLACK, True)
    g = sym.glyph(code)
    tw, th = g[3] + g[1], g[4] + g[2]  # the symbol's size: offset + size
    cv.text(sym, x1 + w // 2 - tw // 2, y1 + h // 2 - th // 2, chr(code), OFF)


def vertical_bar(cv, sym, x1, y1, x2, y2):
    """A vertical scroll bar under 100 pixels (no puck): the trough and its buttons."""
    cv.bevel(x1, y1, x2, y2, 2, BLACK, LT_GREY, WHITE, BLACK, False)
    length = y2 - y1
    assert 34 <= length < 100
    end, start = y2 - 4, y1 + 4
    o = (end - start) // 2
    t = o // 2
    pages = t >= 12 and length > 61
    if t < 12:
        t = o
    c, d = x1 + 4, x2 - 4
    assert not pages
    button(cv, sym, c, start + o - t, d, start + o - 1, 5)  # step toward low
    button(cv, sym, c, start + o + 1, d, start + o + t, 6)  # step toward high


class Field:
    def __init__(self, x1, y1, chars, rows, mode, texts, selected=(), disabled=False,
                 no_stipple=False, parts=False, list_area=False, hilited=False):
        self.x1, self.y1, self.chars, self.nrows = x1, y1, chars, rows
        self.mode, self.texts, self.selected = mode, texts, set(selected)
        self.disabled, self.no_stipple, self.parts, self.list_area = (disabled, no_stipple,
                                                                     parts, list_area)
        self.hilited = hilited


def draw_field(cv, font, sym, f):
    w, h = font.width("M"), font.height()
    x1, y1 = f.x1, f.y1
    x2 = x1 + f.chars * w + (13 if f.list_area else 0)
    y2 = y1 + f.nrows * h
    r = x2 - 13 if f.list_area else x2

    def frame():
        cv.rect(x1 - 1, y1 - 1, x2 + 2, y2 + 2, WHITE if f.hilited else BLACK)
        cv.rect(x1 - 2, y1 - 2, x2 + 1, y2 + 1, LT_GREY if f.disabled else WHITE)
        if f.list_area:
            cv.line(x2 - 11, y1, x2 - 11, y2, BLACK)
            cv.line(x2 - 12, y1 - 1, x2 - 12, y2, WHITE)
            if y1 + 3 < y2:
                y = y1 + 2
                while True:
                    cv.line(x2 - 8, y, x2 - 2, y, BLACK, weight=1)
                    if y2 - y <= 5:
                        break
                    y += 4

    frame()
    selecting = f.mode in (2, 3)
    cv.fill(x1, y1, r, y2, LT_GREY if f.mode in (1, 2, 3) else MED_GREY)
    for i in range(min(f.nrows, len(f.texts))):
        y = y1 + i * h
        sel = i in f.selected
        editing = f.mode in (0, 4)
        if selecting and sel:
            cv.fill(x1, y, r, y + h, MED_GREY)
        if f.texts[i]:
            c = ON if (selecting and sel) or editing else OFF
            cv.text(font, x1, y, f.texts[i][:f.chars], c)
        if f.disabled and not f.no_stipple:
            grey = MED_GREY if editing or sel else LT_GREY
            cv.fill(x1, y1 + i * h, x2, y1 + (i + 1) * h - 1, grey, CHECKER)
    frame()
    if f.parts:
        vertical_bar(cv, sym, x2 + 2, y1 - 2, x2 + 2 + 26, y2 + 2)
        middle = x1 + (x2 - x1) // 2
        button(cv, sym, x1 - 2, y2 + 2, middle, y2 + 14, 30)
        button(cv, sym, middle, y2 + 2, x2 + 2, y2 + 14, 31)


# The scene, as FieldLook.Goldens builds it (labels 21 to 27 in this order).
SCENE = [
    Field(20, 20, 8, 2, 0, ["Edit", "rows"]),
    Field(140, 20, 8, 3, 2, ["one", "two", "three"], selected=[1]),
    Field(260, 20, 8, 3, 3, ["a", "", "c"], selected=[1, 2]),
    Field(20, 100, 8, 2, 1, ["grey", "rows"], disabled=True),
    Field(140, 100, 8, 2, 1, ["flat", "rows"], disabled=True, no_stipple=True),
    Field(20, 170, 8, 3, 0, ["scroll", "parts", "here", "row 4", "row 5"], parts=True),
    Field(180, 170, 8, 1, 0, ["Pick"], list_area=True),
    # The attached list of the field before, drawn after it.
    Field(180, 210, 8, 3, 2, ["red", "green", "blue"], selected=[1]),
]


def render(build):
    font = Font(os.path.join(build, "fonts", "mono821.18"))
    sym = Font(os.path.join(build, "orvant", "FIsym"))
    cv = Canvas(colour(LT_GREY))  # the form's face
    for f in SCENE:
        draw_field(cv, font, sym, f)
    return cv.px


def write(path, px, crop=CROP):
    x1, y1, x2, y2 = crop
    with open(path, "wb") as out:
        out.write(b"P6\n%d %d\n255\n" % (x2 - x1, y2 - y1))
        out.write(bytes(v for row in px[y1:y2] for p in row[x1:x2] for v in p))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_field_goldens.py BUILD_DIR")
    here = os.path.dirname(os.path.abspath(sys.argv[0]))
    px = render(sys.argv[1])
    for depth in (8, 24):  # the standard colours are the same at both depths
        write(os.path.join(here, "field_look_%d.ppm" % depth), px)


if __name__ == "__main__":
    main()
