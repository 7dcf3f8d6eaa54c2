#!/usr/bin/python3
"""frmc's form files read back by formfix's decoder (written from the file layout, not from
frmc): each description decodes to the values it describes, and the fields it leaves out
to the documented defaults, in every version it is compiled as.

usage: frmc_decode_test.py FRMC FORMFIX_DIR
"""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
FRMC = sys.argv[1]
sys.path.insert(0, sys.argv[2])
import formfix  # noqa: E402

ONE_TURN = 0.15915494309189535
NO_LINK = 14648

EXTRA_DEFAULTS = {
    "slider": {"orientation": 1, "low": 0.0, "high": 100.0, "display-mode": 0,
               "field-width": 0, "decimals": 0},
    "field": {"value-type": 0, "select-mode": 0, "max-rows": 0, "visible-rows": 1,
              "max-chars": 0, "visible-chars": 10, "low": 0.0, "high": 0.0,
              "justification": 0, "format": "", "rows": [], "mode": 0, "list-present": 0},
    "dial": {"direction": -1, "zero-angle": 0.0, "units-per-radian": ONE_TURN, "ticks": 0,
             "second-value": 0, "display-mode": 0, "no-border": 0, "field-width": 0,
             "decimals": 0},
    "text": {"ignored": 0, "layout": [0, 0], "justification": 0},
    "button": {"auto-pop": 0},
    "line": {"weight": 0, "line-style": -1, "extra-byte": 0},
    "gauge": {"orientation": 1, "segments": 10.0, "high": 100.0},
    "rectangle": {"weight": 0, "line-style": -1},
    "scrollbar": {"orientation": 0, "view": 0.1, "high": 100.0, "low": 0.0},
    "multicolumn": {"no-pass-on": 0, "single-select": 0, "first-column": 0, "mode": 0},
}


def gadget(version, kind, lab, box, fields=None, columns=None):
    r = {"type": formfix.TYPE_NAMES.index(kind), "gadget-version": 5, "label": lab,
         "link": NO_LINK, "next": 0, "name-flag": 0, "box": list(box),
         "reference": [box[2] - box[0], box[3] - box[1]], "attributes": 0, "value": 0.0,
         "font-size": 15, "symbol-scale": [1, 1], "text": "", "first-command": "",
         "second-command": "", "font": "", "off-symbol": 0, "on-symbol": 0, "off-colour": 2,
         "on-colour": 2, "extra-colours": [0, 0], "style": 0}
    if version == 3:
        r["v3-values"] = [0.0, 0.0, 0]
    else:
        r["tags"] = []
    r.update(EXTRA_DEFAULTS.get(kind, {}))
    if columns is not None:
        r.update({"column-slots": len(columns), "columns-records": columns,
                  "columns": len(columns), "visible-columns": len(columns)})
    r.update(fields or {})
    return r


def group(version, lab, members, fields=None):
    r = {"type": 0, "gadget-version": 5, "label": lab, "no-pass-on": 0, "single-select": 0,
         "ignored": 0, "members": members}
    r.update(fields or {})
    return r


def header(version, area, hint, fields=None):
    h = {"reserved": 0, "version": version, "text": "", "value": 0, "attributes": 0,
         "level": 0, "area": list(area), "reference": [area[2] - area[0], area[3] - area[1]],
         "kept": [0, 0], "collapse-at": list(area[:2]), "colour": 4, "collapse-symbol": ["", 0],
         "screen": 1, "texts": [], "start": -1, "hint": hint}
    if version == 3:
        h["reals"] = [0.0] * 5
    if version == 4:
        h["ignored"] = 0
    h.update(fields or {})
    return h


def every_type(v):
    column = lambda lab, box, fields: gadget(v, "field", lab, box, fields)
    records = [
        gadget(v, "slider", 11, (10, 10, 210, 40), {
            "value": 2.5, "on-colour": 7, "low": -5.0, "high": 5.0, "display-mode": 7,
            "field-width": 4, "decimals": 1}),
        gadget(v, "toggle", 12, (10, 50, 110, 80), {
            "attributes": 0x100, "text": "Off", "on-text": "On", "off-colour": 9, "link": 11}),
        gadget(v, "field", 13, (10, 90, 200, 120), {
            "next": 14, "value-type": 1, "select-mode": 2, "max-rows": 20, "visible-rows": 3,
            "max-chars": 8, "visible-chars": 6, "low": 1.0, "high": 99.0, "justification": 1,
            "format": "%d", "rows": [["7", 1], ["8", 0]], "mode": 0x811, "list-present": 1,
            "list": gadget(v, "field", 41, (10, 120, 200, 200), {
                "attributes": 1, "rows": [["one", 0], ["two", 1]], "mode": 0x400})}),
        gadget(v, "checklist", 14, (220, 10, 300, 30), {
            "attributes": 0x102, "text": "Check", "font": "dutch801", "font-size": 12}),
        gadget(v, "dial", 15, (220, 40, 300, 120), {
            "direction": 1, "zero-angle": 1.5, "units-per-radian": 10.0, "ticks": 12,
            "second-value": 3, "display-mode": 6, "no-border": 1, "field-width": 5,
            "decimals": 2}),
        gadget(v, "text", 16, (10, 210, 100, 240), {
            "text": "Two\nlines", "style": 1, "ignored": 4, "layout": [5, 6],
            "justification": 2}),
        gadget(v, "button", 17, (110, 210, 180, 240), {
            "font": "FIsym", "off-symbol": 3, "on-symbol": 4, "extra-colours": [3, 11],
            "symbol-scale": [2, 3], "first-command": "cmd one", "second-command": "cmd two",
            "auto-pop": 1, "name-flag": 1, "name": "named"}),
        gadget(v, "line", 18, (0, 250, 400, 250), {
            "weight": 3, "line-style": 0, "extra-byte": 7}),
        gadget(v, "gauge", 19, (300, 130, 320, 200), {
            "value": 3.0, "orientation": 0, "segments": 8.0, "high": 40.0}),
        gadget(v, "rectangle", 20, (5, 5, 395, 295), {
            "style": 2, "on-colour": 8, "weight": 2, "line-style": -1}),
        gadget(v, "symbol", 21, (330, 130, 362, 162), {
            "font": "FIsym", "off-symbol": 16, "reference": [32, 32]}),
        gadget(v, "scrollbar", 22, (10, 260, 210, 286), {
            "orientation": 1, "view": 0.25, "high": 30.0, "low": 2.0}),
        # 456 = 0x1c8: extra colour A holds the low byte, B the high one.
        gadget(v, "multicolumn", 23, (220, 130, 290, 200), {
            "no-pass-on": 1, "single-select": 1, "extra-colours": [-56, 1],
            "visible-columns": 1, "first-column": 1, "mode": 0x85}, columns=[
                column(31, (232, 130, 260, 200), {"rows": [["a", 0]], "mode": 0x4000,
                                                  "extra-colours": [-56, 1]}),
                column(32, (264, 130, 290, 200), {"mode": 0x4000})]),
        gadget(v, "bezel", 24, (370, 10, 400, 40), {"gadget-version": 3, "value": 1.0}),
        group(v, 25, [
            gadget(v, "toggle", 26, (10, 300, 60, 315), {"value": 1.0}),
            gadget(v, "toggle", 27, (70, 300, 120, 315)),
            group(v, 28, [gadget(v, "bezel", 29, (130, 300, 150, 315))], {"no-pass-on": 1}),
        ], {"single-select": 1, "ignored": 2}),
        group(v, 30, []),
        gadget(v, "text", -5, (200, 300, 260, 315), {"text": "no group"}),
    ]
    return header(v, (10, 20, 410, 320), len(records), {
        "text": "every type", "value": 7, "attributes": 0x28, "level": 2,
        "reference": [380, 290], "kept": [3, 4], "collapse-at": [5, 6], "colour": 10,
        "collapse-symbol": ["FIsym", 9], "screen": 2, "texts": ["first", "second", "third"],
        "start": 13}), records


def tags(v):
    slider = gadget(v, "slider", 12, (10, 10, 210, 40), {"low": 1.0, "high": 9.0, "tags": [
        [1, 0.5], [8], [9, 2], [18, -1], [23, -7], [17, 300], [10, 2.5], [-4, 1.25], [36, 9],
        [39, 200], [18, 6]]})
    return header(v, (0, 0, 300, 100), 1), [slider]


def wide_labels(v):
    records = [
        gadget(v, "button", 70000, (10, 10, 60, 30), {"link": 2147483647,
                                                      "next": -2147483648}),
        group(v, 100000, [gadget(v, "bezel", 100001, (0, 0, 5, 5))]),
        gadget(v, "field", 80000, (10, 40, 100, 60), {
            "list-present": 1, "list": gadget(v, "field", -70000, (10, 60, 100, 120))}),
        gadget(v, "multicolumn", 90000, (10, 130, 200, 190),
               columns=[gadget(v, "field", 90001, (22, 130, 80, 190))]),
        gadget(v, "toggle", 2147483647, (200, 10, 250, 30)),
    ]
    return header(v, (0, 0, 300, 200), len(records), {"start": 2147483647}), records


def defaults(v):
    box = (0, 0, 10, 10)
    records = [gadget(v, "slider", 1, (0, 0, 100, 20))]
    for lab, kind in enumerate(["toggle", "field", "dial", "text", "button", "line", "gauge",
                                "rectangle", "scrollbar"], start=2):
        records.append(gadget(v, kind, lab, box))
    records.append(gadget(v, "multicolumn", 11, box, columns=[]))
    records.append(group(v, 12, []))
    return header(v, (0, 0, 100, 50), len(records)), records


def no_gadgets(v):
    return header(v, (1, 2, 3, 4), 0), []


# description, versions, expected (header, records) per version
CASES = [
    ("every_type.fd", (3, 4, 5), every_type),
    ("tags.fd", (4, 5), tags),
    ("wide_labels.fd", (5,), wide_labels),
    ("defaults.fd", (5,), defaults),
    (None, (3, 5), no_gadgets),
]


def without_offsets(value):
    if isinstance(value, dict):
        return {k: without_offsets(v) for k, v in value.items() if k != "offset"}
    if isinstance(value, list):
        return [without_offsets(v) for v in value]
    return value


def differences(got, want, where, out):
    if isinstance(got, dict) and isinstance(want, dict):
        for key in sorted(set(got) | set(want)):
            if key not in got:
                out.append("%s: %s missing" % (where, key))
            elif key not in want:
                out.append("%s: %s=%r not expected" % (where, key, got[key]))
            else:
                differences(got[key], want[key], where + "." + key, out)
    elif isinstance(got, list) and isinstance(want, list) and len(got) == len(want):
        for i, (g, w) in enumerate(zip(got, want)):
            differences(g, w, "%s[%d]" % (where, i), out)
    elif got != want or type(got) is not type(want) and not (
            isinstance(got, (int, float)) and isinstance(want, (int, float))):
        out.append("%s: %r, expected %r" % (where, got, want))


def main():
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        for name, versions, expected in CASES:
            source = os.path.join(HERE, name) if name else os.path.join(tmp, "no_gadgets.fd")
            if not name:
                with open(source, "w") as f:
                    f.write("area 1 2 3 4\n")
            for v in versions:
                out = os.path.join(tmp, "out.frm")
                run = subprocess.run([FRMC, "--version", str(v), source, out],
                                     capture_output=True, text=True)
                label = "%s as version %d" % (name or "no gadgets", v)
                if run.returncode != 0:
                    failures.append("%s: frmc failed: %s" % (label, run.stderr.strip()))
                    continue
                with open(out, "rb") as f:
                    data = f.read()
                try:
                    got = without_offsets(formfix.decode(data))
                except formfix.FormError as e:
                    failures.append("%s: %s" % (label, e))
                    continue
                head, records = expected(v)
                found = []
                differences(got["header"], head, "header", found)
                differences(got["records"], records, "records", found)
                if got["trailing"] != 0:
                    found.append("%d bytes after the closing head" % got["trailing"])
                if head["hint"] == 0 and len(data) != got_header_size(data):
                    found.append("bytes after a header of count hint 0")
                failures += ["%s: %s" % (label, f) for f in found]
    for f in failures:
        print(f)
    return 1 if failures else 0


def got_header_size(data):
    decoder = formfix.Decoder(data)
    decoder.header()
    return decoder.at


if __name__ == "__main__":
    sys.exit(main())
