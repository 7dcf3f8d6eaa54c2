#!/usr/bin/env bash
# Pixel probes through the ray program: the square of `scenegen lit-square` (seen from
# straight above, 64 x 48 pixels, probed at its middle) with a material of colour c,
# ambient 0.1, diffuse 0.8, specular 0, lit by the drawing's distant light (intensity 1),
# the view's sun (along the line of sight, unless -n) and the flashlight of -f at the eye.
# Worked by hand, per channel: the view's ambient 1 is 255 x 1, each light 255 x 1 x cos;
# the exposure is the view's brightness 1 (a distant light is no sun), and the packed
# value is truncated:
#   value = trunc(c x (0.1 x 255 + 0.8 x 255 x sum of cosines))
# Straight down: cos 1 for the distant light, the sun and the flashlight (both on the
# line of sight, which is tipped by a thousandth: cos 1 - 5e-7). Travelling along
# (0, -1, -1): cos 1 / sqrt 2.
# Arguments: the ray program, scenegen. ImageMagick reads the probes.
set -u
ray=$1
scenegen=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tests/support/checks.sh"
need_tools "scripts/install-deps.sh test installs it" /usr/bin/convert

# light travel | options | material colour | expected r,g,b | what the probe shows
table=$(cat <<'TABLE'
0 0 -8000|-n|0.5 0.5 0.5|114,114,114|-n: ambient and the distant light; 0.5 x (25.5 + 204) = 114.75
0 0 -8000||0.5 0.5 0.5|216,216,216|the sun adds 0.5 x 204 = 102: 216.75
0 0 -8000|-n -f 255|0.5 0.5 0.5|216,216,216|-f 255 adds a light of 1 at the eye: 216.75 less 5e-5
0 -8000 -8000|-n|0.5 0.5 0.5|84,84,84|a light at 45 degrees: 0.5 x (25.5 + 204 / sqrt 2) = 84.87
0 -8000 -8000|-n -f 255|0.5 0.5 0.5|186,186,186|and the flashlight: 84.87 + 102 = 186.87
0 0 -8000|-n|0.8 0.4 0.2|183,91,45|channels apart: 229.5 x (0.8, 0.4, 0.2) = (183.6, 91.8, 45.9)
0 0 -8000||0.8 0.4 0.2|255,127,63|over 255 the hue is kept: 433.5 x c = (346.8, 173.4, 86.7) x 255 / 346.8
TABLE
)
while IFS='|' read -r travel options colour expected what; do
  [ -n "$travel" ] || continue
  # shellcheck disable=SC2086
  "$scenegen" lit-square $travel "$work/square.dgn" || { check "$what: the drawing" 1; continue; }
  printf 'QZ_PL--0\n\nmaterial probe\n color %s\n ambient 0.1\n diffuse 0.8\n specular 0\nend\n\n' \
    "$colour" >"$work/square.pal"
  printf 'QZ_AS--0\n\npalette square.pal\n\nassign\nprobe\n 1 0\nend\n' >"$work/square.mat"
  rm -f "$work/out.tif"
  # shellcheck disable=SC2086
  "$ray" -B -w 64 -h 48 $options -o tiff,uncompressed "$work/square.dgn" "$work/out.tif" \
    >"$work/ray.log" 2>&1
  got=$(/usr/bin/convert "$work/out.tif" -crop 1x1+32+24 -depth 8 txt:- 2>/dev/null |
    sed -n 's/^0,0: *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p')
  [ "$got" = "$expected" ]
  check "$what (got $got)" $?
done <<<"$table"

exit $((failures > 0))
