#!/usr/bin/python3
"""DXF drawings written with ezdxf, read with pwrfdump and checked against ezdxf's own
geometry.

Usage: dxf_fixtures.py PWRFDUMP

Writes two R12 drawings into a scratch directory:
- entities.dxf: LINE (with and without thickness), CIRCLE and ARC with thickness (one on
  a tilted extrusion), TEXT, a 3-D POLYLINE, a polyface mesh, a polygon mesh, a flat and a
  bent 3DFACE, an INSERT with rows and columns, and a nested insertion;
- extents.dxf: the same kinds without circles, arcs and texts (whose range boxes are
  centre +- radius on every axis, or depend on the font), with insertions turned by
  multiples of 90 degrees (the reader widens the range by the transformed corners of each
  entity's box, which is the tight box only for such turns).

For entities.dxf, every placement line pwrfdump prints must match, in order, what the
reader is expected to place for each entity as ezdxf sees it (insertions expanded with
multi_insert() and virtual_entities(), nested ones recursively): the points of each line,
times 1,000,000, within 1e-3 positional units (double reader). For extents.dxf, the range
pwrfdump prints (--range) must equal ezdxf's bbox.extents() times 1,000,000.

pwrfdump prints the values of a DXF drawing in positional units, and they are compared as
printed.

The single-precision reader (--real float) is checked too, with a tolerance of a few
units in the seventh significant digit of each value.

Exit status: 0 when everything agrees, 1 on a difference, 77 (skip) without ezdxf.
"""
import math
import os
import re
import subprocess
import sys
import tempfile

SKIP = 77
M = 1000000.0

try:
    import ezdxf
    from ezdxf import bbox
except ImportError:
    ezdxf = None


def add_block_content(doc):
    leaf = doc.blocks.new("LEAF", base_point=(0.5, 0.25, 0))
    leaf.add_line((0, 0, 0), (1, 0.5, 0.25), dxfattribs={"thickness": 0.5})
    leaf.add_3dface([(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)])
    leaf.add_circle((0.5, 0.5, 0), 0.25, dxfattribs={"thickness": 0.125})
    tree = doc.blocks.new("TREE", base_point=(0, 0, 0))
    tree.add_line((0, 0, 0), (0, 0, 2))
    tree.add_blockref("LEAF", (1, 0, 2), dxfattribs={"rotation": 30, "xscale": 0.5,
                                                     "yscale": 0.5, "zscale": 0.5})


def write_entities(path):
    doc = ezdxf.new("R12")
    doc.layers.add("WALLS", color=3)
    msp = doc.modelspace()
    msp.add_line((1, 2, 3), (4, 5, 6), dxfattribs={"thickness": 2, "layer": "WALLS"})
    msp.add_line((-1, 0.5, 0), (2, -3, 1.5))
    msp.add_circle((2, 3, 1), 1.5, dxfattribs={"thickness": 0.5})
    msp.add_circle((1, -2, 0.5), 0.75, dxfattribs={"thickness": 1, "extrusion": (0.6, 0, 0.8)})
    msp.add_arc((0, 0, 0), 2, 30, 120, dxfattribs={"thickness": 1})
    msp.add_text("Orvanta", dxfattribs={"insert": (1, 1, 0), "height": 0.25, "rotation": 30})
    msp.add_text("Mirror", dxfattribs={"insert": (1, 2, 3), "height": 0.5,
                                       "extrusion": (0, 0, -1)})
    msp.add_polyline3d([(0, 0, 0), (1, 2, 3), (-2, 1, 0.5), (4, 4, 4)])
    pf = msp.add_polyface()
    pf.append_faces([[(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)],
                     [(0, 0, 0), (1, 0, 0), (0.5, 0, 1)],
                     [(1, 0, 0), (1, 1, 0), (0.5, 0, 1)]])
    mesh = msp.add_polymesh(size=(3, 4))
    for m in range(3):
        for n in range(4):
            mesh.set_mesh_vertex((m, n), (n * 0.5, m * 0.75, math.sin(m + n)))
    msp.add_3dface([(5, 5, 0), (6, 5, 0), (6, 6, 0), (5, 6, 0)])
    msp.add_3dface([(5, 5, 0), (6, 5, 0), (6, 6, 0.5), (5, 6, 0)])
    add_block_content(doc)
    ins = msp.add_blockref("LEAF", (10, 0, 0), dxfattribs={"rotation": 15, "xscale": 2,
                                                          "yscale": 2, "zscale": 2})
    ins.dxf.column_count = 3
    ins.dxf.row_count = 2
    ins.dxf.column_spacing = 1.5
    ins.dxf.row_spacing = 2.5
    msp.add_blockref("TREE", (-10, 5, 1), dxfattribs={"rotation": 45})
    doc.saveas(path)


def write_extents(path):
    doc = ezdxf.new("R12")
    msp = doc.modelspace()
    msp.add_line((1, 2, 3), (4, 5, 6))
    msp.add_polyline3d([(0, 0, 0), (1, 2, 3), (-2, 1, 0.5)])
    pf = msp.add_polyface()
    pf.append_faces([[(0, -4, 0), (1, -4, 0), (1, -3, 2)]])
    mesh = msp.add_polymesh(size=(2, 3))
    for m in range(2):
        for n in range(3):
            mesh.set_mesh_vertex((m, n), (n - 6, m, n * m))
    msp.add_3dface([(5, 5, 0), (6, 5, 0), (6, 6, 0.5), (5, 6, 0)])
    blk = doc.blocks.new("BOX", base_point=(0, 0, 0))
    blk.add_line((0, 0, 0), (1, 2, 1))
    blk.add_3dface([(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)])
    outer = doc.blocks.new("OUTER", base_point=(0, 0, 0))
    outer.add_blockref("BOX", (2, 0, 0), dxfattribs={"rotation": 90})
    ins = msp.add_blockref("BOX", (20, 0, 0), dxfattribs={"xscale": 2, "yscale": 2, "zscale": 2})
    ins.dxf.column_count = 2
    ins.dxf.row_count = 3
    ins.dxf.column_spacing = 3
    ins.dxf.row_spacing = 4
    msp.add_blockref("OUTER", (-20, 10, 1), dxfattribs={"rotation": 180})
    doc.saveas(path)


# ---- What the reader places for an entity as ezdxf sees it ----

def scaled(v):
    return [c * M for c in (v.x, v.y, v.z)]


def expected(e):
    """(kind, points, extra) of each placement call of entity e (after transforms)."""
    t = e.dxftype()
    if t == "LINE":
        s, end = e.dxf.start, e.dxf.end
        th = e.dxf.get("thickness", 0)
        if th:
            ext = ezdxf.math.Vec3(e.dxf.extrusion) * th
            return [("shape", [scaled(s), scaled(end), scaled(end + ext), scaled(s + ext)], {})]
        return [("lstring", [scaled(s), scaled(end)], {})]
    if t in ("CIRCLE", "ARC"):
        th = e.dxf.get("thickness", 0)
        if not th:
            return []
        centre = e.ocs().to_wcs(e.dxf.center)
        top = centre + ezdxf.math.Vec3(e.dxf.extrusion) * th
        extra = {"r": e.dxf.radius * M}
        if t == "ARC":
            start, end = e.dxf.start_angle, e.dxf.end_angle
            if end < start:
                end += 360
            extra["sweep"] = math.radians(end - start)
        return [("proj_arc", [scaled(centre), scaled(top)], extra)]
    if t == "TEXT":
        return [("text", [scaled(e.ocs().to_wcs(e.dxf.insert))], {})]
    if t == "3DFACE":
        v = [e.dxf.vtx0, e.dxf.vtx1, e.dxf.vtx2, e.dxf.vtx3]
        a, b, c = v[1] - v[0], v[3] - v[0], v[2] - v[0]
        n = a.cross(c).normalize()
        if abs(n.dot(b)) <= min(a.magnitude, b.magnitude, c.magnitude) / 100:
            return [("shape", [scaled(p) for p in v], {})]
        return [("bsurf", [scaled(p) for p in (v[0], v[1], v[3], v[2])], {})]
    if t == "POLYLINE":
        if e.is_poly_face_mesh:
            return [("facet", [scaled(vx.dxf.location) for vx in face[:-1]], {})
                    for face in e.faces()]
        if e.is_polygon_mesh:
            return [("bsurf", [scaled(vx.dxf.location) for vx in e.vertices], {})]
        return [("lstring", [scaled(p) for p in e.points()], {})]
    if t == "INSERT":
        out = []
        for single in e.multi_insert():
            for sub in single.virtual_entities():
                out += expected(sub)
        return out
    return []


POINT = re.compile(r"\(([^()]*)\)")
LINE = re.compile(r"^\d+ (\w+) #\d+ ")


def placements(out):
    result = []
    for line in out.splitlines():
        m = LINE.match(line)
        if not m:
            continue
        kind = m.group(1)
        body = line[m.end():]
        if kind == "text":
            body = body.split(' "', 1)[0]
        pts = [[float(c) for c in p.split(",")] for p in POINT.findall(body)]
        extra = {}
        r = re.search(r" r=([^,]+),", body)
        if r:
            extra["r"] = float(r.group(1))
        s = re.search(r" sweep=(\S+)", body)
        if s:
            extra["sweep"] = float(s.group(1))
        result.append((kind, pts, extra))
    return result


def close(a, b, tol):
    return abs(a - b) <= tol


def tolerance(real, values):
    if real == "double":
        return 1e-3
    big = max([abs(v) for v in values] + [1.0])
    return 1e-3 + 2e-6 * big


def dump(pwrfdump, real, *args):
    run = subprocess.run([pwrfdump, "--real", real, *args], capture_output=True, text=True)
    if run.returncode != 0:
        raise RuntimeError("pwrfdump %s failed: %s" % (" ".join(args), run.stderr))
    return run.stdout


def check_entities(pwrfdump, path, real):
    doc = ezdxf.readfile(path)
    want = []
    for e in doc.modelspace():
        want += expected(e)
    got = placements(dump(pwrfdump, real, path))
    problems = []
    if [k for k, _, _ in got] != [k for k, _, _ in want]:
        problems.append("placement kinds differ:\n  got  %s\n  want %s"
                        % ([k for k, _, _ in got], [k for k, _, _ in want]))
        return problems
    for i, ((kind, gp, gx), (_, wp, wx)) in enumerate(zip(got, want)):
        if kind == "facet":
            gp = gp[:len(wp)]
        if kind == "proj_arc":
            gp = gp[:2]
        if len(gp) != len(wp):
            problems.append("#%d %s: %d points, want %d" % (i, kind, len(gp), len(wp)))
            continue
        for j, (g, w) in enumerate(zip(gp, wp)):
            tol = tolerance(real, w)
            if not all(close(a, b, tol) for a, b in zip(g, w)):
                problems.append("#%d %s point %d: %s, want %s" % (i, kind, j, g, w))
        for key, value in wx.items():
            tol = tolerance(real, [value]) if key == "r" else 1e-6
            if key not in gx or not close(gx[key], value, tol):
                problems.append("#%d %s %s: %s, want %s" % (i, kind, key, gx.get(key), value))
    return problems


def check_extents(pwrfdump, path, real):
    doc = ezdxf.readfile(path)
    box = bbox.extents(doc.modelspace())
    want = [c * M for c in (*box.extmin, *box.extmax)]
    out = dump(pwrfdump, real, "--range", path)
    m = re.search(r"^range \(([^)]*)\) \(([^)]*)\)$", out, re.M)
    if not m:
        return ["no range line in pwrfdump's output"]
    got = [float(c) for c in (m.group(1) + "," + m.group(2)).split(",")]
    tol = tolerance(real, want)
    if not all(close(a, b, tol) for a, b in zip(got, want)):
        return ["range %s, want %s" % (got, want)]
    return []


def main():
    if len(sys.argv) != 2:
        print(__doc__.splitlines()[2])
        return 2
    if ezdxf is None:
        print("skipped: python3-ezdxf is not installed")
        return SKIP
    pwrfdump = sys.argv[1]
    problems = []
    with tempfile.TemporaryDirectory() as tmp:
        entities = os.path.join(tmp, "entities.dxf")
        extents = os.path.join(tmp, "extents.dxf")
        write_entities(entities)
        write_extents(extents)
        for real in ("double", "float"):
            problems += ["%s: entities: %s" % (real, p)
                         for p in check_entities(pwrfdump, entities, real)]
            problems += ["%s: extents: %s" % (real, p)
                         for p in check_extents(pwrfdump, extents, real)]
    for p in problems:
        print("FAIL:", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
