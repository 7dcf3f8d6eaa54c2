#!/usr/bin/env bash
# scout as a process, headless: a drawing of two faces (ezdxf, no viewport) opened from the
# command line, its views written into its view file on "exity" with the cameras the
# view rules give (also in place of a saved view whose eye is not a number), nothing
# written on "exitn", unknown keyins warned about whole, paths opened as given, fatal
# start-up failures ending with status 1, and, under an input script, a double click on
# a face in "$plan" with a data click to accept it showing the
# face in message fields 2 and 3; "cam iso" and a key view saved and numbered, and a name
# longer than a view keeps refused; a light made
# in the light editor. Without a drawing the "Load Geometry" picker asks for
# one: the name chosen is loaded, a cancel ends with status 0. A program named kx5 lays
# its windows out in half the screen, and on a 16-colour screen the icon menu is dithered
# from the display colours. The icon menu's cache is written once; a hot spot shows its keyin
# and runs it; a held slider repeats its keyin until the button comes up; a menu.kxb that
# is no entry file is passed over. "vfile save" leaves the views up; a keyin typed after a
# click in a view runs as typed; a gamma that is not a finite number above 0 is warned
# about and not stored. Sessions that open and save the
# views, or load a key view and save it back, leave the view file byte for byte as it was.
# Usage: scout_script_test.sh SCOUT SCOUTPROBE BUILD_DIR PWRFDUMP
set -uo pipefail
scout=$(realpath "$1")
probe=$(realpath "$2")
build=$(realpath "$3")
pwrfdump=$(realpath "$4")
. "$(dirname "$0")/../../tests/support/checks.sh"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER ORVANTA
export ORVANTA_WINDIR="$work/settings"
/usr/bin/python3 -c "import ezdxf" 2>/dev/null || { echo "skipped: python3-ezdxf is missing"; exit 77; }

# Two 3DFACE rectangles at z 0 and 10 over (0,0,0)-(100,50,10), colour 1, no viewport.
faces() {
  /usr/bin/python3 - "$1" "$2" <<'PY'
import sys, ezdxf
doc = ezdxf.new("R12")
doc.viewports.delete_config("*Active")
msp = doc.modelspace()
zs = [0, 10] if sys.argv[2] == "box" else [3]
for z in zs:
    msp.add_3dface([(0, 0, z), (100, 0, z), (100, 50, z), (0, 50, z)], dxfattribs={"color": 1})
doc.saveas(sys.argv[1])
PY
}
faces "$work/box.dxf" box || { echo "FAILED: the fixture"; exit 1; }

# A view of the view file: "NAME KEY" gives the numbers of KEY in view NAME.
view_value() {
  /usr/bin/python3 - "$1" "$2" "$3" <<'PY'
import sys
name, key = sys.argv[2], sys.argv[3]
current = None
for line in open(sys.argv[1]):
    k, _, v = line.partition("=")
    k, v = k.strip(), v.strip()
    if k == "Name":
        current = v
    elif current == name and k == key:
        print(v)
PY
}
# near A B: the numbers of A and B agree to 1 part in a million (the view file holds floats).
near() {
  /usr/bin/python3 - "$1" "$2" <<'PY'
import sys
a = [float(x) for x in sys.argv[1].split()]
b = [float(x) for x in sys.argv[2].split()]
ok = len(a) == len(b) and all(abs(x - y) <= 1e-6 * max(1.0, abs(y)) for x, y in zip(a, b))
sys.exit(0 if ok else 1)
PY
}

(cd "$work" && timeout 60 "$scout" box.dxf exity >out.txt 2>err.txt)
check "\"scout box.dxf exity\" ends with status 0" $?
[ -f "$work/box.kxa" ]
check "exity writes the views into box.kxa" $?
# The views written: view | key | value (the DXF reader gives a million positional units a
# drawing unit; "near" values to a millionth) | what it says.
while IFS='|' read -r view key want what; do
  got=$(view_value "$work/box.kxa" "$view" "$key")
  if [ "$want" = any ]; then
    [ -n "$got" ]
  elif [ "$key" = PerspFlag ]; then
    [ "$got" = "$want" ]
  else
    near "$got" "$want"
  fi
  check "$what" $?
done <<'TABLE'
$plan|TargetPoint|50e6 25e6 5e6|$plan looks at the range centre (50, 25, 5)
$plan|EyePoint|50e6 25e6 305e6|$plan's eye is 300 units above it
$plan|UpVector|0 1 0|$plan's up vector is (0, 1, 0)
$plan|PerspFlag|0|$plan is a parallel view
$scout|TargetPoint|50e6 25e6 5e6|$scout looks at the range centre
$scout|EyePoint|50e6 -275e6 5e6|$scout's eye is 300 units in front, at (50, -275, 5)
$scout|UpVector|0 0 1|$scout's up vector is (0, 0, 1)
$scout|PerspFlag|1|$scout is a perspective view
$elevation|EyePoint|any|$elevation is written too
TABLE

# A saved view whose eye is not a number is refused with the view file's warning, and the
# viewer starts from the camera it makes without one (its eye is written again).
mkdir -p "$work/nan" && cp "$work/box.dxf" "$work/nan/"
sed 's/^EyePoint = .*/EyePoint = nan 0 0/' "$work/box.kxa" >"$work/nan/box.kxa"
(cd "$work/nan" && timeout 60 "$scout" box.dxf exity >out.txt 2>err.txt)
[ $? -eq 0 ] && grep -qF 'Afile view spec error - eye' "$work/nan/err.txt" &&
  near "$(view_value "$work/nan/box.kxa" '$scout' EyePoint)" "50e6 -275e6 5e6"
check "a view file's eye of nan is refused with its warning and \$scout starts from its own camera" $?

(cd "$work" && timeout 60 "$scout" box.dxf "Zoom in" exity >out.txt 2>err.txt)
status=$?
[ $status -eq 0 ] && grep -qF 'Unknown keyin command "Zoom in" - ignored.' "$work/err.txt"
check "\"Zoom in\" (the table has \"zoom in\") is warned about and the run goes on" $?
long=$(printf 'x%.0s' $(seq 1 120))
(cd "$work" && timeout 60 "$scout" box.dxf "$long" exity >out.txt 2>err.txt)
grep -qF "Unknown keyin command \"$long\" - ignored." "$work/err.txt"
check "a keyin longer than the command buffer is kept whole" $?

rm -f "$work/box.kxa"
(cd "$work" && timeout 60 "$scout" box.dxf exitn >out.txt 2>err.txt)
[ $? -eq 0 ] && [ ! -e "$work/box.kxa" ]
check "exitn ends with status 0 and writes no view file" $?
# "exit" asks; "n" ends at once without writing (the "exity" after it never runs), "y"
# writes the views.
printf '+300 key exit\\r\n+300 key n\\r\n+300 key exity\\r\n' >"$work/exit_n.txt"
(cd "$work" && ORVANTA_INPUT_SCRIPT=exit_n.txt timeout 60 "$scout" box.dxf >out.txt 2>err.txt)
[ $? -eq 0 ] && [ ! -e "$work/box.kxa" ]
check "exit answered n ends with status 0 and writes no view file" $?
printf '+300 key exit\\r\n+300 key y\\r\n' >"$work/exit_y.txt"
(cd "$work" && ORVANTA_INPUT_SCRIPT=exit_y.txt timeout 60 "$scout" box.dxf >out.txt 2>err.txt)
[ $? -eq 0 ] && [ -f "$work/box.kxa" ]
check "exit answered y writes the views" $?

# Paths as given: Box.DXF beside another drawing named box.dxf; a name in a directory.
mkdir -p "$work/cased" "$work/sub"
faces "$work/cased/Box.DXF" box && faces "$work/cased/box.dxf" flat && faces "$work/sub/box.dxf" box
(cd "$work/cased" && timeout 60 "$scout" Box.DXF exity >out.txt 2>err.txt)
[ $? -eq 0 ] && [ -f "$work/cased/Box.kxa" ] && [ ! -e "$work/cased/box.kxa" ]
near "$(view_value "$work/cased/Box.kxa" '$plan' TargetPoint)" "50e6 25e6 5e6"
check "Box.DXF is opened as given, not as box.dxf" $?
(cd "$work" && timeout 60 "$scout" sub/box.dxf exity >out.txt 2>err.txt)
[ $? -eq 0 ] && [ -f "$work/sub/box.kxa" ]
check "a drawing named with its directory opens and gets its view file there" $?

(cd "$work" && timeout 60 "$scout" missing.dxf >out.txt 2>err.txt)
[ $? -eq 1 ]
check "a drawing that cannot be opened ends with status 1" $?
# Without a drawing the "Load Geometry" picker asks for one. It starts in the project's
# design directory (named in the settings), and its filter hides aaa.txt, so box.dxf is the
# first row of its file list. Places on the picker's form (forms/filepick.fd): the first
# file row at 320 88, OK at 400 417, Cancel at 500 417. Each run dumps the screen while
# the picker waits, so a run that ends before asking leaves no dump; the script's end
# (which quits without writing) waits until the last keyin has run.
# case | script lines (";" between them, +400 ms apart) | box.kxa written | what it says
mkdir -p "$work/pick/settings/projects" "$work/pick/Drawings"
printf 'project=Drawings\r\n' >"$work/pick/settings/setup.txt"
printf 'imag_dgn_dir=%s\r\n' "$work/pick/Drawings" >"$work/pick/settings/projects/Drawings"
cp "$work/box.dxf" "$work/pick/Drawings/box.dxf"
printf x >"$work/pick/Drawings/aaa.txt"
while IFS='|' read -r name lines want what; do
  rm -f "$work/pick/Drawings/box.kxa" "$work/pick/$name.ppm"
  { echo "+1000 dump $work/pick/$name.ppm"
    IFS=';' read -ra steps <<<"$lines"
    for step in "${steps[@]}"; do echo "+400 $step"; done
    echo "+1000 wait"; } >"$work/pick/$name.txt"
  (cd "$work" && ORVANTA_WINDIR="$work/pick/settings" ORVANTA_INPUT_SCRIPT="$work/pick/$name.txt" \
     timeout 60 "$scout" >"$work/pick/$name.out" 2>"$work/pick/$name.err")
  status=$?
  if [ "$want" = yes ]; then
    [ $status -eq 0 ] && [ -f "$work/pick/$name.ppm" ] &&
      near "$(view_value "$work/pick/Drawings/box.kxa" '$plan' TargetPoint)" "50e6 25e6 5e6"
  else
    [ $status -eq 0 ] && [ -f "$work/pick/$name.ppm" ] && [ ! -e "$work/pick/Drawings/box.kxa" ]
  fi
  check "$what" $?
done <<'TABLE'
ok|form click 320 88;form click 400 417;key exity\r|yes|box.dxf chosen in the picker and OK loads it; exity writes its views
return|form click 320 88;key \r;key exity\r|yes|box.dxf chosen and Return accepts it
escape|key \e|no|Escape in the picker ends with status 0 and writes no view file
cancel|form click 500 417|no|Cancel in the picker ends with status 0
noname|form click 400 417|no|OK without a name chosen ends with status 0
TABLE

# A suite root without the symbol file, then without the icon menu.
mkdir -p "$work/root/scout"
(cd "$work" && ORVANTA="$work/root" timeout 60 "$scout" box.dxf exity >out.txt 2>err.txt)
[ $? -eq 1 ] && grep -qF "failed to open $work/root/scout/kx.sym" "$work/err.txt"
check "a missing kx.sym is reported and ends with status 1" $?
cp "$build/scout/kx.sym" "$work/root/scout/"
(cd "$work" && ORVANTA="$work/root" timeout 60 "$scout" box.dxf exity >out.txt 2>err.txt)
[ $? -eq 1 ] && grep -qF "$work/root/scout/menu.rgb or menu.kxb not found" "$work/err.txt"
check "a missing icon menu is reported and ends with status 1" $?

# Locate under an input script: where the views are, then a double click at the middle of
# "$plan" (the face at z 10 is nearer its eye), a data click to accept it, the fields.
printf '+300 views\n+100 key exity\\r\n' >"$work/where.txt"
(cd "$work" && ORVANTA_INPUT_SCRIPT=where.txt timeout 60 "$probe" box.dxf >where.out 2>err.txt)
read -r _ _ px py pw ph < <(grep '^view 1 ' "$work/where.out")
if [ -z "${px:-}" ]; then
  check "scoutprobe gives the place of \$plan" 1
else
  cx=$((px + pw / 2)) cy=$((py + ph / 2))
  cat >"$work/locate.txt" <<SCRIPT
+300 click $cx $cy
+50 click $cx $cy
+300 field 1
+300 click $cx $cy
+300 field 2
+10 field 3
+100 key exity\r
SCRIPT
  (cd "$work" && ORVANTA_INPUT_SCRIPT=locate.txt timeout 60 "$probe" box.dxf >locate.out 2>err.txt)
  check "the scripted run ends with status 0" $?
  grep -qx 'field 1: accept/reject' "$work/locate.out"
  check "a double click in \$plan offers the face to accept or reject" $?
  grep -qx 'field 2: level=1, vlt_index=1, file=box.dxf' "$work/locate.out"
  check "the accepted face's level, colour index and file are in field 2" $?
  grep -qx 'field 3: SHAPE' "$work/locate.out"
  check "its display class is in field 3" $?
  # "vfile save" saves the views and leaves their windows up: the same double click
  # after it still finds the face in "$plan".
  { echo '+300 key vfile save\r'; cat "$work/locate.txt"; } >"$work/saved_locate.txt"
  (cd "$work" && ORVANTA_INPUT_SCRIPT=saved_locate.txt timeout 60 "$probe" box.dxf \
     >saved_locate.out 2>err.txt)
  [ $? -eq 0 ] && grep -qx 'field 2: level=1, vlt_index=1, file=box.dxf' "$work/saved_locate.out"
  check "after \"vfile save\" the views stay up and a double click still finds the face" $?
  # A click in a view at the prompt (here with the reset button, which does nothing else)
  # clears the message fields, the keyin among them: the keyin typed next is taken as
  # typed ("exity" writes the view file; the "exitn" after it is not reached).
  printf '+300 click %s %s right\n+300 key exity\\r\n+300 key exitn\\r\n' "$cx" "$cy" \
    >"$work/click_keyin.txt"
  rm -f "$work/box.kxa"
  (cd "$work" && ORVANTA_INPUT_SCRIPT=click_keyin.txt timeout 60 "$scout" box.dxf >out.txt 2>err.txt)
  [ $? -eq 0 ] && [ -f "$work/box.kxa" ] && ! grep -q 'Unknown keyin' "$work/err.txt"
  check "a keyin typed after a click in a view runs as typed" $?
fi

# On a 16-colour screen the icon menu's picture is dithered from the 16 display colours.
mkdir -p "$work/vga/settings"
printf '[Screen]\r\nDepth=4\r\n' >"$work/vga/settings/orvant.ini"
printf '+300 views\n+100 dump vga.ppm\n+100 key exity\\r\n' >"$work/vga.txt"
(cd "$work" && ORVANTA_WINDIR="$work/vga/settings" ORVANTA_INPUT_SCRIPT=vga.txt timeout 60 "$probe" box.dxf \
   >vga.out 2>err.txt)
/usr/bin/python3 - "$work/vga.out" "$work/vga.ppm" <<'PY'
import sys
menu = [tuple(map(int, l.split()[2:])) for l in open(sys.argv[1]) if l.startswith("view 3 ")]
data = open(sys.argv[2], "rb").read()
parts = data.split(b"\n", 3)
w, h = map(int, parts[1].split())
pixels = parts[3]
vga = {(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
       (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
       (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)}
if len(menu) != 1:
    sys.exit(1)
x0, y0, mw, mh = menu[0]
seen = set()
for y in range(y0, y0 + mh - 4):
    for x in range(x0, x0 + mw):
        at = 3 * (y * w + x)
        seen.add(tuple(pixels[at:at + 3]))
# Only display colours, and more than one of them (the picture is there).
sys.exit(0 if seen <= vga and len(seen) >= 3 else 1)
PY
check "on a 16-colour screen the icon menu shows only the 16 display colours" $?

# Camera keyins from the command line: "cam iso" turns "$scout" about its target to look
# along the unit cross product of the isometric base axes (computed here in numpy), at
# the same distance, with up along the second axis. A key view saved and numbered from
# an input script keeps that camera and the typed frame number.
rm -f "$work/box.kxa"
(cd "$work" && timeout 60 "$scout" box.dxf "cam iso" exity >out.txt 2>err.txt)
/usr/bin/python3 - "$work/box.kxa" '$scout' <<'PY'
import sys, math
import numpy as np
views, current = {}, None
for line in open(sys.argv[1]):
    k, _, v = line.partition("=")
    k, v = k.strip(), v.strip()
    if k == "Name":
        current = views.setdefault(v, {})
    elif current is not None:
        current[k] = v
view = views[sys.argv[2]]
eye = np.array([float(x) for x in view["EyePoint"].split()])
target = np.array([float(x) for x in view["TargetPoint"].split()])
up = np.array([float(x) for x in view["UpVector"].split()])
a30, a20 = 0.5235987901687622, 0.3490658402442932
bx = np.array([math.cos(a30), math.sin(a20) * math.sin(a30), -math.sin(a30) * math.cos(a20)], np.float32)
by = np.array([0, math.sin(a20), math.cos(a20)], np.float32)
n = np.cross(bx.astype(float), by.astype(float))
n /= np.linalg.norm(n)
d = eye - target
ok = (np.abs(d / np.linalg.norm(d) - n).max() < 1e-3
      and abs(np.linalg.norm(d) - 300e6) < 300
      and np.abs(up - [0, 0.3420, 0.9397]).max() < 1e-3
      and np.abs(n - [0.3479, -0.8810, 0.3207]).max() < 1e-3)
sys.exit(0 if ok else 1)
PY
check "\"cam iso\" leaves \$scout looking along the base axes' cross product at the old distance" $?
printf '+300 key k1\\r\n+300 key k1\\r\n+300 key 7\\r\n' >"$work/frames.txt"
(cd "$work" && ORVANTA_INPUT_SCRIPT=frames.txt timeout 60 "$scout" box.dxf "cam iso" "frame save" \
   "frame number" exity >out.txt 2>err.txt)
[ "$(view_value "$work/box.kxa" k1 Frame)" = 7 ] &&
  [ "$(view_value "$work/box.kxa" k1 EyePoint)" = "$(view_value "$work/box.kxa" '$scout' EyePoint)" ] &&
  [ "$(view_value "$work/box.kxa" k1 UpVector)" = "$(view_value "$work/box.kxa" '$scout' UpVector)" ]
check "\"frame save\" and \"frame number\" answered k1, k1, 7 store key view k1 with that camera and frame 7" $?

# A view keeps 31 characters of its name: "frame save" refuses a longer name, which would
# otherwise have overwritten the key view named by its first 31 (frame 7 set to 0).
long=kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk
printf '+300 key %s\\r\n+300 key %s\\r\n+300 key 7\\r\n+300 key %sx\\r\n' "$long" "$long" "$long" \
  >"$work/long.txt"
rm -f "$work/box.kxa"
(cd "$work" && ORVANTA_INPUT_SCRIPT=long.txt timeout 60 "$scout" box.dxf "frame save" \
   "frame number" "frame save" exity >out.txt 2>err.txt)
[ "$(view_value "$work/box.kxa" "$long" Frame)" = 7 ] && [ "$(grep -c '^ *Name *= *k' "$work/box.kxa")" = 1 ]
check "\"frame save\" with a name longer than 31 characters leaves the key view of its first 31 as it was" $?

# Opening and saving unchanged views again and again leaves the view file as it was, also
# where a window's width is not the saved width (each round trip once moved their focal
# distances), and so does loading a key view and saving it back under its name.
printf '+300 key k1\\r\n+300 key k1\\r\n' >"$work/keys.txt"
rm -f "$work/box.kxa"
(cd "$work" && ORVANTA_INPUT_SCRIPT=keys.txt timeout 60 "$scout" box.dxf "cam iso" "frame save" \
   exity >out.txt 2>err.txt)
cp "$work/box.kxa" "$work/first.kxa"
same=0
for _ in 1 2 3 4 5 6 7 8; do
  (cd "$work" && timeout 60 "$scout" box.dxf exity >out.txt 2>err.txt) &&
    cmp -s "$work/box.kxa" "$work/first.kxa" || same=1
done
check "eight sessions that only open and save the views leave box.kxa byte for byte as written" $same
cp "$work/first.kxa" "$work/box.kxa"
same=0
for _ in 1 2 3 4 5 6 7 8; do
  (cd "$work" && ORVANTA_INPUT_SCRIPT=keys.txt timeout 60 "$scout" box.dxf "frame load" \
     "frame save" exity >out.txt 2>err.txt) && cmp -s "$work/box.kxa" "$work/first.kxa" || same=1
done
check "eight sessions that load key view k1 and save it back leave box.kxa byte for byte as written" $same

# The light editor under an input script: where its popup opens, then the name typed into
# its name field (at 60..340, 50..71 of the panel's layout, times the panel scale), Return
# to accept, the source and target typed at the 3D prompts in working units (a master
# unit of a drawing is a drawing unit: 10,20,30 is at 10e6, 20e6, 30e6 positional units).
# exity writes the new light into the view file: a spot with fast fall-off (0x0050), the
# 120-degree cone, at the typed source, towards the typed target.
printf '+300 popup\n+100 key \\e\n+300 key exitn\\r\n+1000 wait\n' >"$work/lp_where.txt"
(cd "$work" && ORVANTA_INPUT_SCRIPT=lp_where.txt timeout 60 "$probe" box.dxf lights >lp_where.out 2>err.txt)
read -r _ lx ly lw _ < <(grep '^popup ' "$work/lp_where.out")
if [ -z "${lx:-}" ]; then
  check "scoutprobe gives the place of the light editor's popup" 1
else
  # The popup is 460 units of the layout wide.
  nx=$(/usr/bin/python3 -c "print($lx + int(200 * $lw / 460))")
  ny=$(/usr/bin/python3 -c "print($ly + int(60 * $lw / 460))")
  rm -f "$work/box.kxa"
  cat >"$work/lp_edit.txt" <<SCRIPT
+300 click $nx $ny
+300 key lamp\r
+300 key \r
+300 key 10,20,30\r
+300 key 50,25,0\r
+300 key exity\r
+1000 wait
SCRIPT
  (cd "$work" && ORVANTA_INPUT_SCRIPT=lp_edit.txt timeout 60 "$probe" box.dxf lights >lp_edit.out 2>err.txt)
  check "the light editor's scripted run ends with status 0" $?
  "$pwrfdump" --lights "$work/box.dxf" >"$work/lights.txt" 2>&1
  /usr/bin/python3 - "$work/lights.txt" <<'PY'
import math, re, sys
lines = [l for l in open(sys.argv[1]) if l.startswith("light ")]
ok = len(lines) == 1
if ok:
    l = lines[0]
    def nums(key):
        return [float(x) for x in re.search(key + r"=[(\[]([^)\]]*)", l).group(1).split(",")]
    src = [10e6, 20e6, 30e6]
    d = [50e6 - 10e6, 25e6 - 20e6, 0 - 30e6]
    n = math.sqrt(sum(x * x for x in d))
    ok = ('"lamp"' in l and "type=0x50" in l
          and abs(float(re.search(r"cone=(\S+)", l).group(1)) - 2 * math.pi / 3) < 1e-5
          and all(abs(a - b) < 1 for a, b in zip(nums("at"), src))
          and all(abs(a - b / n) < 1e-5 for a, b in zip(nums("dir"), d))
          and abs(float(re.search(r"radius=(\S+)", l).group(1)) - n) < 10)
sys.exit(0 if ok else 1)
PY
  check "the light named, accepted and placed is in the view file: type 0x0050, cone 120 degrees, the typed points" $?
fi

# A program named kx5: the windows take half the screen's width and height.
mkdir -p "$build/kx_links"
ln -f "$probe" "$build/kx_links/kx5" 2>/dev/null || cp "$probe" "$build/kx_links/kx5"
(cd "$work" && ORVANTA="$build" ORVANTA_INPUT_SCRIPT=where.txt timeout 60 "$build/kx_links/kx5" box.dxf \
   >kx5.out 2>err.txt)
/usr/bin/python3 - "$work/where.out" "$work/kx5.out" <<'PY'
import sys
def views(path):
    return [tuple(map(int, l.split()[2:])) for l in open(path)
            if l.startswith("view ") and not l.startswith("view 3 ")]
full, half = views(sys.argv[1]), views(sys.argv[2])
right = max(x + w for x, y, w, h in full)
bottom = max(y + h for x, y, w, h in full)
ok = len(half) == 3 and max(x + w for x, y, w, h in half) <= right // 2 + 2 \
     and max(y + h for x, y, w, h in half) <= bottom // 2 + 20 and right > 900
sys.exit(0 if ok else 1)
PY
check "kx5 lays the views out in half the screen" $?
rm -f "$build/kx_links/kx5"

# The icon menu's picture cache: the first start with an empty settings directory writes
# one cache named M, the depth 8 and the menu window's width and height in hexadecimal,
# holding the window's pixel block (a byte a pixel); the second start reads it and writes
# nothing.
mkdir -p "$work/cache"
(cd "$work" && ORVANTA_WINDIR="$work/cache/settings" ORVANTA_INPUT_SCRIPT=where.txt timeout 60 "$probe" box.dxf \
   >cache.out 2>err.txt)
read -r _ _ mx my mw mh < <(grep '^view 3 ' "$work/cache.out")
name=$(printf 'M8%x%x.kxm' "${mw:-0}" "${mh:-0}")
[ "$(ls "$work/cache/settings" | grep -c '\.kxm$')" = 1 ] && [ -f "$work/cache/settings/$name" ] &&
  [ "$(stat -c %s "$work/cache/settings/$name")" = $((mw * mh)) ]
check "the first start writes the one cache $name of the menu's pixel block" $?
before=$(stat -c %y "$work/cache/settings/$name" 2>/dev/null)
sleep 1
(cd "$work" && ORVANTA_WINDIR="$work/cache/settings" ORVANTA_INPUT_SCRIPT=where.txt timeout 60 "$probe" box.dxf \
   >cache2.out 2>err.txt)
after=$(stat -c %y "$work/cache/settings/$name" 2>/dev/null)
[ $? -eq 0 ] && [ "$before" = "$after" ] && [ "$(ls "$work/cache/settings" | wc -l)" = 1 ]
check "the second start reads the cache and writes none" $?

# A hot spot under an input script: "set levels" lies at 242,2 - 317,37 of the menu's
# 800 x 160 design. Pointing at it shows its keyin in field 1; the data button opens the
# Level Display pop-up at 10,10 of the screen's drawing area (360 x 350); Escape cancels
# it and gives back what lay under it.
if [ -n "${mw:-}" ]; then
  hx=$((mx + (280 * mw) / 800)) hy=$((my + (20 * mh) / 160))
  cat >"$work/hot.txt" <<SCRIPT
+300 move $((hx - 1)) $hy
+200 move $hx $hy
+200 field 1
+300 dump $work/hot_before.ppm
+100 click $hx $hy
+500 dump $work/hot_panel.ppm
+200 key \e
+500 dump $work/hot_after.ppm
+100 key exity\r
SCRIPT
  (cd "$work" && ORVANTA_WINDIR="$work/cache/settings" ORVANTA_INPUT_SCRIPT=hot.txt timeout 60 "$probe" box.dxf \
     >hot.out 2>err.txt)
  check "the hot-spot run ends with status 0" $?
  grep -qx 'field 1: set levels' "$work/hot.out"
  check "pointing at the \"set levels\" hot spot shows its keyin in field 1" $?
  # Pixels of the pop-up's area (screen-window rows above the message strip) that differ.
  popup_diff() {
    /usr/bin/python3 - "$1" "$2" <<'PY'
import sys
def read(path):
    parts = open(path, "rb").read().split(b"\n", 3)
    w, h = map(int, parts[1].split())
    return w, parts[3]
w, a = read(sys.argv[1])
_, b = read(sys.argv[2])
n = 0
for y in range(0, 380):
    for x in range(0, 390):
        i = 3 * (y * w + x)
        n += a[i:i + 3] != b[i:i + 3]
print(n)
PY
  }
  [ "$(popup_diff "$work/hot_before.ppm" "$work/hot_panel.ppm")" -gt 50000 ]
  check "the data button on it opens the Level Display panel" $?
  [ "$(popup_diff "$work/hot_before.ppm" "$work/hot_after.ppm")" = 0 ]
  check "Escape closes the panel and gives back what lay under it" $?
fi

# A held slider repeats its keyin until the button comes up: "move x" (2,82 - 77,117 of the
# design) pressed right of its middle moves the camera along its x axis by the slider's
# step each time round. Nothing waits while it repeats, so the fake clock stands still: the
# press becomes a held press once the click interval (210 ms) has passed, and the release
# is given at the program's next looks for input ("+0" lines, each taking one look).
if [ -n "${mw:-}" ]; then
  rx=$((mx + (65 * mw) / 800)) ry=$((my + (100 * mh) / 160))
  held_eye() {  # the number of "+0" looks before the release (none: no press); prints $scout's eye
    rm -rf "$work/held" && mkdir "$work/held" && cp "$work/box.dxf" "$work/held/"
    {
      echo "+300 move $((rx - 10)) $ry"
      echo "+200 move $((rx - 1)) $ry"
      echo "+200 move $rx $ry"
      if [ "$1" != none ]; then
        echo "+200 press $rx $ry"
        echo "+211 wait"
        for ((i = 0; i < $1; i++)); do echo "+0 wait"; done
        echo "+0 release $rx $ry"
      fi
      echo "+300 click $((mx + mw / 2)) $((my - 200)) right"
      echo '+300 key exity\r'
      echo "+500 wait"
    } >"$work/held/held.txt"
    (cd "$work/held" && ORVANTA_WINDIR="$work/cache/settings" ORVANTA_INPUT_SCRIPT=held.txt timeout 60 \
       "$probe" box.dxf >held.out 2>err.txt) || return 1
    view_value "$work/held/box.kxa" '$scout' EyePoint
  }
  still=$(held_eye none)
  once=$(held_eye 0)
  check "a release right after the held press ends the repeat (the program goes on)" $?
  longer=$(held_eye 4)
  check "a release after a few more looks ends the repeat" $?
  /usr/bin/python3 - "$still" "$once" "$longer" <<'PY'
import sys
try:
    start, once, longer = ([float(x) for x in a.split()] for a in sys.argv[1:])
except ValueError:
    sys.exit(1)
step = once[0] - start[0]
steps = (longer[0] - start[0]) / step if step else 0
print("one press moved x by %g, the longer one by %g steps" % (step, steps))
# Along x only; a whole number of steps, more of them when held longer.
same = once[1:] == start[1:] and longer[1:] == start[1:]
sys.exit(0 if step > 0 and same and steps >= 2 and steps == int(steps) else 1)
PY
  check "the held slider moves the camera by its step each time round" $?
fi

# A drawing named menu keeps its old view file as menu.kxb: that file (no entry file) and
# the menu.rgb beside it are passed over for the suite's menu.
mkdir -p "$work/menudir"
cp "$work/box.dxf" "$work/menudir/menu.dxf"
printf 'Name=$scout\r\nEyePoint=0 0 0\r\n' >"$work/menudir/menu.kxb"
printf 'not a picture' >"$work/menudir/menu.rgb"
(cd "$work/menudir" && ORVANTA_WINDIR="$work/cache/settings" timeout 60 "$scout" menu.dxf exity >out.txt 2>err.txt)
[ $? -eq 0 ] && [ -f "$work/menudir/menu.kxa" ]
check "a drawing named menu with its menu.kxb backup beside it starts with the suite's menu" $?

# "readout" opens the camera panel under "$plan" (its fields: frame 0 and the key view
# "$scout" of frame 0 among them) and "readout" again closes it, giving the views back.
printf '+300 dump %s\n+200 key readout\\r\n+800 dump %s\n+200 key readout\\r\n+800 dump %s\n+100 key exity\\r\n' \
  "$work/ro_before.ppm" "$work/ro_open.ppm" "$work/ro_closed.ppm" >"$work/ro.txt"
(cd "$work" && ORVANTA_INPUT_SCRIPT=ro.txt timeout 60 "$probe" box.dxf >ro.out 2>err.txt)
check "the readout run ends with status 0" $?
# Pixels that differ above the message strip (the last 20 rows).
screen_diff() {
  /usr/bin/python3 - "$1" "$2" <<'PY'
import sys
def read(path):
    parts = open(path, "rb").read().split(b"\n", 3)
    w, h = map(int, parts[1].split())
    return w, h, parts[3]
w, h, a = read(sys.argv[1])
_, _, b = read(sys.argv[2])
n = sum(a[i:i + 3] != b[i:i + 3] for i in range(0, 3 * w * (h - 20), 3))
print(n)
PY
}
[ "$(screen_diff "$work/ro_before.ppm" "$work/ro_open.ppm")" -gt 10000 ]
check "\"readout\" shows the readout panel" $?
[ "$(screen_diff "$work/ro_before.ppm" "$work/ro_closed.ppm")" = 0 ]
check "\"readout\" again closes it and the views are as before" $?

# "gamma" answered: a number above 0 is stored in orvant.ini; 0, a negative value,
# infinity or NaN is warned about and leaves the stored gamma as it was.
mkdir -p "$work/gamma"
ini="$work/gamma/orvant.ini"
printf '+300 key 1.5\\r\n' >"$work/gamma15.txt"
(cd "$work" && ORVANTA_WINDIR="$work/gamma" ORVANTA_INPUT_SCRIPT=gamma15.txt timeout 60 \
   "$scout" box.dxf gamma exitn >out.txt 2>err.txt)
[ $? -eq 0 ] && grep -q '^KX_GAMMA=1.500000' "$ini"
check "gamma 1.5 is stored in orvant.ini" $?
for value in 0 -2 inf nan; do
  printf '+300 key %s\\r\n' "$value" >"$work/gamma_bad.txt"
  (cd "$work" && ORVANTA_WINDIR="$work/gamma" ORVANTA_INPUT_SCRIPT=gamma_bad.txt timeout 60 \
     "$scout" box.dxf gamma exitn >out.txt 2>err.txt)
  [ $? -eq 0 ] && grep -qF "gamma $value is not a finite number above 0 - ignored." "$work/err.txt" &&
    grep -q '^KX_GAMMA=1.500000' "$ini"
  check "gamma $value is warned about and orvant.ini keeps 1.5" $?
done
finish
