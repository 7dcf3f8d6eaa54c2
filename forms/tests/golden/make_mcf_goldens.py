#!/usr/bin/python3
# Writes the golden images of the multi-column fields' look (multi_column_test.cpp,
# MultiColumnLook.Goldens): three tables on a 400 x 220 form (row selectors, columns of the
# selection modes with the first one scrolled out, both bars; a highlighted table; a
# disabled one), at 8 and 24 bits, worked out from the look docs/forms.md gives
# multi-column fields, fields, scroll bars and bevels, with the fields' drawing of
# make_field_goldens.py. Usage: make_mcf_goldens.py BUILD_DIR.
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_field_goldens as fg  # noqa: E402

CROP = (10, 10, 390, 210)  # form pixels x1, y1 (inclusive) to x2, y2 (exclusive)
SELECTOR_WIDTH, SELECTOR_SNAP = 10, 2


def selectors(cv, x1, y1, y2, h, hilited=False, disabled=False):
    top = y1
    while top < y2:
        bottom = top + h - 1
        if bottom >= y2 - SELECTOR_SNAP:
            bottom = y2
        edge_light = fg.LT_GREY if disabled else fg.WHITE
        edge_dark = fg.LT_GREY if disabled else fg.BLACK
        cv.bevel(x1, top, x1 + SELECTOR_WIDTH - 1, bottom, 2, edge_light, fg.LT_GREY, edge_dark,
                 fg.WHITE if hilited else fg.BLACK, False)
        top += h


def horizontal_bar(cv, sym, x1, y1, x2, y2):
    """A horizontal scroll bar under 100 pixels (no puck): the trough and its four buttons."""
    cv.bevel(x1, y1, x2, y2, 2, fg.BLACK, fg.LT_GREY, fg.WHITE, fg.BLACK, False)
    length = x2 - x1
    assert 61 < length < 100
    end, start = x2 - 4, x1 + 4
    o = (end - start) // 2
    t = o // 2
    assert t >= 12
    c, d = y1 + 4, y2 - 4
    low_end, high_start = start + o - t - 2, start + o + t + 2
    fg.button(cv, sym, low_end - t + 1, c, low_end, d, 19)  # page toward low
    fg.button(cv, sym, start + o - t, c, start + o - 1, d, 20)  # step toward low
    fg.button(cv, sym, start + o + 1, c, start + o + t, d, 21)  # step toward high
    fg.button(cv, sym, high_start, c, high_start + t - 1, d, 22)  # page toward high


def table(cv, font, sym, x1, y1, columns, rows, hilited=False, disabled=False, bars=False):
    """A table whose shown columns are (chars, mode, texts, selected) from x1 + 12 on."""
    w, h = font.width("M"), font.height()
    widths = [chars * w for chars, _, _, _ in columns]
    x2 = x1 + 10 + sum(width + 4 for width in widths)
    y2 = y1 + rows * h
    selectors(cv, x1, y1, y2, h, hilited, disabled)
    x = x1 + 12
    for (chars, mode, texts, selected), width in zip(columns, widths):
        fg.draw_field(cv, font, sym, fg.Field(x, y1, chars, rows, mode, texts, selected,
                                              disabled=disabled, hilited=hilited))
        x += width + 4
    if bars:
        fg.vertical_bar(cv, sym, x2, y1, x2 + 26, y2)
        horizontal_bar(cv, sym, x1 + 10, y2, x2, y2 + 26)


def render(build):
    font = fg.Font(os.path.join(build, "fonts", "mono821.18"))
    sym = fg.Font(os.path.join(build, "orvant", "FIsym"))
    cv = fg.Canvas(fg.colour(fg.LT_GREY))  # the form's face
    # Table 20: its first column scrolled out, then single, multiple and edit columns.
    table(cv, font, sym, 20, 20,
          [(2, 2, ["ab", "cd", "ef"], [1]), (2, 3, ["12", "", "56"], [1, 2]),
           (2, 0, ["xy", "z", ""], [])], 3, bars=True)
    # Table 40, highlighted; table 60, disabled.
    table(cv, font, sym, 180, 20, [(3, 1, ["one", "two"], []), (3, 1, ["uno", "dos"], [])], 2,
          hilited=True)
    table(cv, font, sym, 180, 100, [(3, 0, ["abc", "d"], []), (3, 1, ["ef", "ghi"], [])], 2,
          disabled=True)
    return cv.px


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_mcf_goldens.py BUILD_DIR")
    here = os.path.dirname(os.path.abspath(sys.argv[0]))
    px = render(sys.argv[1])
    for depth in (8, 24):  # the standard colours are the same at both depths
        fg.write(os.path.join(here, "mcf_look_%d.ppm" % depth), px, CROP)


if __name__ == "__main__":
    main()
