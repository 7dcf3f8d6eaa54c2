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
# `scenegen spot-square 30 10 50000`: the square alone under a spot light 50000 units
# above its middle (cone 30 degrees from the axis, the outer 10 falling off linearly),
# seen whole at 1184 x 884; the sample of column x of the middle row lies at
# (x - 592) x 150000 / 1184 units from the middle, at the angle a = atan(that / 50000)
# from the axis, where s = cos a and the spot's factor is 1 up to 20 degrees,
# (s - cos 30) / (cos 20 - cos 30) up to 30 and 0 beyond:
#   value = trunc(c x (0.1 x 255 + 0.8 x 255 x factor x cos a))
# `scenegen shadow-square`: the square under a box (level 2, colour 1; the material
# "occluder"), lit with -n by a distant light that casts shadows, travelling at 45 degrees
# (204 / sqrt 2 = 144.25 a unit of colour); the ray from the middle to the light passes
# the box's top once. The box casts shadows as its material's `shadows` setting says; a
# shadow filters the light by transmit x colour of the box.
# `scenegen mirror-square` with -n: the square is a mirror (specular colour 1, reflect 1,
# nothing else); the view ray at column 908 of the middle row meets it 40034 units out
# from below the eye (300000 above the middle) and leaves it rising 1 in 7.49, reaching
# the small square 60000 up at 98041: its underside, lit straight on by a light
# travelling straight up. The rendering parameters' reflect_bounce is the depth limit.
# `scenegen pane-square` with -n: the square under a pane 30000 units up (level 2, colour
# 1; the material "occluder" again), both lit straight down by a distant light that casts
# shadows: unshaded, the square is the 114.75 of the first row. The view ray reaches the
# square through the pane, whose colour cp filters what it passes on:
#   value = trunc(cp x (ambient x 255 + diffuse x 255 + transmit x kt x behind))
# kt is 1 unless -d a makes it 0.7 |d . N| + 0.3. At column 995 of the middle row of the
# whole view the ray leans out 403 / 2368 (d . N = -0.985825): straight on it meets the
# square's plane at x 101056, past its edge (100000), and finds the black background;
# bent at the pane from 1 to 1.5 it lands at x 99327, on the square.
# Fog comes from the view: a row that gives a fog distance F writes the view file
# (square.kxa) with a $scout view 300000 units straight above the square's middle, 64 x 48
# pixels, ambient 1, brightness 1 and that fog; the middle pixel lies on the view's axis,
# so its hit is at t = 300000. The hit keeps f = (3.3 / (2 t / F + 3.3))^4 of its colour
# and takes 1 - f of the background's (the rendering parameters' background b, 0 to 1,
# as trunc(b x 255)):
#   value = trunc(114.75 x f + background x (1 - f))
# Arguments: the ray program, scenegen. ImageMagick reads the probes.
set -u
ray=$1
scenegen=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tests/support/checks.sh"
need_tools "scripts/install-deps.sh test installs it" /usr/bin/convert

# scene | options | the square's material (after ambient 0.1, diffuse 0.8, specular 0) |
# probe x y | expected r,g,b | what the probe shows [| the material of level 2 colour 1
# [| rendering parameters [| fog distance of the view file's view]]]; settings apart by ';'
table=$(cat <<'TABLE'
lit-square 0 0 -8000|-n -w 64 -h 48|color 0.5 0.5 0.5|32 24|114,114,114|-n: ambient and the distant light; 0.5 x (25.5 + 204) = 114.75
lit-square 0 0 -8000|-w 64 -h 48|color 0.5 0.5 0.5|32 24|216,216,216|the sun adds 0.5 x 204 = 102: 216.75
lit-square 0 0 -8000|-n -f 255 -w 64 -h 48|color 0.5 0.5 0.5|32 24|216,216,216|-f 255 adds a light of 1 at the eye: 216.75 less 5e-5
lit-square 0 -8000 -8000|-n -w 64 -h 48|color 0.5 0.5 0.5|32 24|84,84,84|a light at 45 degrees: 0.5 x (25.5 + 204 / sqrt 2) = 84.87
lit-square 0 -8000 -8000|-n -f 255 -w 64 -h 48|color 0.5 0.5 0.5|32 24|186,186,186|and the flashlight: 84.87 + 102 = 186.87
lit-square 0 0 -8000|-n -w 64 -h 48|color 0.8 0.4 0.2|32 24|183,91,45|channels apart: 229.5 x (0.8, 0.4, 0.2) = (183.6, 91.8, 45.9)
lit-square 0 0 -8000|-w 64 -h 48|color 0.8 0.4 0.2|32 24|255,127,63|over 255 the hue is kept: 433.5 x c = (346.8, 173.4, 86.7) x 255 / 346.8
spot-square 30 10 50000|-n|color 0.5 0.5 0.5|592 442|114,114,114|spot: on its axis, s = cos = 1: 114.75
spot-square 30 10 50000|-n|color 0.5 0.5 0.5|700 442|111,111,111|spot: 15.304 degrees out, inside the inner cone: 0.5 x (25.5 + 204 x 0.96454) = 111.13
spot-square 30 10 50000|-n|color 0.5 0.5 0.5|760 442|81,81,81|spot falloff: 23.058 degrees, (0.92011 - cos 30) / (cos 20 - cos 30) = 0.7341: 81.65
spot-square 30 10 50000|-n|color 0.5 0.5 0.5|790 442|47,47,47|spot falloff: 26.642 degrees, 0.3773 x 0.89382: 47.15
spot-square 30 10 50000|-n|color 0.5 0.5 0.5|830 442|12,12,12|spot cone edge passed: 31.092 degrees, ambient only: 12.75
shadow-square|-n -w 64 -h 48|color 0.5 0.5 0.5|32 24|12,12,12|box material shadows on: the light is blocked, ambient only: 12.75|shadows on
shadow-square|-n -w 64 -h 48|color 0.5 0.5 0.5|32 24|84,84,84|box material shadows off: no shadow, 84.87 as unshaded|shadows off
shadow-square|-n -w 64 -h 48|color 0.5 0.5 0.5|32 24|48,30,21|transparent box, shadows on: the light x 0.5 x (1, 0.5, 0.25): 0.5 x (25.5 + 144.25 x (0.5, 0.25, 0.125)) = (48.81, 30.78, 21.77)|transmit 0.5;color 1 0.5 0.25;shadows on
mirror-square|-n|color 0 0 0;ambient 0;diffuse 0;specular_color 1 1 1;reflect 1|908 442|229,114,57|mirror: the small square's underside, lit straight on: (25.5 + 204) x (1, 0.5, 0.25) = (229.5, 114.75, 57.38)|color 1 0.5 0.25;ambient 0.1;diffuse 0.8;specular 0|reflect_bounce 1
mirror-square|-n|color 0 0 0;ambient 0;diffuse 0;specular_color 1 1 1;reflect 1|908 442|0,0,1|reflection depth limit 0: no reflected ray, black, which as the background's colour gets its lowest blue bit flipped|color 1 0.5 0.25;ambient 0.1;diffuse 0.8;specular 0|reflect_bounce 0
pane-square|-n -w 64 -h 48|color 0.5 0.5 0.5|32 24|57,28,14|through the pane, pane material shadows off: (1, 0.5, 0.25) x 0.5 x 114.75 = (57.38, 28.69, 14.34)|color 1 0.5 0.25;transmit 0.5;ambient 0;diffuse 0;specular 0;shadows off
pane-square|-n -w 64 -h 48|color 0.5 0.5 0.5|32 24|133,66,33|the pane's own ambient 0.1 and diffuse 0.2 added: (1, 0.5, 0.25) x (25.5 + 51 + 57.375) = (133.88, 66.94, 33.47)|color 1 0.5 0.25;transmit 0.5;ambient 0.1;diffuse 0.2;specular 0;shadows off
pane-square|-n -w 64 -h 48|color 0.5 0.5 0.5|32 24|31,9,3|pane material shadows on: the square's light filtered too, 0.5 x (25.5 + 204 x 0.5 x (1, 0.5, 0.25)) = (63.75, 38.25, 25.5), seen through the pane: (31.88, 9.56, 3.19)|color 1 0.5 0.25;transmit 0.5;ambient 0;diffuse 0;specular 0;shadows on
pane-square|-n|color 0.5 0.5 0.5|995 442|0,0,1|refract 1, column 995: the ray goes on straight past the square's edge, the pane passes on black (its lowest blue bit flipped)|color 1 0.5 0.25;transmit 0.5;ambient 0;diffuse 0;specular 0;shadows off
pane-square|-n|color 0.5 0.5 0.5|995 442|57,28,14|refract 1.5, column 995: bent toward the normal, the ray lands on the square: (57.38, 28.69, 14.34)|color 1 0.5 0.25;transmit 0.5;ambient 0;diffuse 0;specular 0;shadows off;refract 1.5
pane-square|-n -d a|color 0.5 0.5 0.5|995 442|56,28,14|-d a: kt = 0.7 x 0.985825 + 0.3 = 0.990078 weighs the light through the pane: (56.81, 28.40, 14.20)|color 1 0.5 0.25;transmit 0.5;ambient 0;diffuse 0;specular 0;shadows off;refract 1.5
lit-square 0 0 -8000|-n|color 0.5 0.5 0.5|32 24|114,114,114|the view file's view without fog (0): the camera of the header's view, 114.75|||0
lit-square 0 0 -8000|-n|color 0.5 0.5 0.5|32 24|17,17,17|fog at the hit's distance: f = (3.3 / 5.3)^4 = 0.150298, 114.75 f = 17.25 on black|||300000
lit-square 0 0 -8000|-n|color 0.5 0.5 0.5|32 24|103,147,190|the same fog before the background (102, 153, 204): 17.25 + 0.849702 x (102, 153, 204) = (103.92, 147.25, 190.59)||override_background on;background 0.4 0.6 0.8|300000
lit-square 0 0 -8000|-n|color 0.5 0.5 0.5|32 24|106,139,173|fog twice the hit's distance: f = (3.3 / 4.3)^4 = 0.346882, 39.80 + 0.653118 x (102, 153, 204) = (106.42, 139.73, 173.04)||override_background on;background 0.4 0.6 0.8|600000
TABLE
)
# The view file's $scout view for the rows with fog: its keys in the order the file has them.
write_view() {
  # shellcheck disable=SC2016  # the view's name begins with a dollar sign
  printf '%s\n' 'Name = $scout' 'Frame = 0' 'EyePoint = 50000 50000 300000' \
    'TargetPoint = 50000 50000 0' 'UpVector = 0 1 0' 'TiltVector = 0 0 0' \
    'EPtoScreenDis = 128' 'SunVector = 0 0 1' 'X_min = 0' 'Y_min = 0' 'X_max = 63' \
    'Y_max = 47' 'Aspect = 1' 'PerspFlag = 1' 'Ambient = 1' 'Brightness = 1' "Fog = $1" \
    'FixTarget = 0' 'EndViewData' >"$work/square.kxa"
}

while IFS='|' read -r scene options settings probe expected what occluder parameters fog; do
  [ -n "$scene" ] || continue
  # shellcheck disable=SC2086
  "$scenegen" $scene "$work/square.dgn" || { check "$what: the drawing" 1; continue; }
  printf 'QZ_PL--0\n\nmaterial probe\n ambient 0.1\n diffuse 0.8\n specular 0\n %s\nend\n\n' \
    "${settings//;/$'\n' }" >"$work/square.pal"
  printf 'material occluder\n %s\nend\n\n' "${occluder//;/$'\n' }" >>"$work/square.pal"
  printf 'QZ_AS--0\n\n' >"$work/square.mat"
  [ -z "$parameters" ] ||
    printf 'rendering_parameters\n %s\nend\n\n' "${parameters//;/$'\n' }" >>"$work/square.mat"
  printf 'palette square.pal\n\nassign\nprobe\n 1 0\nend\n\nassign\noccluder\n 2 1\nend\n' \
    >>"$work/square.mat"
  rm -f "$work/out.tif" "$work/square.kxa"
  [ -z "$fog" ] || write_view "$fog"
  # shellcheck disable=SC2086
  "$ray" -B $options -o tiff,uncompressed "$work/square.dgn" "$work/out.tif" >"$work/ray.log" 2>&1
  read -r x y <<<"$probe"
  got=$(/usr/bin/convert "$work/out.tif" -crop "1x1+$x+$y" -depth 8 txt:- 2>/dev/null |
    sed -n 's/^0,0: *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p')
  [ "$got" = "$expected" ]
  check "$what (got $got)" $?
done <<<"$table"

exit $((failures > 0))
