#!/usr/bin/env bash
# scout as a process, headless, on a cube of six red faces (colour 1, level 1): shaded, the
# primary view shows the faces in the colour of the material the drawing's assignment file
# gives level 1 colour 1 (a green palette material); without the assignment file, or with
# one whose first word is not the assignment files' own, they keep their red. When the
# palette is not found, the script answers the yes/no box's question with Yes, adds the
# palette's directory in the search-path editor and accepts: the faces are green and the
# path is in orvant.ini. The screen is dumped by the input script and the primary view's
# area counted by hue.
# Usage: scout_material_test.sh SCOUTPROBE
set -uo pipefail
probe=$(realpath "$1")
. "$(dirname "$0")/../../tests/support/checks.sh"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER ORVANTA
export ORVANTA_WINDIR="$work/settings"
/usr/bin/python3 -c "import ezdxf, numpy" 2>/dev/null || {
  echo "skipped: python3-ezdxf or python3-numpy is missing"; exit 77; }

/usr/bin/python3 - "$work/cube.dxf" <<'PY' || { echo "FAILED: the fixture"; exit 1; }
import sys, ezdxf
doc = ezdxf.new("R12")
doc.viewports.delete_config("*Active")
msp = doc.modelspace()
v = [(x, y, z) for x in (0, 100) for y in (0, 100) for z in (0, 100)]
for f in [(0, 1, 3, 2), (4, 5, 7, 6), (0, 1, 5, 4), (2, 3, 7, 6), (0, 2, 6, 4), (1, 3, 7, 5)]:
    msp.add_3dface([v[i] for i in f], dxfattribs={"color": 1})
# A blue face far off widens the drawing's range, so the cube does not fill the view.
msp.add_3dface([(390, 390, 0), (400, 390, 0), (400, 400, 0), (390, 400, 0)],
               dxfattribs={"color": 5, "layer": "far"})
doc.saveas(sys.argv[1])
PY
printf 'QZ_PL--0\n\nmaterial lawn\n color 0 0.8 0\n specular_color 0 0 0\n diffuse 1\n specular 0\n ambient 1\nend\n\n' \
  >"$work/greens.pal"
assignments() {
  printf '%s\n\npalette greens.pal\n\nassign\nlawn\n 1 1\nend\n' "$1" >"$work/cube.mat"
}

# run NAME: shaded, the views' places printed and the screen dumped into NAME.ppm.
run() {
  printf '+1000 views\n+0 dump %s.ppm\n+300 wait\n' "$1" >"$work/$1.txt"
  (cd "$work" && ORVANTA_INPUT_SCRIPT="$1.txt" timeout 60 "$probe" cube.dxf "set shade" \
     >"$1.out" 2>"$1.err")
}
# hues NAME: "GREEN RED BLACK" counts of pixels of view 0's area where one channel is well
# above the two others, and of the black background.
hues() {
  /usr/bin/python3 - "$work/$1.ppm" "$work/$1.out" <<'PY'
import sys, numpy as np
data = open(sys.argv[1], "rb").read()
parts = data.split(maxsplit=4)
w, h = int(parts[1]), int(parts[2])
img = np.frombuffer(parts[4][:w * h * 3], np.uint8).reshape(h, w, 3).astype(int)
for line in open(sys.argv[2]):
    f = line.split()
    if f[:2] == ["view", "0"]:
        x, y, vw, vh = map(int, f[2:6])
area = img[y:y + vh, x:x + vw]
r, g, b = area[..., 0], area[..., 1], area[..., 2]
green = int(((g > 40) & (g > 2 * r + 20) & (g > 2 * b + 20)).sum())
red = int(((r > 40) & (r > 2 * g + 20) & (r > 2 * b + 20)).sum())
black = int(((r < 8) & (g < 8) & (b < 8)).sum())
print(green, red, black)
PY
}

# case | first word of cube.mat (none: no file) | green pixels wanted | what it says
while IFS='|' read -r name word want what; do
  rm -f "$work/cube.mat"
  [ "$word" = none ] || assignments "$word"
  run "$name"
  read -r green red black < <(hues "$name") || { green=0; red=0; black=0; }
  echo "$name: green $green red $red black $black"
  if [ "$want" = green ]; then
    [ "$green" -gt 1000 ] && [ "$red" -eq 0 ] && [ "$black" -gt 1000 ]
  else
    [ "$red" -gt 1000 ] && [ "$green" -eq 0 ] && [ "$black" -gt 1000 ]
  fi
  check "$what" $?
done <<'TABLE'
assigned|QZ_AS--0|green|the assignment file's palette material makes the red faces green
missing|none|red|without an assignment file the faces keep their own red
foreign|QZ_AS--1|red|a file whose first word differs in one character is not used
TABLE

# The palette in a directory of its own: the question, then the editor (both centred on
# the layer's 1024 x 768 screen, whose top is 18 pixels down the dump, below the screen
# window's caption: the 400 x 168 box at 312, 318 with Yes at 135-195, 125-150; the
# 598 x 400 editor at 213, 202 with its field at 105-513, 45-63, Add at 104-204, 357-382
# and accept at 563-593, 5-35).
mkdir -p "$work/pals"
mv "$work/greens.pal" "$work/pals/greens.pal"
assignments QZ_AS--0
cat >"$work/ask.txt" <<SCRIPT
+1000 dump ask.ppm
+300 click 477 455
+500 click 513 256
+300 key $work/pals
+300 key \\r
+300 click 367 572
+300 click 791 222
+1000 views
+0 dump asked.ppm
+300 wait
SCRIPT
(cd "$work" && ORVANTA_INPUT_SCRIPT=ask.txt timeout 60 "$probe" cube.dxf "set shade" \
   >asked.out 2>asked.err)
read -r green red black < <(hues asked) || { green=0; red=0; black=0; }
echo "asked: green $green red $red black $black"
[ "$green" -gt 1000 ] && [ "$red" -eq 0 ]
check "the palette found after its directory was added in the search-path editor" $?
# The row added last follows the directories the variable held at start-up.
stored=$(grep '^QZ_PALETTE_PATH=' "$work/settings/orvant.ini")
[[ "$stored" == *"=$work/pals/" || "$stored" == *";$work/pals/" ]]
check "the edited search path is stored in orvant.ini, the directory ending in /" $?
finish
