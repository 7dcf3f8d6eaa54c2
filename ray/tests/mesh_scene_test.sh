#!/usr/bin/env bash
# End to end: the ray tracer renders the mesh scene of mesh_scene.py (a cube and a
# tessellated sphere as DXF polyface meshes of triangles, seen through the drawing's
# active viewport) and POV-Ray renders the same triangles with the camera the view
# formulas give. The two coverage masks agree except at edge pixels, and the image is the
# same byte for byte on one processor and on all.
# Arguments: the ray program. Missing tools fail the test (scripts/install-deps.sh test).
set -u
ray=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tests/support/checks.sh"
# 4 : 3, as the viewport's 1024 x 768 view, so that -w and -h keep its angle of view.
width=256
height=192
source "$here/scene_checks.sh"
need_tools "scripts/install-deps.sh test installs it" taskset
need_ezdxf

"$python" "$here/mesh_scene.py" dxf "$work/scene.dxf"
check "the drawing was written" $?
"$python" "$here/mesh_scene.py" pov "$work/scene.pov" $width $height
check "the POV-Ray scene was written" $?
pov_render "the triangles"
ray_render "$work/scene.dxf" all.tif
check "ray renders the drawing on every processor" $?
# The first processor this test may run on (processor 0 may be taken from it).
first=$(taskset -pc $$ | sed 's/.*: *//; s/[,-].*//')
ray_render "$work/scene.dxf" one.tif taskset -c "$first"
check "ray renders the drawing on one processor" $?
cmp -s "$work/all.tif" "$work/one.tif"
check "one processor and all write the same image" $?
coverage_matches "$work/all.tif"

exit $((failures > 0))
