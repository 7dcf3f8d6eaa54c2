#!/usr/bin/env bash
# scout as a process, headless, with the material editor: on a cube of six red faces
# (colour 1, level 1) shown shaded, "mat editor" opens the editor; its definition form
# makes the material "sky" of colour (0, 0, 1) (the chooser's red and green bars pressed
# at their low ends, the blue bar at its high end) in the new palette blue.pal; its
# assignment form assigns sky to the level and colour of the face picked in the primary
# view. scout redraws the faces blue at once (beside the editor's main form); the palette
# is written in the suite's palette directory and the assignment file cube.mat beside the
# drawing. "surfacer" opens the same editor. Then scanshade renders the drawing: the faces
# are in the material's blue.
# Usage: scout_mat_editor_test.sh SCOUTPROBE SCANSHADE RQXCAT
set -uo pipefail
probe=$(realpath "$1")
scanshade=$(realpath "$2")
rqxcat=$(realpath "$3")
. "$(dirname "$0")/../../tests/support/checks.sh"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER
export ORVANTA_WINDIR="$work/settings"
/usr/bin/python3 -c "import ezdxf, numpy" 2>/dev/null || {
  echo "skipped: python3-ezdxf or python3-numpy is missing"; exit 77; }

# The suite root: the build tree's data, with a palette directory of the test's own.
build=$(dirname "$(dirname "$probe")")
mkdir -p "$work/root/palettes"
for entry in "$build"/*; do
  [ "$(basename "$entry")" = palettes ] || ln -s "$entry" "$work/root/"
done
export ORVANTA="$work/root"

/usr/bin/python3 - "$work/cube.dxf" <<'PY' || { echo "FAILED: the fixture"; exit 1; }
import sys, ezdxf
doc = ezdxf.new("R12")
doc.viewports.delete_config("*Active")
msp = doc.modelspace()
v = [(x, y, z) for x in (0, 100) for y in (0, 100) for z in (0, 100)]
for f in [(0, 1, 3, 2), (4, 5, 7, 6), (0, 1, 5, 4), (2, 3, 7, 6), (0, 2, 6, 4), (1, 3, 7, 5)]:
    msp.add_3dface([v[i] for i in f], dxfattribs={"color": 1})
doc.saveas(sys.argv[1])
PY

# shares IMAGE [X Y W H]: "BLUE RED" counts of the pixels (of the area) where blue is well
# above red and green with red and green nearly equal (the hue of (0, 0, 1) under white
# light and white highlights), and where red is well above the two others.
shares() {
  /usr/bin/python3 - "$@" <<'PY'
import sys, numpy as np
data = open(sys.argv[1], "rb").read()
parts = data.split(maxsplit=4)
w, h = int(parts[1]), int(parts[2])
img = np.frombuffer(parts[4][:w * h * 3], np.uint8).reshape(h, w, 3).astype(int)
if len(sys.argv) > 2:
    x, y, vw, vh = map(int, sys.argv[2:6])
    img = img[y:y + vh, x:x + vw]
r, g, b = img[..., 0], img[..., 1], img[..., 2]
blue = int(((b > 40) & (b > r + 40) & (abs(r - g) <= 2)).sum())
red = int(((r > 40) & (r > 2 * g + 20) & (r > 2 * b + 20)).sum())
print(blue, red)
PY
}

# Where the views are: the primary view's area, and its centre (on the cube).
printf '+1000 views\n' >"$work/where.txt"
(cd "$work" && ORVANTA_INPUT_SCRIPT=where.txt timeout 60 "$probe" cube.dxf "set shade" \
   >where.out 2>where.err)
read -r vx vy vw vh < <(awk '$1 == "view" && $2 == 0 {print $3, $4, $5, $6}' "$work/where.out")
[ -n "${vh:-}" ]
check "scout shows its primary view" $?
[ -n "${vh:-}" ] || finish
cx=$((vx + vw / 2)) cy=$((vy + vh / 2))

# The session, in form pixels of the newest form (the layouts of mteditor, mtdefine and
# mtassign): main form Define Materials (150, 53); the definition form's palette field 20
# (200, 330) and material field 17 (270, 306), each typed into after a click; the colour
# panel button (60, 362); the chooser of gadget 75 at 16, 196 with 178-pixel columns and
# 29-pixel rows: the red bar's low end (17, 210), green's (17, 239), blue's high end
# (193, 268); Add (60, 540); Escape for OK. Main form Assign Materials (150, 89), where the
# definition form's palette and material are current: sky is listed and selected; Select
# by Object (105, 408), a click on the cube and one that accepts it; Assign (400, 444).
# Escape closes the main form.
session() {
  cat <<SCRIPT
+1000 key $1\\r
+500 form click 150 53
+1000 form click 200 330
+300 key blue.pal\\r
+300 form click 270 306
+300 key sky\\r
+300 form click 60 362
+300 form click 17 210
+300 form click 17 239
+300 form click 193 268
+300 form click 60 540
+500 key \\e
+500 form click 150 89
+1000 form click 105 408
+500 click $cx $cy
+500 click $cx $cy
+1000 form click 400 444
+1000 dump assigned.ppm
+300 key \\e
+1000 dump edited.ppm
+300 wait
SCRIPT
}
session "mat editor" >"$work/edit.txt"
(cd "$work" && ORVANTA_INPUT_SCRIPT=edit.txt timeout 120 "$probe" cube.dxf "set shade" \
   >edit.out 2>edit.err)
# While the main form is still up (300 pixels wide, centred on the 1024-pixel screen), the
# view left of it is already drawn again in the new material.
read -r blue red < <(shares "$work/assigned.ppm" "$vx" "$vy" $((350 - vx)) "$vh") || { blue=0; red=0; }
echo "assigned: blue $blue red $red"
[ "$blue" -gt 1000 ] && [ "$red" -eq 0 ]
check "Assign has scout redraw the red faces in the new material's blue" $?
read -r blue red < <(shares "$work/edited.ppm" "$vx" "$vy" "$vw" "$vh") || { blue=0; red=0; }
echo "edited: blue $blue red $red"
[ "$blue" -gt 1000 ] && [ "$red" -eq 0 ]
check "with the editor closed the whole view shows the new material" $?

/usr/bin/python3 - "$work/root/palettes/blue.pal" <<'PY'
import sys
words = open(sys.argv[1]).read().split()
assert words[0].startswith("QZ_PL--"), words[:1]
at = words.index("sky")
assert words[at - 1] == "material"
colour = words.index("color", at)
assert [float(x) for x in words[colour + 1:colour + 4]] == [0.0, 0.0, 1.0], words[colour:colour + 4]
PY
check "blue.pal is written in the palette directory with sky of colour 0 0 1" $?
/usr/bin/python3 - "$work/cube.mat" <<'PY'
import sys
words = open(sys.argv[1]).read().split()
assert words[0] == "QZ_AS--0", words[:1]
assert "blue.pal" in " ".join(words), words
at = words.index("assign")
assert words[at + 1:at + 4] == ["sky", "1", "1"], words[at:at + 5]
PY
check "cube.mat beside the drawing assigns sky to level 1 colour 1" $?

# A second start reads the assignment file: the faces are blue from the first display.
printf '+1000 dump again.ppm\n+300 wait\n' >"$work/again.txt"
(cd "$work" && ORVANTA_INPUT_SCRIPT=again.txt timeout 60 "$probe" cube.dxf "set shade" \
   >again.out 2>again.err)
read -r blue red < <(shares "$work/again.ppm" "$vx" "$vy" "$vw" "$vh") || { blue=0; red=0; }
echo "again: blue $blue red $red"
[ "$blue" -gt 1000 ] && [ "$red" -eq 0 ]
check "scout started again shows the faces in the assigned material" $?

# "surfacer" is the same editor: its main form (300 x 230, centred) covers part of the
# primary view until Escape closes it; scout goes on.
printf '+1000 key surfacer\\r\n+1000 dump surfacer.ppm\n+300 key \\e\n+300 wait\n' >"$work/surf.txt"
(cd "$work" && ORVANTA_INPUT_SCRIPT=surf.txt timeout 60 "$probe" cube.dxf "set shade" \
   >surf.out 2>surf.err)
status=$?
read -r covered _ < <(shares "$work/surfacer.ppm" "$vx" "$vy" "$vw" "$vh") || covered=0
echo "surfacer: blue $covered (status $status)"
[ $status -eq 0 ] && [ "$covered" -gt 0 ] && [ $((blue - covered)) -ge $((300 * 230 * 9 / 10)) ]
check "surfacer opens the editor's main form over the view" $?

# Keys in the editor's main form; each run ends by itself (status 0), never spinning or
# aborting. Input started in Color Tables (gadget 17) takes the Return that follows, and the
# form stays as it was until Escape closes it. A Return at the very time of the start
# reaches the form first and closes it: the start request left behind does not stop
# scout, which goes on to print its views. Escape as the script's last line closes the
# editor while the program ends.
keys_run() {  # NAME LINES: scout under the script LINES (printf's escapes), status in $status
  printf "$2" >"$work/$1.txt"
  (cd "$work" && ORVANTA_INPUT_SCRIPT=$1.txt timeout 60 "$probe" cube.dxf "set shade" \
     >"$1.out" 2>"$1.err")
  status=$?
}
keys_run started '+1000 key mat editor\\r\n+1000 dump shown.ppm\n+300 start 17\n+300 key \\r\n+300 dump kept.ppm\n+300 key \\e\n+300 dump closed.ppm\n+300 wait\n'
[ $status -eq 0 ] && same_pixels "$work/shown.ppm" "$work/kept.ppm" &&
  ! same_pixels "$work/shown.ppm" "$work/closed.ppm"
check "Return goes to the started button, and Escape then closes the main form (status $status)" $?
keys_run together '+1000 key mat editor\\r\n20000 start 17\n20000 key \\r\n+1000 views\n'
[ $status -eq 0 ] && grep -q '^view 0 ' "$work/together.out"
check "a Return at the time of a start closes the editor and scout goes on (status $status)" $?
keys_run last '+1000 key mat editor\\r\n+1000 key \\e\n'
[ $status -eq 0 ]
check "Escape as the last line closes the editor and scout ends normally (status $status)" $?

# scanshade renders the drawing with the same assignment file, from a camera in front of
# the cube under ambient light alone: each face pixel is the material's colour x its
# ambient x the view's ambient of 1, floored to bytes.
cat >"$work/cube.kxa" <<'VIEW'
Name = $scout
Frame = 0
RefPoint = 50000000 50000000 50000000
EyePoint = 50000000 -250000000 50000000
TargetPoint = 50000000 50000000 50000000
UpVector = 0 0 1
TiltVector = 0 0 0
EPtoScreenDis = 200
SunVector = 0 0 0
X_min = 0
Y_min = 0
X_max = 159
Y_max = 119
Aspect = 1
PerspFlag = 1
Ambient = 1
Brightness = 1
Fog = 0
FixTarget = 0
BasePoint = 0 0 0
BaseXVector = 1 0 0
BaseYVector = 0 0 1
EndViewData
VIEW
(cd "$work" && timeout 120 "$scanshade" -B cube.dxf render.rgb >render.log 2>&1) &&
  "$rqxcat" "$work/render.rgb" "$work/render.ppm" >/dev/null 2>&1
/usr/bin/python3 - "$work/render.ppm" "$work/root/palettes/blue.pal" <<'PY'
import sys, math, numpy as np
data = open(sys.argv[1], "rb").read()
parts = data.split(maxsplit=4)
w, h = int(parts[1]), int(parts[2])
img = np.frombuffer(parts[4][:w * h * 3], np.uint8).reshape(h, w, 3).astype(int)
words = open(sys.argv[2]).read().split()
colour = [float(x) for x in words[words.index("color") + 1:][:3]]
ambient = float(words[words.index("ambient") + 1])
want = [math.floor(255 * c * ambient) for c in colour]
face = img.sum(axis=2) > 0
print("render: %d face pixels, wanted %s, got %s" % (face.sum(), want,
      sorted({tuple(p) for p in img[face]})[:4]))
# The cube's front face: 100 units at 300 from the eye, 200 pixels away: 66 across.
assert face.sum() >= 60 * 60, face.sum()
assert (np.abs(img[face] - want) <= 1).all()
PY
check "scanshade renders the faces in the assigned material's colour" $?
finish
