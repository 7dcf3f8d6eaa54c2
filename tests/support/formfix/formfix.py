#!/usr/bin/python3
"""Form files for tests, written field by field from the form-file layout with struct
alone (not with frmc), and a decoder that prints a form file's records as text.

  formfix.py --write DIR   writes the edge-case fixtures and a README of the load status
                           each should give
  formfix.py --dump FILE   prints the header and every record; a fault stops it with the
                           loader's status (15, 16, 27) and the offset, exit status 1

As a module: the layout helpers (header, group, gadget, the extras builders), the fixture
functions (FIXTURES), and decode(data), which returns the records as dictionaries keyed
by frmc's statement names.
"""

import os
import struct
import sys

MAGIC = b"FIform"
NO_LABEL = 14648          # a linked gadget of none; a version-3 start gadget of none
END = -1                  # the record type that ends a list
TEXT_ATTRIBUTE = 0x100    # a toggle with it carries an on text

GROUP, SLIDER, TOGGLE, FIELD, CHECKLIST, DIAL, TEXT, BUTTON = range(8)
LINE, GAUGE, RECTANGLE, SYMBOL, SCROLLBAR, MULTICOLUMN, BEZEL = range(8, 15)
TYPE_NAMES = ["group", "slider", "toggle", "field", "checklist", "dial", "text", "button",
              "line", "gauge", "rectangle", "symbol", "scrollbar", "multicolumn", "bezel"]

# Load statuses of the forms library.
OK, NOT_A_FORM, TOO_OLD, TOO_NEW = 0, 15, 16, 27


# ---- Writing ----------------------------------------------------------------------------

def i8(v): return struct.pack("<b", v)
def u8(v): return struct.pack("<B", v)
def i16(v): return struct.pack("<h", v)
def u16(v): return struct.pack("<H", v)
def i32(v): return struct.pack("<i", v)
def f64(v): return struct.pack("<d", v)


def text(s):
    """An i16 length and the bytes, no terminator."""
    if isinstance(s, str):
        s = s.encode("latin-1")
    return i16(len(s)) + s


def label(v, version):
    return i32(v) if version >= 5 else i16(v)


def header(version=5, reserved=b"\0\0", magic=MAGIC, form_text=b"", value=0, attributes=0,
           level=0, area=(0, 0, 200, 100), reference=None, kept=(0, 0), collapse_at=None,
           colour=4, collapse_index=0, collapse_file=b"", screen=1, texts=(),
           reals=(0.0,) * 5, ignored=0, start=None, hint=1):
    """The header through the count hint. start None: no start gadget."""
    if reference is None:
        reference = (area[2] - area[0], area[3] - area[1])
    if collapse_at is None:
        collapse_at = area[:2]
    out = reserved + magic + i16(version) + text(form_text) + i32(value) + i32(attributes)
    out += i32(level) + b"".join(i16(v) for v in area) + i16(reference[0]) + i16(reference[1])
    out += i16(kept[0]) + i16(kept[1]) + i16(collapse_at[0]) + i16(collapse_at[1])
    out += u8(colour) + u8(collapse_index) + text(collapse_file) + u8(screen)
    out += i16(len(texts)) + b"".join(text(t) for t in texts)
    if version == 3:
        out += b"".join(f64(r) for r in reals) + i16(NO_LABEL if start is None else start)
    elif version == 4:
        out += i16(ignored) + i16(-1 if start is None else start)
    else:
        out += i32(-1 if start is None else start)
    return out + i16(hint)


def head(gadget_type, lab, version, gadget_version=5):
    return i16(gadget_type) + i16(gadget_version) + label(lab, version)


def end(version):
    return head(END, 0, version, 0)


def tag(number, value=None):
    """One attribute tag and its value, sized by the tag."""
    out = i16(number)
    if number == 8:
        return out
    if number == 1:
        return out + f64(value)
    if number == 9:
        return out + u8(value)
    if number == 18:
        return out + i8(value)
    digit = number % 10
    if number < 0 or digit <= 2:
        return out + f64(value)
    if digit <= 5:
        return out + i32(value)
    if digit <= 7:
        return out + i16(value)
    return out + u8(value)


def group(lab, members, version, pass_on_off=0, single_select=0, ignored=0, gadget_version=5):
    out = head(GROUP, lab, version, gadget_version) + i16(len(members)) + u8(pass_on_off)
    out += u8(single_select) + (f64(ignored) if version == 3 else i16(ignored))
    return out + b"".join(members)


def gadget(gadget_type, lab, version, extras=b"", gadget_version=5, tags=(), v3=(0.0, 0.0, 0),
           link=NO_LABEL, next_label=0, name_flag=0, box=(10, 10, 60, 30), reference=None,
           attributes=0, value=0.0, font_size=15, symbol_scale=(1, 1), label_text=b"",
           first_command=b"", second_command=b"", font=b"", off_symbol=0, on_symbol=0,
           off_colour=2, on_colour=2, extra_colours=(0, 0), style=0):
    """A record head, the common body and the type's extras (already laid out)."""
    if reference is None:
        reference = (box[2] - box[0], box[3] - box[1])
    out = head(gadget_type, lab, version, gadget_version)
    if version == 3:
        out += f64(v3[0]) + f64(v3[1]) + i32(v3[2])
    else:
        out += b"".join(tags) + i16(0)
    out += label(link, version) + label(next_label, version) + i16(name_flag)
    out += b"".join(i16(v) for v in box) + i16(reference[0]) + i16(reference[1])
    out += i32(attributes) + f64(value) + i16(font_size)
    out += i16(symbol_scale[0]) + i16(symbol_scale[1])
    out += text(label_text) + text(first_command) + text(second_command) + text(font)
    out += u8(off_symbol) + u8(on_symbol) + i8(off_colour) + i8(on_colour)
    out += i8(extra_colours[0]) + i8(extra_colours[1]) + u8(style)
    return out + extras


def slider_extras(orientation=1, low=0.0, high=100.0, display=0, width=0, decimals=0):
    return u8(orientation) + f64(low) + f64(high) + u8(display) + u8(width) + u8(decimals)


def dial_extras(direction=-1, zero_angle=0.0, units=0.15915494309189535, ticks=0, second=0,
                display=0, no_border=0, width=0, decimals=0):
    return (u8(direction & 0xFF) + f64(zero_angle) + f64(units) + i16(ticks) + i16(second) +
            u8(display) + u8(no_border) + u8(width) + u8(decimals))


def text_extras(ignored=0, layout=(0, 0), justification=0):
    return i16(ignored) + i16(layout[0]) + i16(layout[1]) + u8(justification)


def button_extras(auto_pop=0, name=None):
    """With a name, the record's name flag must be non-zero."""
    return u8(auto_pop) + (b"" if name is None else text(name))


def line_extras(weight=0, line_style=-1, extra_byte=0):
    return u8(weight) + i16(line_style) + u8(extra_byte)


def gauge_extras(orientation=1, segments=10.0, high=100.0):
    return u8(orientation) + f64(segments) + f64(high)


def rectangle_extras(weight=0, line_style=-1):
    return u8(weight) + i16(line_style)


def scrollbar_extras(orientation=0, view=0.1, high=100.0, low=0.0):
    return u8(orientation) + f64(view) + f64(high) + f64(low)


def field_extras(version, value_type=0, select_mode=0, max_rows=0, visible_rows=1, max_chars=0,
                 visible_chars=10, rows=(), low=0.0, high=0.0, justification=0, number_format=b"",
                 mode=0, list_record=None):
    """rows: (text, selection flags) pairs. list_record: None for no list, END for a list
    head of type -1, or a record's bytes."""
    out = i16(value_type) + i16(select_mode) + i16(max_rows) + i16(visible_rows)
    out += i16(max_chars) + i16(visible_chars) + i16(len(rows)) + f64(low) + f64(high)
    out += u8(justification) + text(number_format)
    out += b"".join(text(t) + i16(flags) for t, flags in rows) + i32(mode)
    if list_record is None:
        return out + u8(0)
    return out + u8(1) + (end(version) if list_record == END else list_record)


def multicolumn_extras(version, columns, pass_on_off=0, single_select=0, slots=None, count=None,
                       visible=None, first=0, mode=0):
    """columns: the column records' bytes. More slots than columns ends the block early."""
    slots = len(columns) if slots is None else slots
    out = u8(pass_on_off) + u8(single_select) + i32(slots) + b"".join(columns)
    if slots > len(columns):
        return out + end(version)
    count = len(columns) if count is None else count
    visible = len(columns) if visible is None else visible
    return out + i16(count) + i16(visible) + u16(first) + i32(mode)


def form_file(version, records, **header_fields):
    """A whole file: header, records and the closing head (none when the hint is 0 and there
    are no records)."""
    header_fields.setdefault("hint", len(records))
    out = header(version, **header_fields)
    if header_fields["hint"] == 0 and not records:
        return out
    return out + b"".join(records) + end(version)


# ---- The fixtures -----------------------------------------------------------------------

def _button(lab, version, **fields):
    return gadget(BUTTON, lab, version, button_extras(), attributes=TEXT_ATTRIBUTE,
                  label_text=b"OK", **fields)


def reserved_bytes_anything():
    return form_file(5, [_button(12, 5)], reserved=b"\xa7\x5c")


def magic_other_case():
    return form_file(5, [_button(12, 5)], magic=b"FIForm")


def version_2():
    return form_file(2, [_button(12, 5)])


def version_6():
    return form_file(6, [_button(12, 5)])


def count_hint_zero():
    return form_file(5, [_button(12, 5)], hint=0)


def start_14648_version_3():
    return form_file(3, [_button(12, 3)], start=NO_LABEL)


def start_14648_version_4():
    return form_file(4, [_button(NO_LABEL, 4)], start=NO_LABEL)


def wide_labels_version_5():
    records = [_button(70000, 5, link=70001, next_label=2147483000),
               gadget(TOGGLE, 70001, 5, attributes=0, next_label=-2147483648),
               group(2147483000, [gadget(BEZEL, 2147483001, 5)], 5)]
    return form_file(5, records, start=2147483647)


def slider_gadget_version_4():
    return form_file(5, [gadget(SLIDER, 12, 5, slider_extras(), gadget_version=4, on_colour=9)])


def group_of_no_members():
    return form_file(5, [group(20, [], 5, single_select=1), _button(12, 5)])


def skipped_tags():
    tags = [tag(23, 0x7FFFFFFF), tag(17, -2), tag(10, 1.5), tag(1, 0.25), tag(9, 2)]
    return form_file(5, [gadget(SLIDER, 12, 5, slider_extras(low=1, high=9), tags=tags,
                                box=(11, 12, 113, 34), value=4.0)])


def name_with_directory():
    return form_file(5, [_button(12, 5)])


def negative_text_length():
    good = _button(12, 5)
    at = good.index(text(b"OK"))
    return form_file(5, [good[:at] + i16(-2) + good[at + 2:]])


def gadget_type_15():
    bad = i16(15) + _button(12, 5)[2:]
    return form_file(5, [bad])


def end_after_list_type():
    whole = form_file(5, [_button(12, 5)])
    return whole[:len(whole) - len(end(5)) + 2]


def every_type(version=5):
    """One record of each of the 15 types, the field with an attached list and default rows,
    the multicolumn with two columns."""
    v = version
    column = lambda lab: gadget(FIELD, lab, v, field_extras(v, mode=0x4000), box=(20, 100, 80, 140))
    lst = gadget(FIELD, 41, v, field_extras(v, rows=((b"one", 0), (b"two", 1)), mode=0x400),
                 attributes=1)
    records = [
        gadget(SLIDER, 11, v, slider_extras(low=-5, high=5, display=7, width=4, decimals=1)),
        gadget(TOGGLE, 12, v, text(b"On"), attributes=TEXT_ATTRIBUTE, label_text=b"Off"),
        gadget(FIELD, 13, v, field_extras(v, value_type=1, rows=((b"7", 1),), list_record=lst)),
        gadget(CHECKLIST, 14, v, attributes=TEXT_ATTRIBUTE, label_text=b"Check"),
        gadget(DIAL, 15, v, dial_extras(ticks=12, display=6)),
        gadget(TEXT, 16, v, text_extras(justification=2), label_text=b"Two\nlines"),
        gadget(BUTTON, 17, v, button_extras(1, b"named"), name_flag=1, font=b"FIsym"),
        gadget(LINE, 18, v, line_extras(3, 0, 7)),
        gadget(GAUGE, 19, v, gauge_extras(0, 8.0, 40.0), value=3.0),
        gadget(RECTANGLE, 20, v, rectangle_extras(2), style=2),
        gadget(SYMBOL, 21, v, font=b"FIsym", off_symbol=16),
        gadget(SCROLLBAR, 22, v, scrollbar_extras(1, 0.25, 30.0, 0.0)),
        gadget(MULTICOLUMN, 23, v, multicolumn_extras(v, [column(31), column(32)], mode=5)),
        gadget(BEZEL, 24, v, value=1.0),
        group(25, [gadget(TOGGLE, 26, v), gadget(TOGGLE, 27, v)], v, single_select=1),
    ]
    return form_file(version, records, start=13)


# name: (builder, status, what a load shows); files named NAME.frm, the directory one in
# a folder of its own.
FIXTURES = {
    "reserved_bytes_anything": (reserved_bytes_anything, OK, "bytes 0 and 1 are a7 5c"),
    "magic_other_case": (magic_other_case, NOT_A_FORM, '"FIForm": no form'),
    "version_2": (version_2, TOO_OLD, "no form"),
    "version_6": (version_6, TOO_NEW, "no form"),
    "count_hint_zero": (count_hint_zero, OK, "no gadgets, though a button record follows"),
    "start_14648_version_3": (start_14648_version_3, OK, "no start gadget (-1)"),
    "start_14648_version_4": (start_14648_version_4, OK,
                              "start gadget 14648, which is the label of its button"),
    "wide_labels_version_5": (wide_labels_version_5, OK,
                              "button 70000 linked to toggle 70001, next 2147483000; toggle's "
                              "next -2147483648; group 2147483000 holding bezel 2147483001; "
                              "start gadget 2147483647"),
    "slider_gadget_version_4": (slider_gadget_version_4, OK,
                                "slider 12 of on colour 2 (the record says 9)"),
    "group_of_no_members": (group_of_no_members, OK,
                            "group 20 with no members, then button 12 in the top-level group"),
    "skipped_tags": (skipped_tags, OK,
                     "slider 12, box 11 12 113 34, value 4, increment 0.25, justification 2, "
                     "low 1, high 9 (tags 23, 17, 10 skipped with 4, 2, 8 bytes)"),
    "name_with_directory": (name_with_directory, OK,
                            "loaded by the path DIR/in_a_directory/name_with_directory.frm; "
                            "the form's name is name_with_directory.frm"),
    "negative_text_length": (negative_text_length, NOT_A_FORM, "a text of length -2: no form"),
    "gadget_type_15": (gadget_type_15, NOT_A_FORM, "no form"),
    "end_after_list_type": (end_after_list_type, OK,
                            "button 12; the file ends right after the closing type -1"),
    "every_type": (every_type, OK, "one record of each of the 15 types; start gadget 13"),
}
DIRECTORY_FIXTURE = "name_with_directory"
DIRECTORY = "in_a_directory"


def write_all(directory):
    os.makedirs(os.path.join(directory, DIRECTORY), exist_ok=True)
    readme = ["Form-file fixtures written by formfix.py from the form-file layout.",
              "file: the status FIf_new gives, and what the loaded form shows", ""]
    for name, (build, status, shows) in FIXTURES.items():
        where = os.path.join(DIRECTORY, name) if name == DIRECTORY_FIXTURE else name
        with open(os.path.join(directory, where + ".frm"), "wb") as out:
            out.write(build())
        readme.append("%s.frm: %d: %s" % (where, status, shows))
    readme.append('(no file) the name "": 0: an empty form; no file is read')
    readme.append("Every prefix of a file of status 0 that stops before its closing type -1 "
                  "(or, with count hint 0, inside the header) gives 15 (end_offset() in "
                  "formfix.py gives where the closing head starts).")
    with open(os.path.join(directory, "README"), "w") as out:
        out.write("\n".join(readme) + "\n")


# ---- Decoding ---------------------------------------------------------------------------

MAX_NESTING = 200


class FormError(Exception):
    """status: the loader's status for the fault (15, 16, 27), or None for a file deeper
    than the decoder follows."""

    def __init__(self, status, offset, message):
        super().__init__("offset %d: %s" % (offset, message))
        self.status, self.offset, self.message = status, offset, message


class Decoder:
    def __init__(self, data):
        self.data, self.at, self.version = data, 0, 5
        self.result = {"header": {}, "records": [], "trailing": 0, "end-offset": None}

    def take(self, fmt, what):
        size = struct.calcsize(fmt)
        if self.at + size > len(self.data):
            raise FormError(NOT_A_FORM, self.at, "the file ends inside " + what)
        values = struct.unpack_from(fmt, self.data, self.at)
        self.at += size
        return values if len(values) > 1 else values[0]

    def text(self, what):
        n = self.take("<h", what)
        if n < 0:
            raise FormError(NOT_A_FORM, self.at - 2, "%s has the length %d" % (what, n))
        if self.at + n > len(self.data):
            raise FormError(NOT_A_FORM, self.at, "the file ends inside " + what)
        s = self.data[self.at:self.at + n]
        self.at += n
        return s.decode("latin-1")

    def label(self, what):
        return self.take("<i" if self.version >= 5 else "<h", what)

    def header(self):
        h = self.result["header"]
        h["reserved"] = self.take("<H", "the reserved bytes")
        magic = self.take("6s", "the magic")
        if magic != MAGIC:
            raise FormError(NOT_A_FORM, 2, "the magic is %r, not %r" % (magic, MAGIC))
        version = self.take("<h", "the version")
        h["version"] = version
        if version < 3:
            raise FormError(TOO_OLD, 8, "version %d is older than 3" % version)
        if version > 5:
            raise FormError(TOO_NEW, 8, "version %d is newer than 5" % version)
        self.version = version
        h["text"] = self.text("the form text")
        h["value"], h["attributes"], h["level"] = self.take("<iIi", "the form's numbers")
        h["area"] = list(self.take("<4h", "the area"))
        h["reference"] = list(self.take("<2h", "the reference size"))
        h["kept"] = list(self.take("<2h", "the kept values"))
        h["collapse-at"] = list(self.take("<2h", "the collapse position"))
        h["colour"] = self.take("<B", "the form colour")
        index = self.take("<B", "the collapse symbol index")
        h["collapse-symbol"] = [self.text("the collapse symbol file"), index]
        h["screen"] = self.take("<B", "the screen selector")
        count = self.take("<h", "the text count")
        if count < 0:
            raise FormError(NOT_A_FORM, self.at - 2, "the text count is %d" % count)
        h["texts"] = [self.text("a form text") for _ in range(count)]
        if version == 3:
            h["reals"] = list(self.take("<5d", "the version-3 reals"))
            start = self.take("<h", "the start gadget")
            h["start"] = -1 if start == NO_LABEL else start
        else:
            if version == 4:
                h["ignored"] = self.take("<h", "the version-4 value")
            h["start"] = self.label("the start gadget")
        h["hint"] = self.take("<h", "the count hint")

    def tags(self, r):
        r["tags"] = []
        while True:
            number = self.take("<h", "the attribute tags")
            if number == 0:
                return
            if number == 8:
                r["tags"].append([8])
                continue
            if number == 1:
                fmt = "<d"
            elif number == 9:
                fmt = "<B"
            elif number == 18:
                fmt = "<b"
            elif number < 0 or number % 10 <= 2:
                fmt = "<d"
            elif number % 10 <= 5:
                fmt = "<i"
            elif number % 10 <= 7:
                fmt = "<h"
            else:
                fmt = "<B"
            r["tags"].append([number, self.take(fmt, "the value of tag %d" % number)])

    def common(self, r):
        if self.version == 3:
            r["v3-values"] = list(self.take("<ddi", "the version-3 values"))
        else:
            self.tags(r)
        r["link"] = self.label("the linked gadget")
        r["next"] = self.label("the next gadget")
        r["name-flag"] = self.take("<h", "the name flag")
        r["box"] = list(self.take("<4h", "the box"))
        r["reference"] = list(self.take("<2h", "the reference size"))
        r["attributes"] = self.take("<I", "the attributes")
        r["value"] = self.take("<d", "the value")
        r["font-size"] = self.take("<h", "the font size")
        r["symbol-scale"] = list(self.take("<2h", "the symbol scales"))
        for key in ("text", "first-command", "second-command", "font"):
            r[key] = self.text("the " + key)
        r["off-symbol"], r["on-symbol"] = self.take("<BB", "the symbols")
        r["off-colour"], r["on-colour"] = self.take("<bb", "the colours")
        r["extra-colours"] = list(self.take("<bb", "the extra colours"))
        r["style"] = self.take("<B", "the 3-D style")

    def extras(self, r, depth):
        t = r["type"]
        if t == SLIDER:
            (r["orientation"], r["low"], r["high"], r["display-mode"], r["field-width"],
             r["decimals"]) = self.take("<BddBBB", "the slider's fields")
        elif t == TOGGLE:
            if r["attributes"] & TEXT_ATTRIBUTE:
                r["on-text"] = self.text("the on text")
        elif t == FIELD:
            self.field(r, depth)
        elif t == DIAL:
            (r["direction"], r["zero-angle"], r["units-per-radian"], r["ticks"],
             r["second-value"], r["display-mode"], r["no-border"], r["field-width"],
             r["decimals"]) = self.take("<bddhhBBBB", "the dial's fields")
        elif t == TEXT:
            r["ignored"], a, b, r["justification"] = self.take("<hhhB", "the text's fields")
            r["layout"] = [a, b]
        elif t == BUTTON:
            r["auto-pop"] = self.take("<B", "the auto-pop flag")
            if r["name-flag"]:
                r["name"] = self.text("the button's name")
        elif t == LINE:
            r["weight"], r["line-style"], r["extra-byte"] = self.take("<BhB", "the line's fields")
        elif t == GAUGE:
            r["orientation"], r["segments"], r["high"] = self.take("<Bdd", "the gauge's fields")
        elif t == RECTANGLE:
            r["weight"], r["line-style"] = self.take("<Bh", "the rectangle's fields")
        elif t == SCROLLBAR:
            r["orientation"], r["view"], r["high"], r["low"] = self.take(
                "<Bddd", "the scroll bar's fields")
        elif t == MULTICOLUMN:
            self.multicolumn(r, depth)

    def field(self, r, depth):
        (r["value-type"], r["select-mode"], r["max-rows"], r["visible-rows"], r["max-chars"],
         r["visible-chars"], rows, r["low"], r["high"], r["justification"]) = self.take(
            "<7hddB", "the field block")
        if rows < 0:
            raise FormError(NOT_A_FORM, self.at - 19, "the default row count is %d" % rows)
        r["format"] = self.text("the number format")
        r["rows"] = []
        for _ in range(rows):
            row_text = self.text("a default row")
            r["rows"].append([row_text, self.take("<h", "a row's selection flags")])
        r["mode"] = self.take("<I", "the field mode bits")
        present = self.take("<B", "the attached-list flag")
        r["list-present"] = present
        if present:
            r["list"] = self.record(depth + 1, ends_list=True)

    def multicolumn(self, r, depth):
        r["no-pass-on"], r["single-select"], slots = self.take("<BBi", "the multicolumn block")
        if slots < 0:
            raise FormError(NOT_A_FORM, self.at - 4, "the column slot count is %d" % slots)
        r["column-slots"] = slots
        r["columns-records"] = []
        for _ in range(slots):
            column = self.record(depth + 1, ends_list=True)
            if column["type"] == END:
                r["ended-early"] = True
                return
            r["columns-records"].append(column)
        (r["columns"], r["visible-columns"], r["first-column"], r["mode"]) = self.take(
            "<hhHI", "the multicolumn's last fields")

    def record(self, depth, ends_list=False, into=None):
        if depth > MAX_NESTING:
            raise FormError(None, self.at, "records nest deeper than %d" % MAX_NESTING)
        offset = self.at
        r = {"offset": offset}
        if into is not None:
            into.append(r)
        r["type"] = self.take("<h", "a record head")
        if r["type"] == END and not ends_list:
            raise FormError(NOT_A_FORM, offset, "a group member of type -1")
        r["gadget-version"] = self.take("<h", "a record head")
        r["label"] = self.label("a record head")
        if r["type"] == END:
            return r
        if not 0 <= r["type"] <= 14:
            raise FormError(NOT_A_FORM, offset, "gadget type %d" % r["type"])
        if r["type"] == GROUP:
            count, r["no-pass-on"], r["single-select"] = self.take("<hBB", "the group body")
            if count < 0:
                raise FormError(NOT_A_FORM, offset, "the member count is %d" % count)
            r["ignored"] = self.take("<d" if self.version == 3 else "<h", "the group body")
            r["members"] = []
            for _ in range(count):
                self.record(depth + 1, into=r["members"])
            return r
        self.common(r)
        self.extras(r, depth)
        return r

    def decode(self):
        self.header()
        if self.result["header"]["hint"] == 0:
            self.result["trailing"] = len(self.data) - self.at
            return self.result
        records = self.result["records"]
        while True:
            offset = self.at
            gadget_type = self.take("<h", "the gadget list (no closing type -1)")
            if gadget_type == END:
                self.result["end-offset"] = offset
                # The closing head's version and label, when the file holds them.
                self.at = min(len(self.data), self.at + 2 + (4 if self.version >= 5 else 2))
                self.result["trailing"] = len(self.data) - self.at
                return self.result
            self.at = offset
            self.record(1, into=records)


def decode(data):
    """The header and records of a form file as dictionaries; raises FormError."""
    return Decoder(data).decode()


def end_offset(data):
    """Where the closing type -1 of a loadable file with gadgets starts."""
    return decode(data)["end-offset"]


def _show(value):
    if isinstance(value, str):
        return '"%s"' % value.encode("unicode_escape").decode("ascii").replace('"', '\\"')
    if isinstance(value, list):
        return " ".join(_show(v) for v in value)
    if isinstance(value, float):
        return repr(value)
    return str(value)


NESTED = ("members", "list", "columns-records")


def dump_record(r, indent, out):
    name = TYPE_NAMES[r["type"]] if 0 <= r.get("type", -1) <= 14 else "type %s" % r.get("type")
    if r.get("type") == END:
        name = "end"
    fields = " ".join("%s=%s" % (k, _show(v)) for k, v in r.items()
                      if k not in NESTED and k != "type")
    out.append("  " * indent + name + " " + fields)
    for key in NESTED:
        nested = r.get(key)
        if isinstance(nested, dict):
            dump_record(nested, indent + 1, out)
        elif nested:
            for m in nested:
                dump_record(m, indent + 1, out)


def dump(data):
    decoder = Decoder(data)
    error = None
    try:
        decoder.decode()
    except FormError as e:
        error = e
    res = decoder.result
    out = ["header " + " ".join("%s=%s" % (k, _show(v)) for k, v in res["header"].items())]
    for r in res["records"]:
        dump_record(r, 0, out)
    if error is None:
        out.append("end offset=%s trailing=%d" % (res["end-offset"], res["trailing"]))
    else:
        status = "none" if error.status is None else str(error.status)
        out.append("error status=%s offset=%d: %s" % (status, error.offset, error.message))
    return "\n".join(out), error


def main(argv):
    if len(argv) == 3 and argv[1] == "--write":
        write_all(argv[2])
        return 0
    if len(argv) == 3 and argv[1] == "--dump":
        try:
            with open(argv[2], "rb") as f:
                data = f.read()
        except OSError as e:
            print("formfix: %s: %s" % (argv[2], e.strerror), file=sys.stderr)
            return 1
        text_out, error = dump(data)
        print(text_out)
        return 1 if error else 0
    print("usage: formfix.py --write DIR | --dump FILE", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
