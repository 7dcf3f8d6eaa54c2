#!/usr/bin/python3
"""Walks a compiled dialog template as the template layout describes it (header with
style, extended style, item count, x, y, cx, cy; menu, class and title fields; point size
and face with DS_SETFONT; items on 4-byte boundaries with style, extended style, x, y, cx,
cy, id, class, title and creation data) and checks the progress dialog 102 of a
renderer's script: its style, caption and font and its 17 controls in order.

usage: dialog_walk.py TEMPLATE CAPTION"""
import struct
import sys

WS_POPUP, WS_CAPTION, WS_SYSMENU, WS_MINIMIZEBOX = 0x80000000, 0x00C00000, 0x00080000, 0x00020000
WS_VISIBLE, WS_CHILD, WS_BORDER, WS_VSCROLL = 0x10000000, 0x40000000, 0x00800000, 0x00200000
DS_SETFONT = 0x40
BS_DEFPUSHBUTTON, SS_BLACKFRAME = 0x1, 0x7
ES_RIGHT, ES_MULTILINE, ES_READONLY = 0x2, 0x4, 0x800
BUTTON, EDIT, STATIC = 0x80, 0x81, 0x82
NONE = 0xFFFF


class Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, fmt):
        size = struct.calcsize(fmt)
        if self.at + size > len(self.data):
            raise ValueError("template ends inside a field at byte %d" % self.at)
        values = struct.unpack_from(fmt, self.data, self.at)
        self.at += size
        return values if len(values) > 1 else values[0]

    def text(self):
        chars = []
        while True:
            c = self.take("<H")
            if c == 0:
                return "".join(map(chr, chars))
            chars.append(c)

    def field(self):
        """0xFFFF and an ordinal, or a string (an empty menu or class is the word 0)."""
        first = self.take("<H")
        if first == 0xFFFF:
            return ("ordinal", self.take("<H"))
        if first == 0:
            return ("text", "")
        self.at -= 2
        return ("text", self.text())

    def align(self):
        self.at = (self.at + 3) & ~3


def walk(data):
    r = Reader(data)
    style, ex_style, count, x, y, cx, cy = r.take("<IIHhhhh")
    dialog = {"style": style, "ex_style": ex_style, "rect": (x, y, cx, cy),
              "menu": r.field(), "class": r.field(), "title": r.field()}
    if style & DS_SETFONT:
        dialog["points"] = r.take("<H")
        dialog["face"] = r.text()
    items = []
    for _ in range(count):
        r.align()
        i_style, i_ex, ix, iy, icx, icy, ident = r.take("<IIhhhhH")
        cls, title = r.field(), r.field()
        extra = r.take("<H")
        r.take("<%ds" % extra)
        items.append({"style": i_style, "ex_style": i_ex, "rect": (ix, iy, icx, icy),
                      "id": ident, "class": cls, "title": title})
    if r.at != len(data):
        raise ValueError("%d bytes after the last item" % (len(data) - r.at))
    return dialog, items


RO_RIGHT = ES_READONLY | ES_RIGHT
# id, class atom, text, rectangle, style bits that must be set (besides child, visible)
EXPECTED = [
    (1004, BUTTON, "Kill", (186, 6, 50, 14), BS_DEFPUSHBUTTON),
    (1007, STATIC, "Stage:", (5, 10, 21, 8), 0),
    (1008, STATIC, "", (30, 10, 154, 8), 0),
    (1012, STATIC, "", (5, 25, 231, 13), SS_BLACKFRAME),
    (1010, STATIC, "Lines Processed:", (5, 47, 72, 8), 0),
    (1001, EDIT, "", (78, 44, 35, 13), RO_RIGHT),
    (1011, STATIC, "Total # Lines:", (5, 63, 72, 8), 0),
    (1000, EDIT, "", (78, 59, 35, 13), RO_RIGHT),
    (NONE, STATIC, "Percent Completed:", (5, 76, 72, 8), 0),
    (1006, EDIT, "", (78, 74, 35, 13), RO_RIGHT),
    (NONE, STATIC, "Elapsed Time:", (128, 47, 72, 8), 0),
    (1003, EDIT, "", (201, 44, 35, 13), RO_RIGHT),
    (NONE, STATIC, "Estimated Total Time:", (128, 63, 72, 8), 0),
    (1002, EDIT, "", (201, 59, 35, 13), RO_RIGHT),
    (NONE, STATIC, "Estimated Time Left:", (128, 76, 72, 8), 0),
    (1009, EDIT, "", (201, 74, 35, 13), RO_RIGHT),
    (1014, EDIT, "", (2, 94, 237, 64), ES_READONLY | ES_MULTILINE | WS_BORDER | WS_VSCROLL),
]


def main():
    path, caption = sys.argv[1], sys.argv[2]
    dialog, items = walk(open(path, "rb").read())
    faults = []

    def check(ok, what):
        if not ok:
            faults.append(what)

    style = dialog["style"]
    for bit, name in ((WS_POPUP, "popup"), (WS_CAPTION, "caption"), (WS_SYSMENU, "system menu"),
                      (WS_MINIMIZEBOX, "minimise box"), (DS_SETFONT, "DS_SETFONT")):
        check(style & bit == bit, "dialog style 0x%08x lacks %s" % (style, name))
    check(not style & WS_VISIBLE, "the dialog is visible at creation")
    check(dialog["rect"][2:] == (241, 159), "dialog size %r" % (dialog["rect"][2:],))
    check(dialog["title"] == ("text", caption), "caption %r" % (dialog["title"],))
    check(dialog.get("face") == "MS Sans Serif" and dialog.get("points") == 8,
          "font %r %r" % (dialog.get("face"), dialog.get("points")))
    check(dialog["menu"] == ("text", "") and dialog["class"] == ("text", ""), "menu or class set")
    check(len(items) == len(EXPECTED), "%d items" % len(items))
    for n, (item, (ident, atom, text, rect, bits)) in enumerate(zip(items, EXPECTED)):
        where = "item %d (id %d)" % (n, ident)
        check(item["id"] == ident, "%s: id %d" % (where, item["id"]))
        check(item["class"] == ("ordinal", atom), "%s: class %r" % (where, item["class"]))
        check(item["title"] == ("text", text), "%s: text %r" % (where, item["title"]))
        check(item["rect"] == rect, "%s: rectangle %r" % (where, item["rect"]))
        wanted = WS_CHILD | WS_VISIBLE | bits
        check(item["style"] & wanted == wanted, "%s: style 0x%08x" % (where, item["style"]))
        if atom == BUTTON:
            check(item["style"] & 0xF == BS_DEFPUSHBUTTON, "%s: not a default push button" % where)
        if atom == STATIC:
            check(item["style"] & 0x1F == (SS_BLACKFRAME if ident == 1012 else 0),
                  "%s: static type 0x%x" % (where, item["style"] & 0x1F))
        if atom == EDIT and ident != 1014:
            check(not item["style"] & ES_MULTILINE, "%s: multi-line" % where)
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
