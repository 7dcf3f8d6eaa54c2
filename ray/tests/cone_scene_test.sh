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
python=/usr/bin/python3
convert=/usr/bin/convert
for tool in povray "$python" "$convert"; do
  if ! have "$tool"; then
    echo "FAILED: $tool is missing (scripts/install-deps.sh test installs it)"
    exit 1
  fi
done
if ! "$python" -c 'import ezdxf' 2>/dev/null; then
  echo "FAILED: python3-ezdxf is missing (scripts/install-deps.sh test installs it)"
  exit 1
fi

width=256
height=192
"$python" "$here/cone_scene.py" dxf "$work/scene.dxf"
check "the drawing was written" $?
"$python" "$here/cone_scene.py" pov "$work/scene.pov" $width $height
check "the POV-Ray scene was written" $?
(cd "$work" && povray +Iscene.pov +Opov.ppm +W$width +H$height -D -V -GA +FP) >"$work/povray.log" 2>&1
check "POV-Ray renders the cylinders" $?
"$ray" -B -w $width -h $height -o tiff,uncompressed "$work/scene.dxf" "$work/ray.tif" \
  >"$work/ray.log" 2>&1 && [ -s "$work/ray.tif" ]
check "ray renders the drawing" $?
"$convert" "$work/ray.tif" "$work/ray.ppm"
check "the image converts to PPM" $?
"$python" "$here/mesh_scene.py" compare "$work/ray.ppm" "$work/pov.ppm"
check "the coverage masks agree except at edge pixels" $?

exit $((failures > 0))
