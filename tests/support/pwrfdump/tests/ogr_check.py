#!/usr/bin/python3
"""Checks what pwrfdump reads from three-dimensional design files against GDAL's ogrinfo.

Usage: ogr_check.py PWRFDUMP DGN_SAMPLE_DIR

Files: the 3-D samples (e4.dgn, x.dgn, seed_3d.dgn, generated/gen3d_*.dgn) when present,
and fixtures that ogr2ogr writes at test time from a small GeoJSON file (default units,
and non-default units with a moved origin).

Compared, per element type: the number of elements ogrinfo reports as features against
the number of elements that received at least one placement call in pwrfdump. Types
compared: 3 line, 4 line string, 6 shape, 12 complex chain, 14 complex shape, 15 ellipse,
16 arc, 17 text, 18 surface, 19 solid. ogrinfo reports a complex chain, complex shape,
surface or solid as one feature with its components inside; the reader places the
components (or the pieces of a surface) under the element numbers of the components, so
a placed component of one of those headers counts for its header. Components of cells and
text nodes are reported and placed one by one and count for themselves.

For each line string (type 4) feature, the X and Y of its first vertex must equal those
of the first point pwrfdump prints for that element within 1e-6 master units. pwrfdump
prints design coordinates divided by the working units; ogrinfo also subtracts the
header's global origin (three D-floating values at words 620 to 631 of the design header),
which the check subtracts from pwrfdump's values too.

Element numbers: pwrfdump prints the pass's element number, which counts every element
read from the start of the file (the design header is 1, deleted elements count too);
ogrinfo's feature id is the element's index from 0, so element number = feature id + 1.

Exit status: 0 when everything agrees, 1 on a difference, 77 (skip) without ogrinfo and
ogr2ogr, or when no sample was there and the fixtures agree.
"""
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

SKIP = 77
COMPARED = (3, 4, 6, 12, 14, 15, 16, 17, 18, 19)
ABSORBING = (12, 14, 18, 19)
HEADERS = (2, 7, 12, 14, 18, 19)  # cell, text node, complex and surface headers
TOLERANCE = 1e-6


def vax_d(w):
    """A VAX D-floating value of four words."""
    if not any(w):
        return 0.0
    sign = -1.0 if w[0] & 0x8000 else 1.0
    exponent = (w[0] >> 7) & 0xFF
    fraction = ((w[0] & 0x7F) << 48) | (w[1] << 32) | (w[2] << 16) | w[3]
    return sign * (0.5 + fraction / float(1 << 56)) * 2.0 ** (exponent - 128)


def walk(path):
    """Type, complex flag and deleted flag of every element, by index from 0; and the
    words of the first element."""
    data = open(path, "rb").read()
    pos, out, first = 0, [], None
    while pos + 4 <= len(data):
        w0, follow = struct.unpack_from("<HH", data, pos)
        if w0 == 0xFFFF:
            break
        size = 4 + 2 * follow
        if first is None:
            n = min(follow + 2, (len(data) - pos) // 2)
            first = struct.unpack_from("<%dH" % n, data, pos)
        out.append(((w0 >> 8) & 0x7F, bool(w0 & 0x80), bool(w0 & 0x8000)))
        pos += size
    return out, first


def header_units(words):
    """Working units (positional units per master unit) and the global origin in
    positional units, from the design header."""
    def i32(at):
        v = (words[at] << 16) | words[at + 1]
        return v - (1 << 32) if v & 0x80000000 else v
    spm, ups = max(i32(556), 1), max(i32(558), 1)
    origin = [vax_d(words[620 + 4 * i:624 + 4 * i]) for i in range(3)] if len(words) > 631 \
        else [0.0, 0.0, 0.0]
    return float(spm * ups), origin


def ogr_features(path):
    """(feature id, element type, first vertex or None) of each feature."""
    out = subprocess.run(["ogrinfo", "-al", "-q", path], capture_output=True, text=True,
                         check=True).stdout
    features, fid, etype = [], None, None
    for line in out.splitlines():
        m = re.match(r"OGRFeature\(\w+\):(\d+)", line)
        if m:
            if fid is not None:
                features.append((fid, etype, None))
            fid, etype = int(m.group(1)), None
            continue
        m = re.match(r"\s+Type \(Integer\) = (\d+)", line)
        if m:
            etype = int(m.group(1))
            continue
        m = re.match(r"\s+LINESTRING Z? ?\(([^,)]*)", line)
        if m and fid is not None:
            xyz = [float(v) for v in m.group(1).split()]
            features.append((fid, etype, xyz))
            fid = None
    if fid is not None:
        features.append((fid, etype, None))
    return features


LINE = re.compile(r"^(\d+) (\w+) #(\d+) ")
FIRST_POINT = re.compile(r" n=\d+ \(([^)]*)\)")


def dump(pwrfdump, path):
    """{element number: (type, first point of its first line-string call or None)}."""
    run = subprocess.run([pwrfdump, path], capture_output=True, text=True)
    if run.returncode != 0:
        raise RuntimeError("pwrfdump failed on %s: %s" % (path, run.stderr.strip()))
    placed = {}
    for line in run.stdout.splitlines():
        m = LINE.match(line)
        if not m:
            continue
        etype, kind, number = int(m.group(1)), m.group(2), int(m.group(3))
        point = None
        if kind == "lstring":
            p = FIRST_POINT.search(line)
            if p:
                point = [float(v) for v in p.group(1).split(",")]
        old = placed.get(number)
        if old is None or (old[1] is None and point is not None):
            placed[number] = (etype, point)
    return placed


def counts_of_dump(placed, elements):
    counts = {}
    owners = set()
    for number in placed:
        index = number - 1
        if not 0 <= index < len(elements):
            continue
        owner = index
        if elements[index][1]:
            # The nearest header before it (headers may carry the complex bit too).
            j = index - 1
            while j >= 0 and elements[j][0] not in HEADERS and (elements[j][1] or
                                                                  elements[j][2]):
                j -= 1
            if j >= 0 and elements[j][0] in ABSORBING:
                owner = j
        owners.add(owner)
    for owner in owners:
        t = elements[owner][0]
        if t in COMPARED:
            counts[t] = counts.get(t, 0) + 1
    return counts


def check(pwrfdump, path):
    problems = []
    elements, header = walk(path)
    scale, origin = header_units(header)
    features = ogr_features(path)
    placed = dump(pwrfdump, path)

    ogr_counts = {}
    for _, t, _ in features:
        if t in COMPARED:
            ogr_counts[t] = ogr_counts.get(t, 0) + 1
    ours = counts_of_dump(placed, elements)
    for t in sorted(set(ogr_counts) | set(ours)):
        if ogr_counts.get(t, 0) != ours.get(t, 0):
            problems.append("type %d: ogrinfo %d, pwrfdump %d" %
                            (t, ogr_counts.get(t, 0), ours.get(t, 0)))

    for fid, t, xyz in features:
        if t != 4 or xyz is None:
            continue
        got = placed.get(fid + 1)
        if not got or got[1] is None:
            problems.append("line string %d: no line string placed" % fid)
            continue
        for axis in range(2):
            mine = got[1][axis] - origin[axis] / scale
            if abs(mine - xyz[axis]) > TOLERANCE:
                problems.append("line string %d: %s %.9f, ogrinfo %.9f" %
                                (fid, "XY"[axis], mine, xyz[axis]))
    return problems, ogr_counts


def fixture_geojson():
    helix = [[40 + 10 * ((i % 8) - 4) / 4.0, 60 + i * 0.1, i * 0.2] for i in range(150)]
    def feature(geometry):
        return {"type": "Feature", "properties": {}, "geometry": geometry}
    return {"type": "FeatureCollection", "features": [
        feature({"type": "LineString", "coordinates": [[0, 0, 0], [20, 20, 10]]}),
        feature({"type": "LineString",
                 "coordinates": [[-5.25, 3.5, 1], [7, -8.125, 2], [9, 9, 3], [12.5, 0, 4]]}),
        feature({"type": "LineString", "coordinates": helix}),
        feature({"type": "Polygon", "coordinates": [[[60, 0, 0], [70, 0, 5], [70, 10, 5],
                                                     [60, 10, 0], [60, 0, 0]]]}),
        feature({"type": "Polygon", "coordinates": [
            [[0, 30, 3], [20, 30, 3], [20, 50, 3], [0, 50, 3], [0, 30, 3]],
            [[5, 35, 3], [15, 35, 3], [15, 45, 3], [5, 35, 3]]]}),
        feature({"type": "Point", "coordinates": [10, 10, 5]}),
    ]}


def make_fixtures(tmp):
    src = os.path.join(tmp, "fixture.geojson")
    with open(src, "w") as f:
        json.dump(fixture_geojson(), f)
    made = []
    variants = [("fixture_default.dgn", []),
                ("fixture_units.dgn", ["-dsco", "MASTER_UNIT_NAME=m", "-dsco",
                                       "SUB_UNIT_NAME=mm", "-dsco",
                                       "SUB_UNITS_PER_MASTER_UNIT=1000", "-dsco",
                                       "UOR_PER_SUB_UNIT=10", "-dsco",
                                       "ORIGIN=-1000,-1000,-500"])]
    for name, options in variants:
        out = os.path.join(tmp, name)
        subprocess.run(["ogr2ogr", "-f", "DGN", "-dsco", "3D=YES"] + options + [out, src],
                       check=True, capture_output=True)
        made.append(out)
    return made


def main():
    if len(sys.argv) != 3:
        print(__doc__.splitlines()[2])
        return 2
    pwrfdump, samples = sys.argv[1], sys.argv[2]
    if not shutil.which("ogrinfo") or not shutil.which("ogr2ogr"):
        print("SKIP: ogrinfo and ogr2ogr are needed (gdal-bin)")
        return SKIP
    files = [os.path.join(samples, n) for n in ("e4.dgn", "x.dgn", "seed_3d.dgn")]
    generated = os.path.join(samples, "generated")
    if os.path.isdir(generated):
        files += sorted(os.path.join(generated, n) for n in os.listdir(generated)
                        if n.startswith("gen3d_") and n.endswith(".dgn"))
    files = [f for f in files if os.path.isfile(f)]
    if not files:
        print("skipped: the sample design files under %s are missing; checking the fixtures only"
              % samples)

    passed = failed = 0
    with tempfile.TemporaryDirectory() as tmp:
        for path in files + make_fixtures(tmp):
            problems, counts = check(pwrfdump, path)
            name = os.path.basename(path)
            summary = " ".join("%d:%d" % kv for kv in sorted(counts.items()))
            if problems:
                failed += 1
                print("FAIL %s (ogrinfo types %s)" % (name, summary))
                for p in problems:
                    print("  " + p)
            else:
                passed += 1
                print("ok   %s (types %s)" % (name, summary or "none"))
    print("%d passed, %d failed" % (passed, failed))
    if failed:
        return 1
    return 0 if files else SKIP


if __name__ == "__main__":
    sys.exit(main())
