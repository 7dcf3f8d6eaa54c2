#!/usr/bin/python3
"""zbdraw's shaded faces against POV-Ray's render of the same faces.

    dxf_vs_povray.py ZBDRAW [WORK_DIR]

Each scene is written twice: as an R12 drawing of 3DFACE entities with an *ACTIVE viewport
(ezdxf), and as POV-Ray triangles seen by the camera that viewport gives (the drawing's
"$scout" view at 1024 x 768: a 50 mm lens on 35 mm film across the width). zbdraw draws
the drawing shaded; POV-Ray renders the faces without anti-aliasing, flat white on black.
The pixels each image covers must be the same, except pixels on an edge of POV-Ray's
coverage (a pixel whose neighbourhood holds both covered and empty pixels). Exit 77 when
ezdxf, numpy or POV-Ray is missing.
"""
import math
import os
import shutil
import subprocess
import sys
import tempfile

try:
    import ezdxf
    import numpy
except ImportError:
    print("ezdxf and numpy are needed")
    sys.exit(77)

WIDTH, HEIGHT = 1024, 768
LENS = 50.0  # mm across 35 mm of film


def unit(a):
    n = math.sqrt(sum(c * c for c in a))
    return tuple(c / n for c in a)


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def cube(centre, half):
    """The six faces of an axis-aligned cube, as quadrilaterals."""
    cx, cy, cz = centre
    corners = [(cx + sx * half, cy + sy * half, cz + sz * half)
               for sz in (-1, 1) for sy in (-1, 1) for sx in (-1, 1)]
    quads = [(0, 1, 3, 2), (4, 5, 7, 6), (0, 1, 5, 4), (2, 3, 7, 6), (0, 2, 6, 4), (1, 3, 7, 5)]
    return [[corners[i] for i in q] for q in quads]


def pyramid(base, half, height):
    x, y, z = base
    b = [(x - half, y - half, z), (x + half, y - half, z), (x + half, y + half, z),
         (x - half, y + half, z)]
    top = (x, y, z + height)
    faces = [[b[0], b[1], b[2], b[3]]]
    faces += [[b[i], b[(i + 1) % 4], top, top] for i in range(4)]
    return faces


# Scenes: the faces in drawing coordinates (with the blocks expanded as the drawing's
# inserts place them), how the drawing holds them, and the viewport.
def scene_cube():
    faces = cube((0.0, 0.0, 0.0), 5.0)

    def write(msp, doc):
        for q in faces:
            msp.add_3dface(q, dxfattribs={"color": 1})
    return faces, write, {"direction": (0.6, -0.8, 0.5), "target": (0.0, 0.0, 0.0), "height": 30.0}


def scene_block():
    # A pyramid block inserted twice: moved, and moved, scaled by 2 and turned by 90 degrees.
    inserts = [((-12.0, 0.0, 0.0), 1.0, 0.0), ((10.0, 4.0, 0.0), 2.0, 90.0)]
    local = pyramid((0.0, 0.0, 0.0), 3.0, 5.0)
    faces = []
    for (ox, oy, oz), s, angle in inserts:
        c, sn = math.cos(math.radians(angle)), math.sin(math.radians(angle))
        for q in local:
            faces.append([(ox + s * (c * x - sn * y), oy + s * (sn * x + c * y), oz + s * z)
                          for x, y, z in q])

    def write(msp, doc):
        block = doc.blocks.new(name="PYRAMID")
        for q in local:
            block.add_3dface(q, dxfattribs={"color": 3})
        for origin, s, angle in inserts:
            msp.add_blockref("PYRAMID", origin,
                             dxfattribs={"xscale": s, "yscale": s, "zscale": s, "rotation": angle})
    return faces, write, {"direction": (0.3, -0.9, 0.6), "target": (0.0, 2.0, 2.0), "height": 40.0}


def write_dxf(path, write, view):
    doc = ezdxf.new("R12")
    write(doc.modelspace(), doc)
    doc.set_modelspace_vport(view["height"], center=(0, 0))
    vport = doc.viewports.get("*Active")[0]
    vport.dxf.direction = unit(view["direction"])
    vport.dxf.target = view["target"]
    vport.dxf.aspect_ratio = WIDTH / HEIGHT
    vport.dxf.focal_length = LENS
    doc.saveas(path)


def pov(p):
    """Drawing axes (right-handed, z up) to POV-Ray's (left-handed, y up)."""
    return "<%.17g,%.17g,%.17g>" % (p[0], p[2], p[1])


def write_pov(path, faces, view):
    d = unit(view["direction"])
    target = view["target"]
    aspect = WIDTH / HEIGHT
    reach = aspect * view["height"] * LENS / 35
    eye = tuple(t + c * reach for t, c in zip(target, d))
    w = (0.0, 1.0, 0.0) if abs(d[0]) < 1 / 64 and abs(d[1]) < 1 / 64 else (0.0, 0.0, 1.0)
    up = unit(cross(d, unit(cross(w, d))))
    focal = WIDTH * LENS / 35
    angle = math.degrees(2 * math.atan(WIDTH / 2 / focal))
    with open(path, "w") as out:
        out.write("#version 3.7;\nglobal_settings { assumed_gamma 1.0 }\n")
        out.write("camera { perspective location %s look_at %s sky %s right x*%.17g up y "
                  "angle %.17g }\n" % (pov(eye), pov(target), pov(up), aspect, angle))
        out.write("background { color rgb 0 }\nmesh {\n")
        for q in faces:
            for tri in ((q[0], q[1], q[2]), (q[0], q[2], q[3])):
                if tri[1] != tri[2]:
                    out.write(" triangle { %s, %s, %s }\n" % tuple(pov(p) for p in tri))
        out.write(" pigment { color rgb 1 } finish { ambient 1 diffuse 0 }\n}\n")


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    at += 1
    w, h = int(fields[1]), int(fields[2])
    return numpy.frombuffer(data, dtype=numpy.uint8, count=w * h * 3, offset=at).reshape(h, w, 3)


def covered(image):
    return image.max(axis=2) > 0


def edges(mask):
    """Pixels whose 3 x 3 neighbourhood holds both covered and empty pixels."""
    padded = numpy.pad(mask, 1, mode="edge")
    any_on = numpy.zeros_like(mask)
    all_on = numpy.ones_like(mask)
    for dy in (0, 1, 2):
        for dx in (0, 1, 2):
            window = padded[dy:dy + mask.shape[0], dx:dx + mask.shape[1]]
            any_on |= window
            all_on &= window
    return any_on & ~all_on


def check(name, scene, zbdraw, work):
    faces, write, view = scene()
    dxf = os.path.join(work, name + ".dxf")
    pov_file = os.path.join(work, name + ".pov")
    ours_file = os.path.join(work, name + "_zb.ppm")
    theirs_file = os.path.join(work, name + "_pov.ppm")
    write_dxf(dxf, write, view)
    write_pov(pov_file, faces, view)
    subprocess.run([zbdraw, dxf, ours_file, "--mode", "shade"], check=True)
    subprocess.run(["povray", "+I" + pov_file, "+O" + theirs_file, "+W%d" % WIDTH,
                    "+H%d" % HEIGHT, "-D", "-V", "-A", "+FP"], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    ours, theirs = covered(read_ppm(ours_file)), covered(read_ppm(theirs_file))
    inner = ~edges(theirs)
    missing = int((theirs & ~ours & inner).sum())
    extra = int((ours & ~theirs & inner).sum())
    print("%s: POV-Ray covers %d pixels, zbdraw %d; missing %d, extra %d off the edges"
          % (name, int(theirs.sum()), int(ours.sum()), missing, extra))
    return theirs.sum() > 1000 and missing == 0 and extra == 0


def main(argv):
    if len(argv) not in (2, 3):
        sys.stderr.write(__doc__)
        return 2
    if not shutil.which("povray"):
        print("povray is needed")
        return 77
    work = argv[2] if len(argv) == 3 else tempfile.mkdtemp(prefix="zbdraw_pov_")
    ok = True
    for name, scene in (("cube", scene_cube), ("block", scene_block)):
        ok = check(name, scene, argv[1], work) and ok
    if len(argv) == 2:
        shutil.rmtree(work)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
