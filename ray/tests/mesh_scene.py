#!/usr/bin/python3
"""The mesh scene of the ray tracer's end-to-end test: a cube and a tessellated sphere.

    mesh_scene.py dxf OUT.dxf           an R12 drawing (ezdxf): both solids as polyface
                                        meshes of triangles, one face per triangle, and
                                        the active viewport the renderer looks through
    mesh_scene.py pov OUT.pov W H       the same triangles as one POV-Ray mesh2, with the
                                        camera the viewport gives an image of W x H
    mesh_scene.py compare A.ppm B.ppm   the coverage masks of two binary PPM images (a
                                        pixel is covered when it is not black) agree
                                        except at edge pixels: exit status 0, else a
                                        message saying where they differ
    mesh_scene.py speckles A.ppm        no pixel of A's coverage mask differs from all
                                        eight of its neighbours (a lone hit outside a
                                        silhouette or a lone miss inside one)

The viewport becomes a view of 1024 x 768 pixels whose focal length is 1024 x lens / 35
pixels, its eye at target + direction x aspect x height x lens / 35 and its up vector
the y axis of the direction's arbitrary-axis frame; -w W -h H with W / H = 4 / 3 scale
the window and focal length by W / 1024, which keeps the horizontal angle of view.
"""
import math
import sys

LENS = 50.0  # mm on a 35 mm frame
VIEW_WIDTH, VIEW_HEIGHT = 1024, 768
DIRECTION = (0.45, -0.8, 0.55)  # from the target toward the eye
TARGET = (1.6, 0.0, 0.3)
VIEW_SIZE = 4.6  # height of the drawing the view shows, at the target
SPHERE_CENTRE, SPHERE_RADIUS = (3.4, 0.3, 0.4), 1.1
SPHERE_BANDS, SPHERE_SEGMENTS = 12, 24


def cube():
    """Twelve triangles of the cube [-1, 1]^3, two a side."""
    corners = [(x, y, z) for x in (-1.0, 1.0) for y in (-1.0, 1.0) for z in (-1.0, 1.0)]
    quads = [(0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)]
    for a, b, c, d in quads:
        yield corners[a], corners[b], corners[c]
        yield corners[a], corners[c], corners[d]


def sphere():
    """A latitude-longitude sphere: fans at the poles, two triangles a quad between."""
    cx, cy, cz = SPHERE_CENTRE

    def point(band, segment):
        theta = math.pi * band / SPHERE_BANDS
        phi = 2 * math.pi * segment / SPHERE_SEGMENTS
        return (cx + SPHERE_RADIUS * math.sin(theta) * math.cos(phi),
                cy + SPHERE_RADIUS * math.sin(theta) * math.sin(phi),
                cz + SPHERE_RADIUS * math.cos(theta))

    for band in range(SPHERE_BANDS):
        for segment in range(SPHERE_SEGMENTS):
            a, b = point(band, segment), point(band, segment + 1)
            c, d = point(band + 1, segment + 1), point(band + 1, segment)
            if band > 0:
                yield a, b, c
            if band < SPHERE_BANDS - 1:
                yield a, c, d


def unit(v):
    n = math.sqrt(sum(c * c for c in v))
    return tuple(c / n for c in v)


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def write_dxf(path):
    import ezdxf

    doc = ezdxf.new("R12")
    msp = doc.modelspace()
    for triangles, colour in ((cube(), 1), (sphere(), 3)):
        mesh = msp.add_polyface(dxfattribs={"color": colour})
        for t in triangles:
            mesh.append_face(t)
        mesh.optimize()
    set_viewport(doc)
    doc.saveas(path)


def set_viewport(doc):
    """The active viewport the renderer looks through."""
    doc.set_modelspace_vport(VIEW_SIZE, center=(0, 0))
    vport = doc.viewports.get("*Active")[0]
    vport.dxf.direction = unit(DIRECTION)
    vport.dxf.target = TARGET
    vport.dxf.aspect_ratio = VIEW_WIDTH / VIEW_HEIGHT
    vport.dxf.focal_length = LENS


def pov(p):
    """Drawing axes (right-handed, z up) to POV-Ray's (left-handed, y up)."""
    return "<%.17g,%.17g,%.17g>" % (p[0], p[2], p[1])


def pov_header(width, height):
    """Version, camera of the viewport for an image of width x height, light, background."""
    direction = unit(DIRECTION)
    reach = VIEW_WIDTH / VIEW_HEIGHT * VIEW_SIZE * LENS / 35
    eye = tuple(t + d * reach for t, d in zip(TARGET, direction))
    # The arbitrary-axis frame of the direction: its y axis is the view's up vector.
    w = (0.0, 1.0, 0.0) if abs(direction[0]) < 1 / 64 and abs(direction[1]) < 1 / 64 \
        else (0.0, 0.0, 1.0)
    up = unit(cross(direction, unit(cross(w, direction))))
    focal = width * LENS / 35  # pixels, after the window is scaled to the image width
    angle = math.degrees(2 * math.atan(width / 2 / focal))
    return ("#version 3.7;\nglobal_settings { assumed_gamma 1.0 }\n"
            "camera { perspective location %s look_at %s sky %s\n"
            "  right x*%.17g up y angle %.17g }\n"
            "light_source { %s color rgb 1 }\n"
            "background { color rgb 0 }\n"
            % (pov(eye), pov(TARGET), pov(up), width / height, angle, pov(eye)))


def write_pov(path, width, height):
    triangles = list(cube()) + list(sphere())
    with open(path, "w") as out:
        out.write(pov_header(width, height))
        out.write("mesh2 {\n vertex_vectors { %d" % (3 * len(triangles)))
        for t in triangles:
            for p in t:
                out.write(",\n  " + pov(p))
        out.write("\n }\n face_indices { %d" % len(triangles))
        for i in range(len(triangles)):
            out.write(",\n  <%d,%d,%d>" % (3 * i, 3 * i + 1, 3 * i + 2))
        out.write("\n }\n pigment { color rgb 1 }\n finish { diffuse 0.8 ambient 0.2 }\n}\n")


def read_ppm(path):
    """Width, height and rows of (r, g, b) of a binary PPM with maxval 255."""
    data = open(path, "rb").read()
    fields, pos = [], 2
    if data[:2] != b"P6":
        sys.exit("%s: not a binary PPM" % path)
    while len(fields) < 3:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            while data[pos:pos + 1] not in (b"\n", b""):
                pos += 1
            continue
        start = pos
        while pos < len(data) and not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(int(data[start:pos]))
    width, height, maxval = fields
    if maxval != 255:
        sys.exit("%s: maxval %d" % (path, maxval))
    raw = data[pos + 1:pos + 1 + 3 * width * height]
    if len(raw) != 3 * width * height:
        sys.exit("%s: short pixel data" % path)
    return width, height, [[raw[3 * (y * width + x):3 * (y * width + x) + 3] != b"\0\0\0"
                            for x in range(width)] for y in range(height)]


def edge_pixels(mask, width, height):
    """Pixels whose 3 x 3 neighbourhood holds covered and uncovered pixels."""
    edges = set()
    for y in range(height):
        for x in range(width):
            seen = {mask[j][i] for j in range(max(0, y - 1), min(height, y + 2))
                    for i in range(max(0, x - 1), min(width, x + 2))}
            if len(seen) == 2:
                edges.add((x, y))
    return edges


def compare(path_a, path_b):
    wa, ha, a = read_ppm(path_a)
    wb, hb, b = read_ppm(path_b)
    if (wa, ha) != (wb, hb):
        return "sizes differ: %dx%d / %dx%d" % (wa, ha, wb, hb)
    covered_a = sum(map(sum, a))
    covered_b = sum(map(sum, b))
    if not covered_a or not covered_b:
        return "nothing covered: %d / %d pixels" % (covered_a, covered_b)
    edges = edge_pixels(a, wa, ha) | edge_pixels(b, wb, hb)
    wrong = [(x, y) for y in range(ha) for x in range(wa)
             if a[y][x] != b[y][x] and (x, y) not in edges]
    if wrong:
        return "%d pixels differ away from the edges, the first at %s (covered %d / %d)" \
            % (len(wrong), wrong[0], covered_a, covered_b)
    return None


def speckles(path):
    width, height, mask = read_ppm(path)
    lone = [(x, y) for y in range(1, height - 1) for x in range(1, width - 1)
            if all(mask[j][i] != mask[y][x] for j in (y - 1, y, y + 1)
                   for i in (x - 1, x, x + 1) if (i, j) != (x, y))]
    if lone:
        return "%d isolated pixels, the first at %s" % (len(lone), lone[0])
    return None


def report(problem):
    """Exit status of a check: 0 when it found nothing, else 1 with its message."""
    if problem:
        sys.stderr.write(problem + "\n")
        return 1
    return 0


def main(argv):
    if len(argv) == 3 and argv[1] == "dxf":
        write_dxf(argv[2])
    elif len(argv) == 5 and argv[1] == "pov":
        write_pov(argv[2], int(argv[3]), int(argv[4]))
    elif len(argv) == 4 and argv[1] == "compare":
        return report(compare(argv[2], argv[3]))
    elif len(argv) == 3 and argv[1] == "speckles":
        return report(speckles(argv[2]))
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
