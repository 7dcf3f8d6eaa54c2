#!/usr/bin/python3
"""gallery.py --write FILE.fd | --check SCREEN.ppm: the gallery form of buttons, toggles,
check lists, texts, symbols, bezels and rectangles, each raised (value 0), sunken (value
1), and both again disabled, 96 pixels lower; below them a slider, a gauge, a dial and a
vertical and a horizontal scroll bar, and the same again disabled, 112 pixels lower (both
shifts multiples of the 8-pixel stipple, so each disabled copy lies on the same pattern
phase as its enabled one).

--write writes the form's description for frmc. --check finds the form in a screen dump
(its white frame, docs/forms.md "Forms") and checks the look the gadgets' descriptions
give: bevel edges white/black raised and black/white sunken (grey on disabled buttons,
pucks, dials and troughs); on every disabled gadget the stipple its type wears
(checkerboard AA 55, sparse 11 00 44 00, dense 77 DD; rows of 8 bits, bit 0 the leftmost
pixel, repeating from the window's origin) in the colour its type names, its clear bits
showing what the enabled copy shows, and covering another colour somewhere; disabled
rectangles and bezels exactly like enabled ones; a scroll bar's puck and buttons where
its layout puts them, each button's face showing round its arrow. Standard colour N is
the layer's palette slot N + 1; a dump shows the high bytes of its 16-bit components."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_painted_form import read_ppm  # noqa: E402

STD = {1: (0x88, 0x88, 0x88), 2: (0x00, 0x00, 0x00), 4: (0xBB, 0xBB, 0xBB),
       6: (0xFF, 0xFF, 0xFF), 7: (0xFF, 0x00, 0x00)}
CHECKER = [0xAA, 0x55] * 4
SPARSE = [0x11, 0x00, 0x44, 0x00] * 2
DENSE = [0x77, 0xDD] * 4
FORM_W, FORM_H = 640, 440
FORM_COLOUR = 4            # light grey, the form colour the description keeps
ROWS = (16, 64)            # raised, sunken; the disabled copies 96 lower
DISABLED_SHIFT = 96
BOX = 20                   # a check list's box
BUTTON_DEPTH = 3           # labels from 9 up
SYMBOL_GAP = 10
VALUE_ROW = 208            # the value gadgets; their disabled copies 112 lower
VALUE_SHIFT = 112
PUCK_DEPTH = 3             # a slider's puck
DIAL_RING = 6              # the dial's inner bevel inset
DIAL_INNER = 12            # the dial's ticks and needle inside this inset
PART_DEPTH = 2             # a scroll bar's puck and buttons (labels -1)

# Gadgets: type, x1, width, height, statements. Labels count from 12 in this order, row
# by row (raised, sunken, disabled raised, disabled sunken).
GADGETS = [
    ("button", 16, 80, 32, ['attributes text', 'text "WW"', 'font "dutch801"']),
    ("button", 112, 40, 32, ['font "FIsym"', "off-symbol 16"]),
    ("toggle", 168, 100, 32, ['attributes text', 'text "Off"', 'on-text "On"',
                              'font "dutch801"']),
    ("checklist", 284, 0, 0, ['font "FIsym"', "off-symbol 4"]),
    ("text", 340, 60, 20, ['text "WWW"', 'font "dutch801"']),
    ("symbol", 420, 20, 20, ['font "FIsym"', "off-symbol 16"]),
    ("bezel", 470, 60, 32, ["off-colour light-grey"]),
    ("rectangle", 550, 60, 32, ["style engraved", "weight 1"]),
]


# The value gadgets: type, x1, y1 below VALUE_ROW, width, height, statements.
SCROLL_VIEW = 0.2
VALUE_GADGETS = [
    ("slider", 16, 0, 200, 32, ["orientation horizontal", "low 0", "high 100", "value 40",
                                "display-mode value", 'font "dutch801"', "off-colour black"]),
    ("gauge", 16, 48, 200, 20, ["orientation horizontal", "segments 10", "high 100",
                                "value 50", "on-colour red", "off-colour black"]),
    ("dial", 240, 0, 64, 64, ["units-per-radian 10", "ticks 8", "value 2",
                              "off-colour black"]),
    ("scrollbar", 330, 0, 20, 100, ["orientation vertical", "view %g" % SCROLL_VIEW,
                                    "low 0", "high 100"]),
    ("scrollbar", 370, 0, 240, 20, ["orientation horizontal", "view %g" % SCROLL_VIEW,
                                    "low 0", "high 100"]),
]


def records():
    """(label, kind, x1, y1, x2, y2, value, disabled, statements, shift to the enabled
    copy) per gadget, labels from 12 in this order."""
    label = 12
    out = []
    for row in range(4):
        disabled = row >= 2
        value = row % 2
        y1 = ROWS[value] + (DISABLED_SHIFT if disabled else 0)
        for kind, x1, w, h, extra in GADGETS:
            out.append((label, kind, x1, y1, x1 + w, y1 + h, value, disabled, extra,
                        DISABLED_SHIFT))
            label += 1
    for disabled in (False, True):
        for kind, x1, dy, w, h, extra in VALUE_GADGETS:
            y1 = VALUE_ROW + dy + (VALUE_SHIFT if disabled else 0)
            out.append((label, kind, x1, y1, x1 + w, y1 + h, 0, disabled, extra, VALUE_SHIFT))
            label += 1
    return out


def scroll_parts(x1, y1, x2, y2, vertical):
    """The puck and the four buttons (page and step toward low, step and page toward
    high) of a scroll bar at its low value and at least 100 pixels long: the track from 4
    inside the start to 2 before the buttons, which take the last 50 pixels but 4, 12 each
    with 1 between, and span 4 inside the bar across."""
    lo, hi, c, d = (y1, y2, x1 + 4, x2 - 4) if vertical else (x1, x2, y1 + 4, y2 - 4)
    start = hi - 4 - 50
    track = (lo + 4, start - 2)
    puck = max(int(SCROLL_VIEW * (track[1] - track[0]) + 0.5), 11)
    spans = [(track[0], track[0] + puck)] + [(start + 13 * i, start + 13 * i + 11)
                                             for i in range(4)]
    return [(c, a, d, b) if vertical else (a, c, b, d) for a, b in spans]


def write(path):
    lines = ["# The gallery: every type raised, sunken and disabled (gallery.py).",
             "area 100 100 %d %d" % (100 + FORM_W, 100 + FORM_H), ""]
    for label, kind, x1, y1, x2, y2, value, disabled, extra, _ in records():
        lines.append("%s %d {" % (kind, label))
        lines.append("  box %d %d %d %d" % (x1, y1, x2, y2))
        if value:
            lines.append("  value 1")
        for e in extra:
            if e.startswith("attributes") and disabled:
                e += " disabled"
            lines.append("  " + e)
        if disabled and not any(e.startswith("attributes") for e in extra):
            lines.append("  attributes disabled")
        lines.append("}")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return 0


def find_form(sw, sh, px):
    white = STD[6]
    for y in range(sh - FORM_H):
        for x in range(sw - FORM_W):
            if px(x, y) == white and all(px(x + i, y) == white for i in range(FORM_W + 1)) \
                    and all(px(x, y + j) == white for j in range(FORM_H + 1)):
                return x, y
    return None


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--write":
        return write(sys.argv[2])
    if len(sys.argv) != 3 or sys.argv[1] != "--check":
        print(__doc__)
        return 2
    sw, sh, screen = read_ppm(sys.argv[2])
    origin = find_form(sw, sh, screen)
    if not origin:
        print("no form of %d x %d in the dump" % (FORM_W, FORM_H))
        return 1
    ox, oy = origin

    def px(x, y):
        return screen(ox + x, oy + y)

    failed = []

    def expect(what, x, y, colour):
        if px(x, y) != STD[colour]:
            failed.append("%s at %d, %d: %s, not standard colour %d" % (what, x, y, px(x, y),
                                                                        colour))

    def bevel(what, x1, y1, x2, y2, strip, top_left, bottom_right):
        mx, my = (x1 + x2) // 2, (y1 + y2) // 2
        expect(what + " left edge", x1 + strip, my, top_left)
        expect(what + " top edge", mx, y1 + strip, top_left)
        expect(what + " right edge", x2 - strip, my, bottom_right)
        expect(what + " bottom edge", mx, y2 - strip, bottom_right)

    def stipple(what, rows, colour, x1, y1, x2, y2, shift, compare=True, cover=True):
        """Checks a stipple over x1, y1 - x2, y2 against the enabled copy `shift` higher;
        whether it covers another colour there (a failure when `cover` asks for it)."""
        covered = False
        for y in range(y1, y2 + 1):
            for x in range(x1, x2 + 1):
                bit = (rows[y % 8] >> (x % 8)) & 1
                below = px(x, y - shift)
                if bit:
                    if px(x, y) != STD[colour]:
                        failed.append("%s: stipple bit at %d, %d is %s, not standard colour %d"
                                      % (what, x, y, px(x, y), colour))
                        return True
                    covered = covered or below != STD[colour]
                elif compare and px(x, y) != below:
                    failed.append("%s: clear bit at %d, %d is %s, the enabled copy %s"
                                  % (what, x, y, px(x, y), below))
                    return True
        if cover and not covered:
            failed.append("%s: the stipple covers no other colour" % what)
        return covered

    def runs(y, x1, x2, colour, shift=0):
        """The first and last x of x1..x2 on row y (of the copy `shift` higher) in the
        colour, or None."""
        xs = [x for x in range(x1, x2 + 1) if px(x, y - shift) == STD[colour]]
        return (xs[0], xs[-1]) if xs else None

    def slider(what, x1, y1, x2, y2, disabled, shift):
        # The puck's outline is the only black on the slider's top row; the groove is
        # black just before it.
        found = runs(y1, x1, x2, 2, shift if disabled else 0)
        if not found:
            failed.append(what + ": no puck on its top row")
            return
        left, right = found
        my = (y1 + y2) // 2
        edge = 4 if disabled else None
        bevel(what + " puck", left, y1, right, y2, 1, edge or 6, edge or 2)
        if not disabled:
            expect(what + " groove", left - 3, my, 2)
            return
        stipple(what + " body (sparse)", SPARSE, FORM_COLOUR, x1, y1, left - 1, y2, shift)
        inset = PUCK_DEPTH + 3 + 1
        stipple(what + " puck", CHECKER, 4, left + inset, y1 + inset, right - inset,
                y2 - inset, shift)

    def gauge(what, x1, y1, x2, y2, disabled, shift):
        per = (x2 - x1) / 10.0
        gap = int(per * 0.35 + 0.5)
        size = int(per - gap + 0.5)
        extent = 9 * gap + 10 * size
        my = (y1 + y2) // 2
        if not disabled:
            expect(what + " outline", x1, my, 2)
            expect(what + " lit segment", x1 + 3, my, 7)
            expect(what + " dark segment", x1 + 9 * (size + gap) + 3, my, FORM_COLOUR)
            return
        stipple(what, CHECKER, FORM_COLOUR, x1, y1 + 1, x1 + extent - 1, y2 - 1, shift)

    def dial(what, x1, y1, x2, y2, disabled, shift):
        edge = 4 if disabled else None
        bevel(what + " face", x1, y1, x2, y2, 1, edge or 6, edge or 2)
        r = DIAL_RING
        bevel(what + " ring", x1 + r, y1 + r, x2 - r, y2 - r, 1, edge or 2, edge or 6)
        if disabled:
            i = DIAL_INNER
            stipple(what, CHECKER, 4, x1 + i, y1 + i, x2 - i, y2 - i, shift)

    def scroll_bar(what, x1, y1, x2, y2, disabled, shift):
        edge = 4 if disabled else None
        bevel(what + " trough", x1, y1, x2, y2, 1, edge or 2, edge or 6)
        covered = False
        names = ("puck", "page toward low", "step toward low", "step toward high",
                 "page toward high")
        for name, (bx1, by1, bx2, by2) in zip(names, scroll_parts(x1, y1, x2, y2,
                                                                  x2 - x1 < y2 - y1)):
            part = "%s %s" % (what, name)
            bevel(part, bx1, by1, bx2, by2, 1, edge or 6, edge or 2)
            # The face shows one pixel inside the bevel's inner line on every side of the
            # arrow, whose ink is on the button's centre.
            cx, cy = bx1 + (bx2 - bx1) // 2, by1 + (by2 - by1) // 2
            d = PART_DEPTH + 1
            for x, y in ((cx, by1 + d), (cx, by2 - d), (bx1 + d, cy), (bx2 - d, cy)):
                expect(part + " face", x, y, 4)
            if name == "puck":
                expect(part + " face", cx, cy, 4)
            elif not (disabled and (CHECKER[cy % 8] >> (cx % 8)) & 1):
                expect(part + " arrow", cx, cy, 2)
            if disabled:
                inset = PART_DEPTH + 3
                covered |= stipple(part, CHECKER, 4, bx1 + inset, by1 + inset, bx2 - inset,
                                   by2 - inset, shift, cover=False)
        if disabled and not covered:
            failed.append(what + ": the stipples cover no other colour")

    values = {"slider": slider, "gauge": gauge, "dial": dial, "scrollbar": scroll_bar}
    for label, kind, x1, y1, x2, y2, value, disabled, extra, d in records():
        what = "%s %d (%s%s)" % (kind, label, "sunken" if value else "raised",
                                 ", disabled" if disabled else "")
        if kind in values:
            values[kind](what, x1, y1, x2, y2, disabled, d)
            continue
        if kind in ("button", "bezel"):
            if kind == "button" and disabled:
                bevel(what, x1, y1, x2, y2, 1, 4, 4)
            else:
                bevel(what, x1, y1, x2, y2, 1, 2 if value else 6, 6 if value else 2)
        elif kind == "toggle":
            bevel(what + " frame", x1, y1, x2, y2, 1, 4 if disabled else 2, 4 if disabled else 6)
        elif kind == "checklist":
            bevel(what + " box", x1, y1, x1 + BOX, y1 + BOX, 1, 4 if disabled else 2,
                  4 if disabled else 6)
        if not disabled:
            continue
        if kind == "button":
            inset = BUTTON_DEPTH + 3
            stipple(what, CHECKER, 1 if value else 4, x1 + inset, y1 + inset, x2 - inset,
                    y2 - inset, d)
        elif kind == "toggle":
            s = 12  # 100 pixels wide
            cx1, cx2 = (x1 + 6, x2 - s - 8) if value else (x1 + s + 8, x2 - 6)
            stipple(what, CHECKER, 1, cx1, y1 + 6, cx2, y2 - 4, d, compare=False)
        elif kind == "checklist":
            if value:
                stipple(what + " box", CHECKER, 1, x1 + 4, y1 + 4, x1 + BOX - 4, y1 + BOX - 4, d)
            left = x1 + BOX + SYMBOL_GAP
            stipple(what + " label", CHECKER, FORM_COLOUR, left, y1 + 4, left + 6, y1 + BOX - 4,
                    d)
        elif kind == "text":
            # The text's own box runs to its widest line; its first 8 x 10 pixels hold ink.
            stipple(what, DENSE, FORM_COLOUR, x1, y1, x1 + 8, y1 + 10, d)
        elif kind == "symbol":
            stipple(what, CHECKER, FORM_COLOUR, x1, y1, x1 + 10, y1 + 10, d)
        elif kind in ("bezel", "rectangle"):
            for y in range(y1 - 2, y2 + 3):
                for x in range(x1 - 2, x2 + 3):
                    if px(x, y) != px(x, y - d):
                        failed.append("%s differs from its enabled copy at %d, %d" % (what, x, y))
                        break
                else:
                    continue
                break
    for f in failed:
        print(f)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
