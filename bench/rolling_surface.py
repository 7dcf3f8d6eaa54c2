#!/usr/bin/python3
"""Writes the rolling-surface scene of the reader and end-to-end benchmarks.

    rolling_surface.py dxf OUT.dxf [TRIANGLES]   an R12 drawing of 3DFACE triangles (ezdxf)
    rolling_surface.py pov OUT.pov [TRIANGLES]   the same triangles as one POV-Ray mesh2
    rolling_surface.py polyface OUT.dxf [TRIANGLES]   the same triangles as polyface meshes
    rolling_surface.py lakes OUT.dxf [TRIANGLES]   the polyface surface cut by a mirror
        plane (lakes in its valleys) under a low sun; beside OUT the view file (OUT with
        .kxa: the camera and the sun) and the materials (.mat and .pal: both cast shadows)
    rolling_surface.py lakes-pov OUT.pov [TRIANGLES]   the same scene for POV-Ray

Both files of a pair hold the same triangles and the same camera: the drawing's active
viewport (looked at by scanshade at 1024 x 768), or the lakes' view file, and the POV-Ray
camera that sees what that view sees. TRIANGLES defaults to 200,000 (about 60 MB of DXF).
"""
import math
import sys

LENS = 50.0  # mm on a 35 mm frame
WIDTH, HEIGHT = 1024, 768


def grid(triangles):
    """Columns and rows of quads (two triangles each) of a 5:2 surface."""
    quads = max(1, triangles // 2)
    rows = max(1, int(round(math.sqrt(quads * 2 / 5))))
    columns = max(1, quads // rows)
    return columns, rows


def height(x, y):
    return 1.5 * math.sin(0.23 * x) * math.cos(0.31 * y) + 0.4 * math.sin(0.05 * (x + y))


def vertices(columns, rows):
    step = 50.0 / columns
    return [[(i * step, j * step, height(i * step, j * step)) for i in range(columns + 1)]
            for j in range(rows + 1)]


def faces(columns, rows):
    for j in range(rows):
        for i in range(columns):
            yield (j, i), (j, i + 1), (j + 1, i + 1)
            yield (j, i), (j + 1, i + 1), (j + 1, i)


def camera(columns, rows):
    """Direction, target and view height of the active viewport."""
    step = 50.0 / columns
    extent_x, extent_y = columns * step, rows * step
    target = (extent_x / 2, extent_y / 2, 0.0)
    d = (0.35, -0.75, 0.56)
    n = math.sqrt(sum(c * c for c in d))
    direction = tuple(c / n for c in d)
    return direction, target, 0.62 * extent_x


# An R12 polyface mesh numbers its vertices with 16-bit integers: the surface is cut
# into bands of whole rows that stay below that.
MAX_POLYFACE_VERTICES = 32000


def add_polyface_bands(msp, v, columns, rows):
    band_rows = max(1, MAX_POLYFACE_VERTICES // (columns + 1) - 1)
    for first in range(0, rows, band_rows):
        last = min(rows, first + band_rows)
        mesh = msp.add_polyface(dxfattribs={"color": 3})
        triangles = []
        for a, b, c in faces(columns, last - first):
            triangles.append([v[first + r][i] for r, i in (a, b, c)])
        mesh.append_faces(triangles)
        mesh.optimize()


def write_dxf(path, columns, rows, polyface=False):
    import ezdxf

    doc = ezdxf.new("R12")
    msp = doc.modelspace()
    v = vertices(columns, rows)
    if polyface:
        add_polyface_bands(msp, v, columns, rows)
    else:
        for a, b, c in faces(columns, rows):
            p = v[a[0]][a[1]], v[b[0]][b[1]], v[c[0]][c[1]]
            msp.add_3dface([p[0], p[1], p[2], p[2]], dxfattribs={"color": 3})
    direction, target, view_height = camera(columns, rows)
    doc.set_modelspace_vport(view_height, center=(0, 0))
    vport = doc.viewports.get("*Active")[0]
    vport.dxf.direction = direction
    vport.dxf.target = target
    vport.dxf.aspect_ratio = WIDTH / HEIGHT
    vport.dxf.focal_length = LENS
    doc.saveas(path)


def pov(p):
    """Drawing axes (right-handed, z up) to POV-Ray's (left-handed, y up)."""
    return "<%.17g,%.17g,%.17g>" % (p[0], p[2], p[1])


def pov_camera(columns, rows):
    """Eye, target, up vector and focal length in pixels of the viewport's camera."""
    direction, target, view_height = camera(columns, rows)
    aspect = WIDTH / HEIGHT
    reach = aspect * view_height * LENS / 35
    eye = tuple(t + d * reach for t, d in zip(target, direction))
    # the viewport's up vector: normalise(D x normalise(W x D)), W = z unless D is vertical
    w = (0.0, 1.0, 0.0) if abs(direction[0]) < 1 / 64 and abs(direction[1]) < 1 / 64 \
        else (0.0, 0.0, 1.0)

    def cross(a, b):
        return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])

    def unit(a):
        n = math.sqrt(sum(c * c for c in a))
        return tuple(c / n for c in a)

    up = unit(cross(direction, unit(cross(w, direction))))
    focal = WIDTH * LENS / 35  # pixels
    return eye, target, up, focal


def write_pov_mesh(out, v, columns, rows):
    out.write("mesh2 {\n vertex_vectors { %d" % ((columns + 1) * (rows + 1)))
    for row in v:
        for p in row:
            out.write(",\n  " + pov(p))
    out.write("\n }\n face_indices { %d" % (2 * columns * rows))
    stride = columns + 1
    for a, b, c in faces(columns, rows):
        out.write(",\n  <%d,%d,%d>" % tuple(r * stride + i for r, i in (a, b, c)))
    out.write("\n }\n pigment { color rgb <0,1,0> }\n finish { diffuse 0.8 ambient 0.2 }\n}\n")


def write_pov(path, columns, rows):
    eye, target, up, focal = pov_camera(columns, rows)
    aspect = WIDTH / HEIGHT
    angle = math.degrees(2 * math.atan(WIDTH / 2 / focal))
    v = vertices(columns, rows)
    with open(path, "w") as out:
        out.write("#version 3.7;\nglobal_settings { assumed_gamma 1.0 }\n")
        out.write("camera { perspective location %s look_at %s sky %s\n"
                  "  right x*%.17g up y angle %.17g }\n"
                  % (pov(eye), pov(target), pov(up), aspect, angle))
        out.write("light_source { %s color rgb 1 }\n" % pov(eye))
        out.write("background { color rgb 0 }\n")
        write_pov_mesh(out, v, columns, rows)


# The lakes: a mirror plane at this height (the surface rolls between about -1.9 and 1.9)
# and the sun low over the surface, from this direction, so that hills shade valleys.
LAKE_LEVEL = -0.6
SUN = (0.8, 0.3, 0.12)
# DXF drawing units are a million positional units each: the view file speaks in those.
POSITIONAL_PER_UNIT = 1000000
# The level that the drawing's layer 0 gives its entities, which the assignments name.
DXF_LEVEL = 1


def lake_corners(columns, rows):
    step = 50.0 / columns
    x, y = columns * step, rows * step
    return [(0.0, 0.0, LAKE_LEVEL), (x, 0.0, LAKE_LEVEL), (x, y, LAKE_LEVEL), (0.0, y, LAKE_LEVEL)]


def write_lakes(path, columns, rows):
    """The drawing, its view file and its materials."""
    import ezdxf

    doc = ezdxf.new("R12")
    msp = doc.modelspace()
    add_polyface_bands(msp, vertices(columns, rows), columns, rows)
    msp.add_3dface(lake_corners(columns, rows), dxfattribs={"color": 5})
    doc.saveas(path)

    eye, target, up, focal = pov_camera(columns, rows)
    base = path[:path.rfind(".")] if "." in path.split("/")[-1] else path

    def units(p):
        return " ".join("%.17g" % (c * POSITIONAL_PER_UNIT) for c in p)

    with open(base + ".kxa", "w") as out:
        out.write("Name = $scout\nFrame = 0\nEyePoint = %s\nTargetPoint = %s\n"
                  "UpVector = %.17g %.17g %.17g\nTiltVector = 0 0 0\nEPtoScreenDis = %.17g\n"
                  "SunVector = %.17g %.17g %.17g\nX_min = 0\nY_min = 0\nX_max = %d\n"
                  "Y_max = %d\nAspect = 1\nPerspFlag = 1\nAmbient = 1\nBrightness = 1\n"
                  "Fog = 0\nFixTarget = 0\nEndViewData\n"
                  % ((units(eye), units(target)) + up + (focal,) + SUN + (WIDTH - 1, HEIGHT - 1)))
    name = base.split("/")[-1]
    with open(base + ".pal", "w") as out:
        out.write("QZ_PL--0\n\nmaterial hills\n color 0 1 0\n ambient 0.2\n diffuse 0.8\n"
                  " specular 0\n shadows on\nend\n\nmaterial lake\n color 0 0 0\n ambient 0\n"
                  " diffuse 0\n specular 0\n specular_color 1 1 1\n reflect 1\n shadows on\nend\n")
    with open(base + ".mat", "w") as out:
        out.write("QZ_AS--0\n\npalette %s.pal\n\nassign\nhills\n %d 3\nend\n\n"
                  "assign\nlake\n %d 5\nend\n" % (name, DXF_LEVEL, DXF_LEVEL))


def write_lakes_pov(path, columns, rows):
    eye, target, up, focal = pov_camera(columns, rows)
    aspect = WIDTH / HEIGHT
    angle = math.degrees(2 * math.atan(WIDTH / 2 / focal))
    v = vertices(columns, rows)
    far = tuple(t + 1e4 * c for t, c in zip(target, SUN))
    with open(path, "w") as out:
        out.write("#version 3.7;\nglobal_settings { assumed_gamma 1.0 }\n")
        out.write("camera { perspective location %s look_at %s sky %s\n"
                  "  right x*%.17g up y angle %.17g }\n"
                  % (pov(eye), pov(target), pov(up), aspect, angle))
        out.write("light_source { %s color rgb 1 parallel point_at %s }\n" % (pov(far), pov(target)))
        out.write("background { color rgb 0 }\n")
        corners = lake_corners(columns, rows)
        out.write("polygon { 5, %s\n pigment { color rgb 0 }\n"
                  " finish { ambient 0 diffuse 0 reflection 1 } }\n"
                  % ", ".join(pov(p) for p in corners + corners[:1]))
        write_pov_mesh(out, v, columns, rows)


def main(argv):
    if len(argv) not in (3, 4) or argv[1] not in ("dxf", "pov", "polyface", "lakes", "lakes-pov"):
        sys.stderr.write(__doc__)
        return 2
    triangles = int(argv[3]) if len(argv) == 4 else 200000
    columns, rows = grid(triangles)
    if argv[1] == "pov":
        write_pov(argv[2], columns, rows)
    elif argv[1] == "lakes":
        write_lakes(argv[2], columns, rows)
    elif argv[1] == "lakes-pov":
        write_lakes_pov(argv[2], columns, rows)
    else:
        write_dxf(argv[2], columns, rows, polyface=argv[1] == "polyface")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
