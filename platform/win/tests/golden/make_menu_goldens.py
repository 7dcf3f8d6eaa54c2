#!/usr/bin/python3
"""Writes menu_<scene>.ppm: open menus as docs/platform.md ("Menus", "Layout and look")
describes them, built here from that description and the menus of
platform/win/tests/menus.rc alone. Run it from any directory; it writes beside itself.
Needs python3-freetype: the glyphs are FreeType's, loaded as the text section of
docs/platform.md says (DejaVu Sans at 11 pixels per em, monochrome, hinted for a 1-bit
target, advances rounded to whole pixels); where they go is worked out here.

Each scene is a 320 x 280 screen holding one WS_POPUP window over all of it (no frame, no
caption; class brush COLOR_WINDOW) with a menu bar:
- file: menu 101 with 40001 greyed and 40062 checked; Alt, F: "&File" open, its first item
  highlighted;
- slides: menu SLIDES; Alt, V: "&View" open, its first item ("&Full Screen\\tF2")
  highlighted;
- nested: menu 101; Alt, E, M: "&Edit" open with "&Modify Pixel" highlighted and its
  pop-up open, nothing highlighted there.
Every colour is one of the 20 static colours of an 8-bit screen, so one picture serves the
tests at 8 and at 24 bits."""

import os
import re

import freetype

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "menus.rc")
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
W, H = 320, 280

# System colours (docs/platform.md, "Depths and the system palette").
MENU = (192, 192, 192)
MENUTEXT = (0, 0, 0)
GRAYTEXT = (128, 128, 128)
HIGHLIGHT = (0, 0, 128)
HIGHLIGHTTEXT = (255, 255, 255)
WINDOWFRAME = (0, 0, 0)
WINDOW = (255, 255, 255)

# The layout's numbers (docs/platform.md, "Layout and look").
PPEM, CELL, ASCENT = 11, 13, 10
UNDERLINE_BELOW_BASELINE = 0  # the font's underline position rounds to 0
CY_MENU = 19
TEXT_TOP = (CY_MENU - CELL) // 2
BAR_PAD = 6
BAR_ROWS = CY_MENU + 1  # the row and the line below it
BORDER = 2
CHECK_COLUMN = ARROW_COLUMN = ACCELERATOR_GAP = 16
SEPARATOR_HEIGHT, SEPARATOR_LINE = 8, 3
CHECK = ["......#", ".....##", "#...###", "##.###.", "#####..", ".###...", "..#...."]
CHECK_LEFT, MARK_TOP, ARROW_WIDTH, ARROW_FROM_RIGHT = 4, 6, 4, 10
GRAYED, CHECKED, POPUP, SEPARATOR = 0x1, 0x8, 0x10, 0x800


def read_menus():
    """{name: [item]} from the script; an item is a dict with text, id, flags and, for a
    pop-up, its items."""
    menus = {}
    stack = None
    token = re.compile(r'"((?:[^"\\]|\\.)*)"|(\S+)')
    with open(SCRIPT, encoding="utf-8") as f:
        for line in f:
            line = line.split("//")[0].strip()
            if not line:
                continue
            words = []
            for quoted, word in token.findall(line):
                if word:
                    words.append(word)
                else:
                    words.append(quoted.replace("\\t", "\t").replace('\\"', '"').replace("\\\\", "\\"))
            kind = words[0].upper()
            if stack is None:
                if kind == "MENU":
                    menus[words[1].upper()] = []
                    stack = [menus[words[1].upper()]]
                continue
            flags = 0
            for w in words[1:]:
                flags |= {"GRAYED": GRAYED, "CHECKED": CHECKED}.get(w.upper(), 0)
            if kind == "END":
                stack.pop()
                if not stack:
                    stack = None
            elif kind == "SEPARATOR":
                stack[-1].append({"text": "", "id": 0, "flags": SEPARATOR})
            elif kind == "POPUP":
                item = {"text": words[1], "id": 0, "flags": flags | POPUP, "items": []}
                stack[-1].append(item)
                stack.append(item["items"])
            elif kind == "ITEM":
                stack[-1].append({"text": words[1], "id": int(words[2]), "flags": flags})
    return menus


class Glyphs:
    def __init__(self):
        self.face = freetype.Face(FONT)
        self.face.set_pixel_sizes(PPEM, PPEM)
        self.cache = {}

    def glyph(self, c):
        if c not in self.cache:
            self.face.load_glyph(self.face.get_char_index(ord(c)), freetype.FT_LOAD_TARGET_MONO)
            slot = self.face.glyph
            advance = (slot.advance.x + 32) >> 6
            slot.render(freetype.FT_RENDER_MODE_MONO)
            b = slot.bitmap
            rows = []
            for y in range(b.rows):
                row = b.buffer[y * b.pitch:(y + 1) * b.pitch]
                rows.append([(row[x >> 3] >> (7 - (x & 7))) & 1 for x in range(b.width)])
            self.cache[c] = (advance, slot.bitmap_left, slot.bitmap_top, rows)
        return self.cache[c]


GLYPHS = Glyphs()


def shown(text):
    """The characters drawn and which are underlined: '&' marks the next one, '&&' is one
    '&', a last '&' is dropped."""
    out = []
    i = 0
    while i < len(text):
        if text[i] == "&":
            if i + 1 == len(text):
                break
            i += 1
            out.append((text[i], text[i] != "&"))
        else:
            out.append((text[i], False))
        i += 1
    return out


def width(text):
    return sum(GLYPHS.glyph(c)[0] for c, _ in shown(text))


def split(text):
    label, _, accelerator = text.partition("\t")
    return label, accelerator


class Screen:
    def __init__(self):
        self.px = [[WINDOW] * W for _ in range(H)]

    def fill(self, l, t, r, b, colour, clip=None):
        if clip:
            l, t, r, b = max(l, clip[0]), max(t, clip[1]), min(r, clip[2]), min(b, clip[3])
        for y in range(max(t, 0), min(b, H)):
            for x in range(max(l, 0), min(r, W)):
                self.px[y][x] = colour

    def frame(self, l, t, r, b, colour):
        self.fill(l, t, r, t + 1, colour)
        self.fill(l, b - 1, r, b, colour)
        self.fill(l, t, l + 1, b, colour)
        self.fill(r - 1, t, r, b, colour)

    def text(self, x, top, text, colour, clip=None):
        """Glyph masks at the pen positions, the baseline ASCENT below the cell's top."""
        baseline = top + ASCENT
        pen = x
        for c, underlined in shown(text):
            advance, left, gtop, rows = GLYPHS.glyph(c)
            for gy, row in enumerate(rows):
                for gx, bit in enumerate(row):
                    if bit:
                        self.fill(pen + left + gx, baseline - gtop + gy,
                                  pen + left + gx + 1, baseline - gtop + gy + 1, colour, clip)
            if underlined:
                y = baseline + UNDERLINE_BELOW_BASELINE
                self.fill(pen, y, pen + advance, y + 1, colour, clip)
            pen += advance

    def write(self, path):
        with open(path, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (W, H))
            f.write(bytes(v for row in self.px for p in row for v in p))


def text_colour(item, highlighted):
    if item["flags"] & GRAYED:
        return GRAYTEXT
    return HIGHLIGHTTEXT if highlighted else MENUTEXT


def bar(s, items, open_index):
    """The bar row from the window's left; gives each item's left and right."""
    s.fill(0, 0, W, CY_MENU, MENU)
    s.fill(0, CY_MENU, W, BAR_ROWS, WINDOWFRAME)
    spans = []
    x = 0
    for i, item in enumerate(items):
        label, _ = split(item["text"])
        right = x + width(label) + 2 * BAR_PAD
        clip = (0, 0, W, CY_MENU)
        if i == open_index:
            s.fill(x, 0, right, CY_MENU, HIGHLIGHT, clip)
        s.text(x + BAR_PAD, TEXT_TOP, label, text_colour(item, i == open_index), clip)
        spans.append((x, right))
        x = right
    return spans


def popup(s, items, at_x, at_y, highlighted):
    """A pop-up window at at_x, at_y; gives its rectangle and each item's top."""
    labels = [split(i["text"]) for i in items]
    widest_label = max(width(l) for l, _ in labels)
    widest_accelerator = max(width(a) for _, a in labels)
    inside = CHECK_COLUMN + widest_label + ARROW_COLUMN
    if widest_accelerator:
        inside += ACCELERATOR_GAP + widest_accelerator
    heights = [SEPARATOR_HEIGHT if i["flags"] & SEPARATOR else CY_MENU for i in items]
    w, h = inside + 2 * BORDER, sum(heights) + 2 * BORDER
    s.fill(at_x, at_y, at_x + w, at_y + h, MENU)
    s.frame(at_x, at_y, at_x + w, at_y + h, WINDOWFRAME)
    left, right = at_x + BORDER, at_x + BORDER + inside
    top = at_y + BORDER
    tops = []
    for n, (item, (label, accelerator), height) in enumerate(zip(items, labels, heights)):
        tops.append(top)
        if item["flags"] & SEPARATOR:
            s.fill(left, top + SEPARATOR_LINE, right, top + SEPARATOR_LINE + 1, GRAYTEXT)
        else:
            lit = n == highlighted
            if lit:
                s.fill(left, top, right, top + height, HIGHLIGHT)
            colour = text_colour(item, lit)
            s.text(left + CHECK_COLUMN, top + TEXT_TOP, label, colour)
            if accelerator:
                s.text(right - ARROW_COLUMN - width(accelerator), top + TEXT_TOP, accelerator, colour)
            if item["flags"] & CHECKED:
                for y, row in enumerate(CHECK):
                    for x, mark in enumerate(row):
                        if mark == "#":
                            px, py = left + CHECK_LEFT + x, top + MARK_TOP + y
                            s.fill(px, py, px + 1, py + 1, colour)
            if item["flags"] & POPUP:
                for c in range(ARROW_WIDTH):
                    x = right - ARROW_FROM_RIGHT + c
                    s.fill(x, top + MARK_TOP + c, x + 1, top + MARK_TOP + 7 - c, colour)
        top += height
    return (at_x, at_y, at_x + w, at_y + h), tops


def set_flags(items, ident, flag):
    for item in items:
        if item["id"] == ident:
            item["flags"] |= flag
        set_flags(item.get("items", []), ident, flag)


def main():
    menus = read_menus()
    scenes = {}

    main_menu = menus["101"]
    set_flags(main_menu, 40001, GRAYED)
    set_flags(main_menu, 40062, CHECKED)
    s = Screen()
    spans = bar(s, main_menu, 0)
    popup(s, main_menu[0]["items"], spans[0][0], BAR_ROWS, 0)
    scenes["file"] = s

    slides = menus["SLIDES"]
    s = Screen()
    spans = bar(s, slides, 1)
    popup(s, slides[1]["items"], spans[1][0], BAR_ROWS, 0)
    scenes["slides"] = s

    main_menu = read_menus()["101"]
    s = Screen()
    spans = bar(s, main_menu, 1)
    edit = main_menu[1]["items"]
    modify = next(n for n, i in enumerate(edit) if i["text"] == "&Modify Pixel")
    rect, tops = popup(s, edit, spans[1][0], BAR_ROWS, modify)
    popup(s, edit[modify]["items"], rect[2], tops[modify] - BORDER, -1)
    scenes["nested"] = s

    for name, screen in scenes.items():
        screen.write(os.path.join(HERE, "menu_%s.ppm" % name))


if __name__ == "__main__":
    main()
