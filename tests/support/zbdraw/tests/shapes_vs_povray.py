#!/usr/bin/python3
"""zbdraw's shaded curved and complex elements against POV-Ray's render of the same surfaces.

    shapes_vs_povray.py ZBDRAW SCENEGEN [WORK_DIR]

DXF drawings written with ezdxf (a circle with a thickness, walls of a bulged polyline with
a thickness, closed bulged polylines, a polyface mesh of planar faces, a closed polygon
mesh) are compared with POV-Ray meshes of the same surfaces, their arcs cut into 4096
chords a turn so that they follow the true curves; the DGN torus and cone scenes of
scenegen with its analytic POV-Ray scenes. As in dxf_vs_povray.py the pixels each image
covers must be the same, except on the edges of POV-Ray's coverage, here two pixels wide
for curved surfaces (the viewer's chords lie up to half a pixel inside the curve at the
centre's depth, more for the near side of a surface seen in perspective). Exit 77 when
ezdxf, numpy or POV-Ray is missing.
"""
import math
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dxf_vs_povray as base  # noqa: E402  (exits 77 without ezdxf or numpy)

numpy = base.numpy
ezdxf = base.ezdxf
CHORDS_PER_TURN = 4096


def bulge_points(p, q, bulge):
    """Points from p to q (excluded) along the DXF bulge arc (straight when 0)."""
    if bulge == 0:
        return [p]
    theta = 4 * math.atan(bulge)
    dx, dy = q[0] - p[0], q[1] - p[1]
    chord = math.hypot(dx, dy)
    radius = chord / (2 * math.sin(abs(theta) / 2))
    # The centre lies to the left of p->q for a counter-clockwise (positive) bulge when
    # the arc is less than a half turn.
    mx, my = (p[0] + q[0]) / 2, (p[1] + q[1]) / 2
    h = radius * math.cos(abs(theta) / 2)
    nx, ny = -dy / chord, dx / chord
    sign = 1 if (bulge > 0) == (abs(theta) < math.pi) else -1
    cx, cy = mx + sign * h * nx, my + sign * h * ny
    a0 = math.atan2(p[1] - cy, p[0] - cx)
    n = max(8, int(CHORDS_PER_TURN * abs(theta) / (2 * math.pi)))
    return [(cx + radius * math.cos(a0 + theta * i / n), cy + radius * math.sin(a0 + theta * i / n))
            for i in range(n)]


def outline(vertices):
    """A closed polyline's outline: vertices (x, y, bulge) to points."""
    pts = []
    for i, (x, y, b) in enumerate(vertices):
        nx, ny, _ = vertices[(i + 1) % len(vertices)]
        pts += bulge_points((x, y), (nx, ny), b)
    return pts


def wall(pts, z0, z1):
    return [[(p[0], p[1], z0), (q[0], q[1], z0), (q[0], q[1], z1), (p[0], p[1], z1)]
            for p, q in zip(pts, pts[1:] + pts[:1])]


def write_pov(path, faces, polygons, view):
    """base.write_pov's camera and faces, with flat polygons added."""
    base.write_pov(path, faces, view)
    with open(path, "a") as out:
        for poly in polygons:
            out.write("polygon { %d, %s pigment { color rgb 1 } finish { ambient 1 diffuse 0 } }\n"
                      % (len(poly) + 1, ", ".join(base.pov(p) for p in poly + poly[:1])))


def view_of(direction, target, height):
    return {"direction": direction, "target": target, "height": height}


def scene_circle_wall():
    ring = [(5 * math.cos(2 * math.pi * i / CHORDS_PER_TURN), 5 * math.sin(2 * math.pi * i / CHORDS_PER_TURN))
            for i in range(CHORDS_PER_TURN)]

    def write(msp, doc):
        msp.add_circle((0, 0, 0), 5, dxfattribs={"thickness": 8, "color": 1})
    return wall(ring, 0, 8), [], write, view_of((0.6, -0.8, 0.5), (0, 0, 3), 30)


WALL = [(0, 0, 1), (10, 0, 0), (10, 10, 0.5), (0, 10, 0)]
FLAT = [(20, 0, 0.6), (30, 0, 0), (30, 10, 0), (20, 10, -0.4)]


def scene_bulged_polylines():
    def write(msp, doc):
        p = msp.add_polyline2d([(x, y, 0, 0, b) for x, y, b in WALL], format="xyseb",
                               dxfattribs={"thickness": 4, "color": 2})
        p.close(True)
        q = msp.add_polyline2d([(x, y, 0, 0, b) for x, y, b in FLAT], format="xyseb",
                               dxfattribs={"color": 3})
        q.close(True)
    flat = [(x, y, 0.0) for x, y in outline(FLAT)]
    return wall(outline(WALL), 0, 4), [flat], write, view_of((0.3, -0.9, 0.6), (15, 5, 0), 40)


def scene_meshes():
    # A polyface box without its top, and a closed mesh of eight planar sides.
    box = [[(0, 0, 0), (6, 0, 0), (6, 4, 0), (0, 4, 0)], [(0, 0, 0), (6, 0, 0), (6, 0, 3), (0, 0, 3)],
           [(6, 0, 0), (6, 4, 0), (6, 4, 3), (6, 0, 3)], [(6, 4, 0), (0, 4, 0), (0, 4, 3), (6, 4, 3)],
           [(0, 4, 0), (0, 0, 0), (0, 0, 3), (0, 4, 3)]]
    ring = [(14 + 4 * math.cos(2 * math.pi * i / 8), 2 + 4 * math.sin(2 * math.pi * i / 8)) for i in range(8)]
    sides = wall(ring, 0, 5)

    def write(msp, doc):
        mesh = msp.add_polyface(dxfattribs={"color": 4})
        for f in box:
            mesh.append_face(f)
        grid = msp.add_polymesh(size=(2, 8), dxfattribs={"color": 5})
        for j, (x, y) in enumerate(ring):
            grid.set_mesh_vertex((0, j), (x, y, 0))
            grid.set_mesh_vertex((1, j), (x, y, 5))
        grid.close(m_close=False, n_close=True)
    return box + sides, [], write, view_of((0.4, -0.9, 0.7), (9, 2, 2), 30)


def widened(mask, pixels):
    """The mask grown by `pixels` in every direction (square neighbourhoods)."""
    for _ in range(pixels):
        padded = numpy.pad(mask, 1, mode="edge")
        grown = numpy.zeros_like(mask)
        for dy in (0, 1, 2):
            for dx in (0, 1, 2):
                grown |= padded[dy:dy + mask.shape[0], dx:dx + mask.shape[1]]
        mask = grown
    return mask


def covered_alike(name, ours_file, theirs_file, band):
    ours = base.covered(base.read_ppm(ours_file))
    theirs = base.covered(base.read_ppm(theirs_file))
    inner = ~widened(base.edges(theirs), band - 1)
    missing = int((theirs & ~ours & inner).sum())
    extra = int((ours & ~theirs & inner).sum())
    print("%s: POV-Ray covers %d pixels, zbdraw %d; missing %d, extra %d off the edges"
          % (name, int(theirs.sum()), int(ours.sum()), missing, extra))
    return theirs.sum() > 1000 and missing == 0 and extra == 0


def povray(pov_file, out):
    subprocess.run(["povray", "+I" + pov_file, "+O" + out, "+W%d" % base.WIDTH,
                    "+H%d" % base.HEIGHT, "-D", "-V", "-A", "+FP"], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def check_dxf(name, scene, zbdraw, work):
    faces, polygons, write, view = scene()
    dxf = os.path.join(work, name + ".dxf")
    pov_file = os.path.join(work, name + ".pov")
    ours, theirs = (os.path.join(work, name + s) for s in ("_zb.ppm", "_pov.ppm"))
    base.write_dxf(dxf, write, view)
    write_pov(pov_file, faces, polygons, view)
    subprocess.run([zbdraw, dxf, ours, "--mode", "shade"], check=True)
    povray(pov_file, theirs)
    return covered_alike(name, ours, theirs, 2)


def check_dgn(name, zbdraw, scenegen, work):
    dgn = os.path.join(work, name + ".dgn")
    pov_file = os.path.join(work, name + ".pov")
    ours, theirs = (os.path.join(work, name + s) for s in ("_zb.ppm", "_pov.ppm"))
    subprocess.run([scenegen, name, dgn], check=True)
    subprocess.run([scenegen, name + "-pov", pov_file, str(base.WIDTH), str(base.HEIGHT)], check=True)
    subprocess.run([zbdraw, dgn, ours, "--mode", "shade", "-w", str(base.WIDTH), "-h",
                    str(base.HEIGHT)], check=True)
    povray(pov_file, theirs)
    return covered_alike(name, ours, theirs, 2)


def main(argv):
    if len(argv) not in (3, 4):
        sys.stderr.write(__doc__)
        return 2
    if not shutil.which("povray"):
        print("povray is needed")
        return 77
    zbdraw, scenegen = argv[1], argv[2]
    work = argv[3] if len(argv) == 4 else tempfile.mkdtemp(prefix="zbdraw_shapes_pov_")
    ok = True
    for name, scene in (("circle_wall", scene_circle_wall), ("bulged", scene_bulged_polylines),
                        ("meshes", scene_meshes)):
        ok = check_dxf(name, scene, zbdraw, work) and ok
    for name in ("tori", "cones"):
        ok = check_dgn(name, zbdraw, scenegen, work) and ok
    if len(argv) == 3:
        shutil.rmtree(work)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
