#!/usr/bin/env bash
# End to end: the ray tracer renders a DGN drawing that scenegen writes and POV-Ray renders
# scenegen's twin of it (the same primitives, the camera of the drawing's view); the two
# coverage masks agree except at edge pixels, and the ray tracer's mask has no isolated
# pixels (a lone hit outside a silhouette or a lone miss inside one).
#   holes        flat regions with holes (complex shapes): every hole shows the background
#   revolution   spheres and a bowl from surfaces of revolution of circular profiles
# Arguments: the ray program, scenegen, the scene. Missing tools fail the test
# (scripts/install-deps.sh test).
set -u
ray=$1
scenegen=$2
scene=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tests/support/checks.sh"
python=/usr/bin/python3
need_tools "scripts/install-deps.sh test installs it" povray "$python" /usr/bin/convert

# The view's image is 1184 x 884; a quarter of it keeps the aspect.
width=296
height=221
"$scenegen" "$scene" "$work/scene.dgn"
check "the drawing was written" $?
"$scenegen" "$scene-pov" "$work/scene.pov" $width $height
check "the POV-Ray scene was written" $?
(cd "$work" && povray +Iscene.pov +Opov.ppm +W$width +H$height -D -V -GA +FP) \
  >"$work/povray.log" 2>&1
check "POV-Ray renders the $scene scene" $?
"$ray" -B -w $width -h $height -o tiff,uncompressed "$work/scene.dgn" "$work/ray.tif" \
  >"$work/ray.log" 2>&1 && [ -s "$work/ray.tif" ]
check "ray renders the drawing" $?
/usr/bin/convert "$work/ray.tif" "$work/ray.ppm"
check "the image converts to PPM" $?
"$python" "$here/mesh_scene.py" compare "$work/ray.ppm" "$work/pov.ppm"
check "the coverage masks agree except at edge pixels" $?
"$python" "$here/mesh_scene.py" speckles "$work/ray.ppm"
check "no isolated pixels inside or outside a silhouette" $?

exit $((failures > 0))
