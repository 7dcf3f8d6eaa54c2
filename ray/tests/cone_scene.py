#!/usr/bin/python3
"""The cylinder scene of the ray tracer's end-to-end test: a DXF circle and a DXF arc with
thickness (extruded along their normal, which the renderer turns into cone objects).

    cone_scene.py dxf OUT.dxf           an R12 drawing (ezdxf) with the active viewport of
                                        mesh_scene.py
    cone_scene.py pov OUT.pov W H       the same open cylinders in POV-Ray (the half
                                        cylinder cut by a plane), with the same camera

Coverage masks are compared with `mesh_scene.py compare`.
"""
import sys

import mesh_scene

# Circle: centre, radius, thickness. Arc: centre, radius, thickness, the half y > 0.
CIRCLE = ((0.0, 0.0, -1.0), 1.0, 2.0)
ARC = ((3.4, 0.3, -0.7), 1.1, 1.5)


def write_dxf(path):
    import ezdxf

    doc = ezdxf.new("R12")
    msp = doc.modelspace()
    centre, radius, thickness = CIRCLE
    msp.add_circle(centre, radius, dxfattribs={"color": 1, "thickness": thickness})
    centre, radius, thickness = ARC
    msp.add_arc(centre, radius, 0, 180, dxfattribs={"color": 3, "thickness": thickness})
    # The drawing's range does not take in the thickness of circles and arcs, and the
    # renderer's grid covers only that range: a line along the circle's axis widens it.
    msp.add_line((0, 0, -1.5), (0, 0, 1.5))
    mesh_scene.set_viewport(doc)
    doc.saveas(path)


def write_pov(path, width, height):
    with open(path, "w") as out:
        out.write(mesh_scene.pov_header(width, height))
        pov = mesh_scene.pov
        centre, radius, thickness = CIRCLE
        top = (centre[0], centre[1], centre[2] + thickness)
        out.write("cylinder { %s, %s, %.17g open pigment { color rgb 1 } }\n"
                  % (pov(centre), pov(top), radius))
        centre, radius, thickness = ARC
        top = (centre[0], centre[1], centre[2] + thickness)
        # The half with drawing y above the centre; POV-Ray's z is the drawing's y.
        out.write("cylinder { %s, %s, %.17g open\n"
                  "  clipped_by { plane { -z, 0 translate %s } } pigment { color rgb 1 } }\n"
                  % (pov(centre), pov(top), radius, pov(centre)))


def main(argv):
    if len(argv) == 3 and argv[1] == "dxf":
        write_dxf(argv[2])
    elif len(argv) == 5 and argv[1] == "pov":
        write_pov(argv[2], int(argv[3]), int(argv[4]))
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
