# Sourced by the ray tracer's scene tests, after tests/support/checks.sh, with $ray, $here,
# $width and $height set: POV-Ray's render of $work/scene.pov, ray's render of a drawing,
# and the comparison of ray's coverage with POV-Ray's.
python=/usr/bin/python3
convert=/usr/bin/convert
need_tools "scripts/install-deps.sh test installs it" povray "$python" "$convert"

# pov_render WHAT: $work/scene.pov into $work/pov.ppm.
pov_render() {
  (cd "$work" && povray +Iscene.pov +Opov.ppm +W$width +H$height -D -V -GA +FP) \
    >"$work/povray.log" 2>&1
  check "POV-Ray renders $1" $?
}

# ray_render DRAWING OUT [PREFIX...]: ray renders the drawing into $work/OUT, run under the
# prefix (taskset ...) when one is given; true when it wrote the image.
ray_render() {
  local drawing=$1 out=$2
  shift 2
  "$@" "$ray" -B -w $width -h $height -o tiff,uncompressed "$drawing" "$work/$out" \
    >"$work/$out.log" 2>&1 && [ -s "$work/$out" ]
}

# coverage_matches IMAGE: ray's image against $work/pov.ppm, equal except at edge pixels.
coverage_matches() {
  "$convert" "$1" "$work/ray.ppm"
  check "the image converts to PPM" $?
  "$python" "$here/mesh_scene.py" compare "$work/ray.ppm" "$work/pov.ppm"
  check "the coverage masks agree except at edge pixels" $?
}

# need_ezdxf: the drawings of the DXF scenes are written with ezdxf.
need_ezdxf() {
  if ! "$python" -c 'import ezdxf' 2>/dev/null; then
    echo "FAILED: python3-ezdxf is missing (scripts/install-deps.sh test installs it)"
    exit 1
  fi
}
