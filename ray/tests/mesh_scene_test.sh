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
python=/usr/bin/python3
convert=/usr/bin/convert
need_tools "scripts/install-deps.sh test installs it" povray "$python" "$convert" taskset
if ! "$python" -c 'import ezdxf' 2>/dev/null; then
  echo "FAILED: python3-ezdxf is missing (scripts/install-deps.sh test installs it)"
  exit 1
fi

# 4 : 3, as the viewport's 1024 x 768 view, so that -w and -h keep its angle of view.
width=256
height=192
"$python" "$here/mesh_scene.py" dxf "$work/scene.dxf"
check "the drawing was written" $?
"$python" "$here/mesh_scene.py" pov "$work/scene.pov" $width $height
check "the POV-Ray scene was written" $?
(cd "$work" && povray +Iscene.pov +Opov.ppm +W$width +H$height -D -V -GA +FP) >"$work/povray.log" 2>&1
check "POV-Ray renders the triangles" $?

render() {  # output name, then the command's prefix (taskset ...)
  local out=$1
  shift
  "$@" "$ray" -B -w $width -h $height -o tiff,uncompressed "$work/scene.dxf" "$work/$out" \
    >"$work/$out.log" 2>&1 && [ -s "$work/$out" ]
}
render all.tif
check "ray renders the drawing on every processor" $?
render one.tif taskset -c 0
check "ray renders the drawing on one processor" $?
cmp -s "$work/all.tif" "$work/one.tif"
check "one processor and all write the same image" $?

"$convert" "$work/all.tif" "$work/ray.ppm"
check "the image converts to PPM" $?
"$python" "$here/mesh_scene.py" compare "$work/ray.ppm" "$work/pov.ppm"
check "the coverage masks agree except at edge pixels" $?

exit $((failures > 0))
