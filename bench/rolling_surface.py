#!/usr/bin/python3
"""Writes the rolling-surface scene of the reader and end-to-end benchmarks.

    rolling_surface.py dxf OUT.dxf [TRIANGLES]   an R12 drawing of 3DFACE triangles (ezdxf)
    rolling_surface.py pov OUT.pov [TRIANGLES]   the same triangles as one POV-Ray mesh2
    rolling_surface.py polyface OUT.dxf [TRIANGLES]   the same triangles as polyface meshes

Both files hold the same triangles and the same camera: the drawing's active viewport
(looked at by scanshade at 1024 x 768) and the POV-Ray camera that sees what that
viewport sees. TRIANGLES defaults to 200,000 (about 60 MB of DXF).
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


def write_pov(path, columns, rows):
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
    angle = math.degrees(2 * math.atan(WIDTH / 2 / focal))
    v = vertices(columns, rows)
    with open(path, "w") as out:
        out.write("#version 3.7;\nglobal_settings { assumed_gamma 1.0 }\n")
        out.write("camera { perspective location %s look_at %s sky %s\n"
                  "  right x*%.17g up y angle %.17g }\n"
                  % (pov(eye), pov(target), pov(up), aspect, angle))
        out.write("light_source { %s color rgb 1 }\n" % pov(eye))
        out.write("background { color rgb 0 }\n")
        out.write("mesh2 {\n vertex_vectors { %d" % ((columns + 1) * (rows + 1)))
        for row in v:
            for p in row:
                out.write(",\n  " + pov(p))
        out.write("\n }\n face_indices { %d" % (2 * columns * rows))
        stride = columns + 1
        for a, b, c in faces(columns, rows):
            out.write(",\n  <%d,%d,%d>" % tuple(r * stride + i for r, i in (a, b, c)))
        out.write("\n }\n pigment { color rgb <0,1,0> }\n finish { diffuse 0.8 ambient 0.2 }\n}\n")


def main(argv):
    if len(argv) not in (3, 4) or argv[1] not in ("dxf", "pov", "polyface"):
        sys.stderr.write(__doc__)
        return 2
    triangles = int(argv[3]) if len(argv) == 4 else 200000
    columns, rows = grid(triangles)
    if argv[1] == "pov":
        write_pov(argv[2], columns, rows)
    else:
        write_dxf(argv[2], columns, rows, polyface=argv[1] == "polyface")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
