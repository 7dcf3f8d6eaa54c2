#!/usr/bin/env bash
# "ray range" under input scripts with a recording stand-in for ray as <suite root>/bin/ray:
# the corners picked at (300, 200) and then (100, 50) give ray the region -x100 -y50 -X300
# -Y200 with the view's size, the drawing and a temporary ".rgb" image in the temporary
# directory, which is gone afterwards; ray reads a freshly written view file, and the
# drawing's own view file (and its backup) are byte-identical afterwards, or absent when
# they were absent. A reset at the first point cancels, later it restarts the pick. The
# flash panel set on at 200 adds -f200 after the width. The image
# ray writes (bottom row first) is drawn into the region and nowhere else; ray's failure is
# reported with its exit code and draws nothing.
# Usage: ray_range_test.sh SCOUTPROBE BUILD_DIR
set -uo pipefail
probe=$(realpath "$1")
build=$(realpath "$2")
. "$(dirname "$0")/../../tests/support/checks.sh"
standin=$(cd "$(dirname "$0")/../../tests/support/raystandin" && pwd)/ray
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER
/usr/bin/python3 -c "import ezdxf" 2>/dev/null || { echo "skipped: python3-ezdxf is missing"; exit 77; }

/usr/bin/python3 - "$work/box.dxf" <<'PY'
import sys, ezdxf
doc = ezdxf.new("R12")
doc.viewports.delete_config("*Active")
msp = doc.modelspace()
for z in (0, 10):
    msp.add_3dface([(0, 0, z), (100, 0, z), (100, 50, z), (0, 50, z)], dxfattribs={"color": 1})
doc.saveas(sys.argv[1])
PY

# make_root DIR: a suite root of the build's data and programs.
make_root() {
  mkdir -p "$1/bin"
  for e in "$build"/*; do [ "$(basename "$e")" = bin ] || ln -s "$e" "$1/"; done
  for e in "$build"/bin/*; do ln -s "$e" "$1/bin/"; done
}
# The suite root of these runs has the stand-in as its ray.
root=$work/root
make_root "$root"
mkdir -p "$work/tmp"
rm -f "$root/bin/ray"
cp "$standin" "$root/bin/ray"
export ORVANTA=$root ORVANTA_WINDIR=$work/settings TEMP=$work/tmp RAY_STANDIN_LOG=$work/ray.log

run() {  # SCRIPT: scoutprobe on box.dxf under the script, its output in $work/out.txt
  (cd "$work" && ORVANTA_INPUT_SCRIPT=$1 timeout 120 "$probe" box.dxf >out.txt 2>err.txt)
}

printf '+300 views\n+100 key exitn\\r\n' >"$work/where.txt"
run where.txt
read -r _ _ px py pw ph < <(grep '^view 0 ' "$work/out.txt")
[ -n "${px:-}" ] || { echo "FAILED: scoutprobe gives the place of the primary view"; exit 1; }

# ray range SCRIPT [EXTRA LINES BEFORE]: the two corners, the accepting click, the fields.
# The corners are (300, 200) and (100, 50) unless given as X1 Y1 X2 Y2 after the lines.
ray_script() {
  local ax=${3:-300} ay=${4:-200} bx=${5:-100} by=${6:-50}
  cat >"$work/$1" <<SCRIPT
${2:-}
+300 key ray range\r
+300 click $((px + ax)) $((py + ay))
+300 click $((px + bx)) $((py + by))
+300 click $((px + bx)) $((py + by))
+2000 field 3
+300 dump ray.ppm
+100 key exitn\r
SCRIPT
}

ray_script plain.txt
rm -f "$work/ray.log"
run plain.txt
check "the scripted run ends with status 0" $?
tmp_re=$(printf '%s' "$work/tmp/" | sed 's/[.[\*^$/]/\\&/g')
grep -Eqx -- "-B -x100 -y50 -X300 -Y200 -h$ph -w$pw box\.dxf ${tmp_re}[^/.]+\.rgb" "$work/ray.log"
check "ray gets the region, the view's size, the drawing and a temporary .rgb image" $?
[ -z "$(ls -A "$work/tmp")" ]
check "the temporary image is gone afterwards" $?
grep -q 'Name *= *\$scout' "$work/ray.log.kxa" 2>/dev/null
check "ray reads a view file written for it" $?
[ ! -e "$work/box.kxa" ] && [ ! -e "$work/box.kxb" ]
check "a drawing without a view file has none afterwards" $?
grep -qx 'field 3: (100,50) <=> (300,200)' "$work/out.txt"
check "the region is shown in message field 3" $?

# Button 2 during the first point cancels (ray never runs); after a first point it starts
# the pick again.
cat >"$work/resets.txt" <<SCRIPT
+300 key ray range\r
+300 click $((px + 50)) $((py + 50)) right
+300 field 2
+300 key ray range\r
+300 click $((px + 20)) $((py + 20))
+300 click $((px + 30)) $((py + 30)) right
+300 click $((px + 300)) $((py + 200))
+300 click $((px + 100)) $((py + 50))
+300 click $((px + 100)) $((py + 50))
+2000 key exitn\r
SCRIPT
rm -f "$work/ray.log"
run resets.txt
grep -qx 'field 2:  ' "$work/out.txt" && [ "$(wc -l <"$work/ray.log")" -eq 1 ] &&
  grep -Eqx -- "-B -x100 -y50 -X300 -Y200 .*" "$work/ray.log"
check "a reset at the first point cancels, after it restarts the pick" $?

# "S rrb": a slider value below 0.1 opens the flash panel, 0.1 or more picks a region.
cat >"$work/rrb.txt" <<SCRIPT
+300 key S rrb(0.05)\r
+300 popup
+300 key \e
+300 key S rrb(0.5)\r
+300 field 2
+300 click $((px + 50)) $((py + 50)) right
+300 key exitn\r
SCRIPT
run rrb.txt
grep -q '^popup ' "$work/out.txt" && grep -qx 'field 2: Select Point 1' "$work/out.txt"
check "S rrb below 0.1 opens the flash panel, from 0.1 the region pick" $?

# With a view file and a backup of the user's: both come back byte for byte.
printf '+300 key afile write\\r\n+300 key exitn\\r\n' >"$work/save.txt"
run save.txt
[ -s "$work/box.kxa" ]
check "afile write writes the drawing's view file" $?
printf 'the user backup\n' >"$work/box.kxb"
sum_before=$(cat "$work/box.kxa" "$work/box.kxb" | md5sum)
rm -f "$work/ray.log" "$work/ray.log.kxa"
run plain.txt
[ "$(cat "$work/box.kxa" "$work/box.kxb" | md5sum)" = "$sum_before" ]
check "the drawing's view file and its backup are unchanged afterwards" $?
grep -q 'Name *= *\$scout' "$work/ray.log.kxa" 2>/dev/null && ! cmp -s "$work/ray.log.kxa" "$work/box.kxb"
check "ray reads the view file written for it, not the backup" $?
rm -f "$work/box.kxa" "$work/box.kxb"

# The flash panel: the switch on, 200 typed as the intensity, accepted.
printf '+300 key flash\\r\n+300 popup\n+100 key exitn\\r\n' >"$work/popup.txt"
run popup.txt
read -r _ fx fy fw _ < <(grep '^popup ' "$work/out.txt")
if [ -z "${fx:-}" ]; then
  check "the flash panel opens as a popup" 1
else
  # Panel points are scaled with the popup (420 wide unscaled).
  at() { echo "$((fx + $1 * fw / 420)) $((fy + $2 * fw / 420))"; }
  ray_script flash.txt "+300 key flash\\r
+300 click $(at 40 65)
+300 click $(at 180 65)
+300 key \\b\\b\\b200\\r
+300 click $(at 395 24)"
  rm -f "$work/ray.log"
  run flash.txt
  grep -Eqx -- "-B -x100 -y50 -X300 -Y200 -h$ph -w$pw -f200 box\.dxf .*\.rgb" "$work/ray.log"
  check "flash on at 200 adds -f200 after the width" $?
fi

# The image ray writes, bottom row first (BMP), is drawn into the region only: red where
# x mod 16 < 8, green where y mod 16 < 8, blue in the top half (0 and 255 only, so the
# screen's colour tables keep them).
if have /usr/bin/convert || [ -x /usr/bin/convert ]; then
  /usr/bin/python3 - "$work/pattern.ppm" "$pw" "$ph" <<'PY'
import sys
w, h = int(sys.argv[2]), int(sys.argv[3])
rows = bytearray()
for y in range(h):
    for x in range(w):
        rows += bytes((255 if x % 16 < 8 else 0, 255 if y % 16 < 8 else 0, 255 if y < h // 2 else 0))
open(sys.argv[1], "wb").write(b"P6\n%d %d\n255\n" % (w, h) + rows)
PY
  /usr/bin/convert "$work/pattern.ppm" -type TrueColor "BMP3:$work/pattern.bmp"
  RAY_STANDIN_IMAGE=$work/pattern.bmp run plain.txt
  /usr/bin/python3 - "$work/ray.ppm" "$work/pattern.ppm" "$px" "$py" <<'PY'
import sys
def load(path):
    data = open(path, "rb").read()
    parts = data.split(maxsplit=4)
    return int(parts[1]), int(parts[2]), parts[4]
sw, sh, screen = load(sys.argv[1])
w, h, pat = load(sys.argv[2])
ox, oy = int(sys.argv[3]), int(sys.argv[4])
def s(x, y): return screen[3 * ((oy + y) * sw + ox + x):3 * ((oy + y) * sw + ox + x) + 3]
def p(x, y): return pat[3 * (y * w + x):3 * (y * w + x) + 3]
bad = [(x, y) for y in range(50, 201) for x in range(100, 301) if s(x, y) != p(x, y)]
if bad:
    sys.exit("region differs from ray's image at %s" % (bad[:3],))
for y in (49, 201):
    if all(s(x, y) == p(x, y) for x in range(100, 301)):
        sys.exit("row %d outside the region was drawn from the image" % y)
if all(s(x, 120) == p(x, 120) for x in (99, 301)):
    sys.exit("columns outside the region were drawn from the image")
PY
  check "ray's image (bottom row first) is drawn into the region and nowhere else" $?
fi

# With the real ray (when built): the region (100, 250)-(300, 350), across the faces seen
# edge on, shows ray's own render of that view and size, through the screen's gamma
# table (2.05: trunc((v / 255)^(1 / 2.05) x 255 + 0.5)) and the screen's dither.
if [ -x "$build/bin/ray" ] && [ -x "$build/bin/rqxcat" ]; then
  real=$work/realroot
  make_root "$real"
  printf '+300 key afile write\\r\n+300 key exitn\\r\n' >"$work/save.txt"
  ORVANTA=$real run save.txt
  ray_script middle.txt "" 300 350 100 250
  ORVANTA=$real run middle.txt
  (cd "$work" && ORVANTA=$real timeout 300 "$build/bin/ray" -B -x100 -y250 -X300 -Y350 -h"$ph" -w"$pw" \
     box.dxf ref.rgb >ray.out 2>&1) && "$build/bin/rqxcat" "$work/ref.rgb" "$work/ref.ppm" >/dev/null 2>&1
  if [ -f "$work/ref.ppm" ]; then
    /usr/bin/python3 - "$work/ray.ppm" "$work/ref.ppm" "$px" "$py" <<'PY'
import sys
def load(path):
    data = open(path, "rb").read()
    parts = data.split(maxsplit=4)
    return int(parts[1]), int(parts[2]), parts[4]
sw, sh, screen = load(sys.argv[1])
w, h, ref = load(sys.argv[2])
ox, oy = int(sys.argv[3]), int(sys.argv[4])
gamma = [int((v / 255) ** (1 / 2.05) * 255 + 0.5) for v in range(256)]
# The screen dithers to its colour cube (steps of 51): 4 x 4 block means are compared.
worst, total, blocks, lit = 0, 0, 0, 0
for by in range(252, 348, 4):
    for bx in range(100, 300, 4):
        for c in range(3):
            want = sum(gamma[ref[3 * (y * w + x) + c]] for y in range(by, by + 4) for x in range(bx, bx + 4)) / 16
            got = sum(screen[3 * ((oy + y) * sw + ox + x) + c] for y in range(by, by + 4) for x in range(bx, bx + 4)) / 16
            worst = max(worst, abs(want - got))
            total += abs(want - got)
            blocks += 1
            lit += want > 0
if worst > 26 or total / blocks > 4 or lit == 0:
    sys.exit("region differs from ray's render: worst %.1f, mean %.2f (%d lit)" % (worst, total / blocks, lit))
PY
    check "the real ray's render of the view fills the region" $?
  else
    check "the real ray renders the region by itself" 1
  fi
  rm -f "$work/box.kxa" "$work/box.kxb"
else
  echo "skipped: the real ray is not built (its check only)"
fi

# ray failing: its exit code is shown and the result is not loaded.
RAY_STANDIN_STATUS=5 run plain.txt
grep -qx 'field 3: ERROR - Lumenfold Failed. (5)' "$work/out.txt"
check "ray's exit code 5 is reported" $?
finish
