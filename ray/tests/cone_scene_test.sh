#!/usr/bin/env bash
# End to end: the ray tracer renders the cylinder scene of cone_scene.py (a DXF circle and
# a DXF half-circle arc with thickness, which become cone objects) and POV-Ray renders the
# same open cylinders with the camera the view formulas give; the two coverage masks agree
# except at edge pixels (no end caps, the inside seen through the open ends, no speckles).
# Arguments: the ray program. Missing tools fail the test (scripts/install-deps.sh test).
set -u
ray=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tests/support/checks.sh"
width=256
height=192
source "$here/scene_checks.sh"
need_ezdxf

"$python" "$here/cone_scene.py" dxf "$work/scene.dxf"
check "the drawing was written" $?
"$python" "$here/cone_scene.py" pov "$work/scene.pov" $width $height
check "the POV-Ray scene was written" $?
pov_render "the cylinders"
ray_render "$work/scene.dxf" ray.tif
check "ray renders the drawing" $?
coverage_matches "$work/ray.tif"

exit $((failures > 0))
