#!/usr/bin/env bash
# End to end: the ray tracer renders a DGN drawing that scenegen writes and POV-Ray renders
# scenegen's twin of it (the same primitives, the camera of the drawing's view); the two
# coverage masks agree except at edge pixels, and the ray tracer's mask has no isolated
# pixels (a lone hit outside a silhouette or a lone miss inside one).
#   holes        flat regions with holes (complex shapes): every hole shows the background
#   revolution   spheres and a bowl from surfaces of revolution of circular profiles
#   tori         tori from circular profiles off their axes (whole, half a turn, a
#                spindle, the outer half of a tube)
#   cones        open cones: a cone element and surfaces of revolution of lines
#   flats        a ring, a disc and sectors of rings from flat revolved lines
# Arguments: the ray program, scenegen, the scene. Missing tools fail the test
# (scripts/install-deps.sh test).
set -u
ray=$1
scenegen=$2
scene=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tests/support/checks.sh"

# The view's image is 1184 x 884; a quarter of it keeps the aspect.
width=296
height=221
source "$here/scene_checks.sh"
"$scenegen" "$scene" "$work/scene.dgn"
check "the drawing was written" $?
"$scenegen" "$scene-pov" "$work/scene.pov" $width $height
check "the POV-Ray scene was written" $?
pov_render "the $scene scene"
ray_render "$work/scene.dgn" ray.tif
check "ray renders the drawing" $?
coverage_matches "$work/ray.tif"
"$python" "$here/mesh_scene.py" speckles "$work/ray.ppm"
check "no isolated pixels inside or outside a silhouette" $?

exit $((failures > 0))
