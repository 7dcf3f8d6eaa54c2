#!/usr/bin/env bash
# End to end: four faces far from the drawing's origin (far_faces.py), at full size and
# scaled down ten times. The ray tracer and the scanline renderer both draw all four, and
# their coverage masks agree except at edge pixels.
# Arguments: the ray program, the scanshade program. Missing tools fail the test
# (scripts/install-deps.sh test).
set -u
ray=$1
scanshade=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tests/support/checks.sh"
python=/usr/bin/python3
convert=/usr/bin/convert
need_tools "scripts/install-deps.sh test installs it" "$python" "$convert"
if ! "$python" -c 'import ezdxf' 2>/dev/null; then
  echo "FAILED: python3-ezdxf is missing (scripts/install-deps.sh test installs it)"
  exit 1
fi

# The viewport's picture is 1024 x 768: a quarter of it from both renderers.
for scale in 1 0.1; do
  drawing=$work/faces-$scale.dxf
  "$python" "$here/far_faces.py" dxf "$drawing" $scale
  check "the drawing at scale $scale was written" $?
  "$ray" -B -w 256 -h 192 -o tiff,uncompressed "$drawing" "$work/ray-$scale.tif" \
    >"$work/ray-$scale.log" 2>&1 && [ -s "$work/ray-$scale.tif" ]
  check "ray renders the drawing at scale $scale" $?
  "$scanshade" -B -S 0.25 "$drawing" "$work/scanshade-$scale.tif" -o tiff,uncompressed \
    >"$work/scanshade-$scale.log" 2>&1 && [ -s "$work/scanshade-$scale.tif" ]
  check "scanshade renders the drawing at scale $scale" $?
  for renderer in ray scanshade; do
    "$convert" "$work/$renderer-$scale.tif" "$work/$renderer-$scale.ppm"
    "$python" "$here/far_faces.py" faces "$work/$renderer-$scale.ppm"
    check "$renderer draws the four faces at scale $scale" $?
  done
  "$python" "$here/mesh_scene.py" compare "$work/ray-$scale.ppm" "$work/scanshade-$scale.ppm"
  check "the coverage masks at scale $scale agree except at edge pixels" $?
done

exit $((failures > 0))
