#!/usr/bin/python3
"""Four square 3DFACEs far from the drawing's origin, for the test that the ray tracer
draws every face the scanline renderer draws.

    far_faces.py dxf OUT.dxf SCALE      an R12 drawing (ezdxf): faces of 500 x SCALE
                                        drawing units at x, y = 1000 and 3000 (times
                                        SCALE), seen from above through the active
                                        viewport, which frames them in a 4 x 3 picture
    far_faces.py faces IMAGE.ppm        every face's centre is covered in the binary PPM
                                        (a pixel is covered when it is not black): exit
                                        status 0, else a message naming the faces missed

At SCALE 1 the far corners lie 3,500 drawing units out: 3.5 x 10^9 positional units,
past what 32 bits hold.
"""
import sys

import mesh_scene

CORNERS = (1000.0, 3000.0)
SIDE = 500.0
# The viewport: the faces' middle, and a height that leaves a margin round them.
CENTRE = 2250.0
VIEW_HEIGHT = 3000.0
ASPECT = 4.0 / 3.0


def write_dxf(path, scale):
    import ezdxf

    doc = ezdxf.new("R12")
    msp = doc.modelspace()
    for x in CORNERS:
        for y in CORNERS:
            x0, y0, s = x * scale, y * scale, SIDE * scale
            msp.add_3dface([(x0, y0, 0), (x0 + s, y0, 0), (x0 + s, y0 + s, 0), (x0, y0 + s, 0)],
                           dxfattribs={"color": 1})
    doc.set_modelspace_vport(VIEW_HEIGHT * scale, center=(CENTRE * scale, CENTRE * scale))
    vport = doc.viewports.get("*Active")[0]
    vport.dxf.direction = (0, 0, 1)
    vport.dxf.target = (0, 0, 0)
    vport.dxf.aspect_ratio = ASPECT
    doc.saveas(path)


def faces_missed(path):
    """The faces (their lower-left corners in drawing units) whose centre pixel is not
    covered: the view is parallel and looks straight down, y up in the drawing."""
    width, height, mask = mesh_scene.read_ppm(path)
    per_unit = height / VIEW_HEIGHT
    left = CENTRE - VIEW_HEIGHT * ASPECT / 2
    top = CENTRE + VIEW_HEIGHT / 2
    missed = []
    for x in CORNERS:
        for y in CORNERS:
            column = int((x + SIDE / 2 - left) * per_unit)
            row = int((top - y - SIDE / 2) * per_unit)
            if not mask[row][column]:
                missed.append((x, y))
    if missed:
        return "faces at %s not drawn" % ", ".join("(%g, %g)" % m for m in missed)
    return None


def main(argv):
    if len(argv) == 4 and argv[1] == "dxf":
        write_dxf(argv[2], float(argv[3]))
    elif len(argv) == 3 and argv[1] == "faces":
        return mesh_scene.report(faces_missed(argv[2]))
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
