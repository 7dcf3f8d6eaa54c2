#!/usr/bin/python3
"""Form files for the forms library's tests, assembled field by field with struct from the
form-file layout (docs/forms.md, "Form files"): little-endian, no padding, texts as a
16-bit length and the bytes, labels 16-bit in versions 3 and 4 and 32-bit in version 5.

As a program: form_file.py OUTDIR writes every fixture of FIXTURES into OUTDIR as
NAME.frm, and NAME.prefixes (one line: the offsets at which a cut copy of the file must
fail) for the fixtures whose every shorter copy is to fail.
"""
import os
import struct
import sys

NO_LABEL = 14648


def text(s):
    b = s.encode("latin-1") if isinstance(s, str) else s
    return struct.pack("<h", len(b)) + b


def label(version, value):
    return struct.pack("<i" if version == 5 else "<h", value)


def header(version, hint, attrs=0, box=(100, 100, 300, 200), colour=4, start=None,
           texts=(), reserved=b"\0\0", magic=b"FIform", level=0, form_text="form",
           collapse_file=""):
    x1, y1, x2, y2 = box
    out = reserved + magic + struct.pack("<h", version) + text(form_text)
    out += struct.pack("<iii", 7, attrs, level)
    out += struct.pack("<4h", x1, y1, x2, y2)
    out += struct.pack("<2h", x2 - x1, y2 - y1)
    out += struct.pack("<2h", 0, 0)
    out += struct.pack("<2h", 5, 6)
    out += struct.pack("<BB", colour, 0) + text(collapse_file) + struct.pack("<B", 1)
    out += struct.pack("<h", len(texts)) + b"".join(text(t) for t in texts)
    if start is None:
        start = NO_LABEL if version == 3 else -1
    if version == 3:
        out += struct.pack("<5d", 0, 0, 0, 0, 0) + struct.pack("<h", start)
    elif version == 4:
        out += struct.pack("<hh", 0, start)
    else:
        out += struct.pack("<i", start)
    return out + struct.pack("<h", hint)


def head(version, gtype, lab, gversion=5):
    return struct.pack("<hh", gtype, gversion) + label(version, lab)


def common(version, box=(10, 10, 60, 30), attrs=0, value=0.0, txt="", linked=NO_LABEL,
           nxt=0, name_flag=0, tags=b"", font="dutch801", off_colour=2, on_colour=6,
           extra=(0, 0), depth=0, commands=("", "")):
    if version == 3:
        out = struct.pack("<ddi", 0, 0, 0)
    else:
        out = tags + struct.pack("<h", 0)
    x1, y1, x2, y2 = box
    out += label(version, linked) + label(version, nxt) + struct.pack("<h", name_flag)
    out += struct.pack("<4h", x1, y1, x2, y2) + struct.pack("<2h", x2 - x1, y2 - y1)
    out += struct.pack("<i", attrs) + struct.pack("<d", value)
    out += struct.pack("<h", 12) + struct.pack("<2h", 1, 1)
    out += text(txt) + text(commands[0]) + text(commands[1]) + text(font)
    out += struct.pack("<BBbbbbB", 0, 1, off_colour, on_colour, extra[0], extra[1], depth)
    return out


def tag(number, fmt, value):
    return struct.pack("<h", number) + struct.pack(fmt, value)


def extras(version, gtype, on_text="on", name="named"):
    """The type extras of a record whose common body is otherwise default."""
    if gtype == 1:
        return struct.pack("<B", 1) + struct.pack("<dd", 0, 10) + struct.pack("<BBB", 0, 5, 1)
    if gtype == 5:
        return (struct.pack("<B", 0) + struct.pack("<dd", 0, 1) + struct.pack("<hh", 8, 0)
                + struct.pack("<BBBB", 0, 0, 5, 1))
    if gtype == 6:
        return struct.pack("<hhhB", 0, 0, 0, 0)
    if gtype == 7:
        return struct.pack("<B", 1)
    if gtype == 8:
        return struct.pack("<BhB", 1, -1, 0)
    if gtype == 9:
        return struct.pack("<B", 0) + struct.pack("<dd", 10, 10)
    if gtype == 10:
        return struct.pack("<Bh", 1, -1)
    if gtype == 12:
        return struct.pack("<B", 0) + struct.pack("<ddd", 0.25, 100, 0)
    return b""


def field_block(version, rows=("one", "two"), max_rows=0, lst=True):
    out = struct.pack("<7h", 0, 0, max_rows, 3, 0, 10, len(rows))
    out += struct.pack("<dd", 0, 0) + struct.pack("<B", 0) + text("%s")
    for r in rows:
        out += text(r) + struct.pack("<h", 0)
    out += struct.pack("<i", 0)
    if not lst:
        return out + struct.pack("<B", 0)
    out += struct.pack("<B", 1) + head(version, 3, -5)
    out += common(version, box=(10, 40, 60, 80))
    out += struct.pack("<7h", 0, 0, 0, 3, 0, 10, 0) + struct.pack("<dd", 0, 0)
    out += struct.pack("<B", 0) + text("") + struct.pack("<i", 0) + struct.pack("<B", 0)
    return out


def multi_column_block(version):
    out = struct.pack("<BB", 0, 0) + struct.pack("<i", 2)
    for i, lab in enumerate((40, 41)):
        out += head(version, 3, lab) + common(version, box=(100 + 40 * i, 10, 140 + 40 * i, 60),
                                              extra=(3, 1))
        out += field_block(version, rows=("a",), lst=False)
    return out + struct.pack("<hhH", 2, 2, 0) + struct.pack("<i", 0xF)


def all_types(version):
    """One gadget of every type, a group holding two of them and a nested group."""
    body = b""
    lab = 20
    for gtype in range(1, 15):
        attrs = 0x100 if gtype == 2 else 0
        body += head(version, gtype, lab) + common(version, attrs=attrs, txt="t%d" % gtype,
                                                    name_flag=1 if gtype == 7 else 0)
        if gtype == 2:
            body += text("on text")
        elif gtype == 3:
            body += field_block(version)
        elif gtype == 7:
            body += struct.pack("<B", 1) + text("named")
        elif gtype == 13:
            body += multi_column_block(version)
        else:
            body += extras(version, gtype)
        lab += 1
    group = head(version, 0, 50) + struct.pack("<hBB", 2, 0, 1)
    group += struct.pack("<d", 0) if version == 3 else struct.pack("<h", 0)
    group += head(version, 4, 51) + common(version)
    group += head(version, 0, 52) + struct.pack("<hBB", 1, 0, 0)
    group += struct.pack("<d", 0) if version == 3 else struct.pack("<h", 0)
    group += head(version, 14, 53) + common(version)
    return header(version, 4) + body + group + struct.pack("<h", -1)


def one(version, gtype, lab, hint=4, start=None, **kw):
    rec = head(version, gtype, lab, kw.pop("gversion", 5)) + common(version, **kw)
    return header(version, hint, start=start) + rec + extras(version, gtype) + struct.pack("<h", -1)


END = struct.pack("<h", -1)

# Forms the formsdemo tests drive: gauge 12 of value 3, disabled button 13, button 14 and
# rectangle 15 of 3-D style 1.
DEMO = (header(5, 4, box=(100, 100, 300, 200))
        + head(5, 9, 12) + common(5, box=(10, 10, 60, 30), value=3.0) + extras(5, 9)
        + head(5, 7, 13) + common(5, box=(70, 10, 120, 30), attrs=0x2) + extras(5, 7)
        + head(5, 7, 14) + common(5, box=(130, 10, 180, 30)) + extras(5, 7)
        + head(5, 10, 15) + common(5, box=(10, 50, 60, 90), depth=1) + extras(5, 10)
        + END)

FIXTURES = {
    "demo": DEMO,
    "empty_form": header(5, 0, box=(100, 100, 300, 200)),
    "reserved_bytes": header(5, 0, reserved=b"\xa5\x5a"),
    "magic_case": header(5, 0, magic=b"FIForm"),
    "version2": header(2, 0),
    "version6": header(6, 0),
    "hint0_with_records": header(4, 0) + head(4, 9, 12) + common(4) + extras(4, 9) + END,
    "start3_none": header(3, 0, start=NO_LABEL),
    "start4_14648": header(4, 0, start=NO_LABEL),
    "labels5": (header(5, 4, start=2147483647)
                + head(5, 9, 2147483647) + common(5, linked=70001, nxt=2147483000)
                + extras(5, 9) + head(5, 9, 70001) + common(5) + extras(5, 9) + END),
    "slider_v4": one(4, 1, 12, gversion=4, on_colour=5),
    "slider_v5": one(4, 1, 12, gversion=5, on_colour=5),
    "group_empty": (header(4, 4) + head(4, 0, 30) + struct.pack("<hBBh", 0, 0, 0, 0)
                    + head(4, 14, 31) + common(4) + END),
    "tags": (header(5, 4) + head(5, 14, 12)
             + common(5, value=2.5, tags=tag(23, "<i", -1) + tag(17, "<h", -1)
                      + tag(10, "<d", 1.0) + tag(9, "<B", 1) + tag(18, "<b", 3))
             + END),
    "type15": header(5, 4) + head(5, 15, 12) + common(5) + END,
    "all_types3": all_types(3),
    "all_types4": all_types(4),
    "all_types5": all_types(5),
}


def negative_text():
    """A record whose text length is -1."""
    rec = head(5, 14, 12) + common(5, txt="abc")
    cut = rec.index(text("abc"))
    return header(5, 4) + rec[:cut] + struct.pack("<h", -1) + b"abc" + rec[cut + 5:] + END


FIXTURES["negative_text"] = negative_text()

# Every shorter copy of these fails: the gadget list ends only at its closing -1, and a
# form without gadgets ends with its header.
PREFIX_FIXTURES = ("all_types3", "all_types4", "all_types5", "labels5", "tags", "demo",
                   "empty_form")


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, data in FIXTURES.items():
        with open(os.path.join(out, name + ".frm"), "wb") as f:
            f.write(data)
    with open(os.path.join(out, "prefix_fixtures.txt"), "w") as f:
        f.write("\n".join(PREFIX_FIXTURES) + "\n")


if __name__ == "__main__":
    main()
