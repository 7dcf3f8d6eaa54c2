#!/usr/bin/env bash
# The photo-match panel under input scripts, on a drawing with six control points: a
# control name typed into a second row is refused and the row holding it is locked;
# "select" takes the control point nearest to a click's pick ray; the
# image named, the lens typed and each control point's pixel typed as a camera placed by
# hand sees it (whole pixels, the view's own centre rule) move the primary view's camera
# there on accept (eye within 1% of its distance, direction within 0.01 radian).
# The "controls" switch shows the control points' markers in the views and takes them away;
# "@photo match" with the pixels clicked and the points typed moves the camera the same.
# Usage: photo_match_panel_test.sh SCOUTPROBE
set -uo pipefail
probe=$(realpath "$1")
. "$(dirname "$0")/../../tests/support/checks.sh"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER ORVANTA
export ORVANTA_WINDIR=$work/settings
/usr/bin/python3 -c "import ezdxf" 2>/dev/null || { echo "skipped: python3-ezdxf is missing"; exit 77; }
[ -x /usr/bin/convert ] || { echo "skipped: ImageMagick's convert is missing"; exit 77; }

# Control points are texts "$qzxcontrol NAME"; the reader lists them last first.
/usr/bin/python3 - "$work/ctl.dxf" <<'PY'
import sys, ezdxf
doc = ezdxf.new("R12")
doc.viewports.delete_config("*Active")
msp = doc.modelspace()
for z in (0, 10):
    msp.add_3dface([(0, 0, z), (100, 0, z), (100, 50, z), (0, 50, z)], dxfattribs={"color": 1})
points = {"P1": (0, 0, 0), "P2": (100, 0, 0), "P3": (100, 50, 10), "P4": (0, 50, 10),
          "P5": (50, 0, 30), "P6": (20, 40, -15)}
for name, p in points.items():
    msp.add_text("$qzxcontrol " + name, dxfattribs={"insert": p, "height": 2})
doc.saveas(sys.argv[1])
PY
run() {  # SCRIPT: scoutprobe on ctl.dxf under the script, its output in $work/out.txt
  (cd "$work" && ORVANTA_INPUT_SCRIPT=$1 timeout 120 "$probe" ctl.dxf >out.txt 2>err.txt)
}
printf '+300 key pm\\r\n+300 popup\n+300 views\n+300 key \\e\n+300 key exitn\\r\n' >"$work/where.txt"
run where.txt
read -r _ ox oy pw _ < <(grep '^popup ' "$work/out.txt")
# The views' places stay the same in every run on this drawing.
read -r _ _ vx vy vw vh < <(grep '^view 0 ' "$work/out.txt")
read -r _ _ qx qy qw qh < <(grep '^view 1 ' "$work/out.txt")
[ -n "${ox:-}" ] && [ -n "${vw:-}" ] && [ -n "${qw:-}" ] || { echo "FAILED: the panel and the views are found"; exit 1; }
at() { echo "$((ox + $1 * pw / 490)) $((oy + $2 * pw / 490))"; }  # the panel's 490 x 410 scaled

# Row 7 (empty) given the name of row 1.
cat >"$work/twice.txt" <<SCRIPT
+300 key pm\r
+300 click $(at 348 226)
+300 key P6\r
+300 field 1
+300 dump twice.ppm
+300 key \e
+100 key exitn\r
SCRIPT
run twice.txt
grep -qx 'field 1: ERROR - P6 is already in use.' "$work/out.txt"
check "a control name typed into a second row is refused" $?
/usr/bin/python3 - "$work/twice.ppm" "$ox" "$oy" "$pw" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
parts = data.split(maxsplit=4)
w, pix = int(parts[1]), parts[4]
ox, oy, pw = (int(v) for v in sys.argv[2:5])
def mark(row):  # the lock switch shows its "x" when on: dark or coloured pixels inside
    y0, y1 = 84 + 22 * row, 105 + 22 * row
    xs = range(ox + 284 * pw // 490, ox + 300 * pw // 490)
    ys = range(oy + (y0 + 3) * pw // 490, oy + (y1 - 3) * pw // 490)
    return sum(1 for y in ys for x in xs if len(set(pix[3 * (y * w + x):3 * (y * w + x) + 3])) > 1)
if not mark(0) > mark(6):
    sys.exit("row 1 is not locked (%d) or row 7 is (%d)" % (mark(0), mark(6)))
PY
check "the row holding the name is locked, the second stays empty" $?

# "select", then a click at the middle of the plan view (over the drawing's centre,
# 50, 25): P5 at (50, 0) is the control point nearest to that pick ray, and its row (the
# second) is locked.
cat >"$work/select.txt" <<SCRIPT
+300 key pm\r
+300 click $(at 314 274)
+300 click $((qx + qw / 2)) $((qy + qh / 2))
+300 dump select.ppm
+300 key \e
+100 key exitn\r
SCRIPT
run select.txt
/usr/bin/python3 - "$work/select.ppm" "$ox" "$oy" "$pw" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
parts = data.split(maxsplit=4)
w, pix = int(parts[1]), parts[4]
ox, oy, pw = (int(v) for v in sys.argv[2:5])
def mark(row):
    y0, y1 = 84 + 22 * row, 105 + 22 * row
    xs = range(ox + 284 * pw // 490, ox + 300 * pw // 490)
    ys = range(oy + (y0 + 3) * pw // 490, oy + (y1 - 3) * pw // 490)
    return sum(1 for y in ys for x in xs if len(set(pix[3 * (y * w + x):3 * (y * w + x) + 3])) > 1)
if not (mark(1) > mark(0) and mark(1) > mark(2)):
    sys.exit("locks: %s" % [mark(r) for r in range(6)])
PY
check "select takes the control point nearest to the pick ray" $?

# The "controls" switch: the control points' blocks (yellow) in the plan view once the
# panel closes, and gone again after it is switched off.
cat >"$work/markers.txt" <<SCRIPT
+300 key pm\r
+300 click $(at 70 388)
+300 key \e
+300 dump on.ppm
+300 key pm\r
+300 click $(at 70 388)
+300 key \e
+300 dump off.ppm
+100 key exitn\r
SCRIPT
run markers.txt
yellow() {
  /usr/bin/python3 - "$1" "$qx" "$qy" "$qw" "$qh" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
parts = data.split(maxsplit=4)
w, pix = int(parts[1]), parts[4]
x0, y0, vw, vh = (int(v) for v in sys.argv[2:6])
print(sum(1 for y in range(y0, y0 + vh) for x in range(x0, x0 + vw)
          if pix[3 * (y * w + x)] > 200 and pix[3 * (y * w + x) + 1] > 200 and pix[3 * (y * w + x) + 2] < 80))
PY
}
on=$(yellow "$work/on.ppm") off=$(yellow "$work/off.ppm")
[ "${on:-0}" -ge 84 ] && [ "${off:-1}" -eq 0 ]
check "the controls switch shows the control points in the plan view and takes them away ($on, $off)" $?

# The image pane: a 4 x 3 image of pure colours, fitted ("fit"), fills the pane at zoom
# 64 with pixel (0, 0) at its origin's offset; the rest of the pane is black. The golden is
# the pane's rules: the item inset by 2 (after scaling), zoom the largest power of two
# not above the smaller of the pane's size over 0.8 x the image's, origin trunc(((x1 -
# x2) / zoom + width) / 2).
/usr/bin/python3 - "$work/tiny.ppm" <<'PY'
import sys
colours = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0), (0, 255, 255), (255, 0, 255),
           (255, 255, 255), (0, 0, 0), (255, 0, 0), (0, 0, 255), (0, 255, 0), (255, 255, 255)]
open(sys.argv[1], "wb").write(b"P6\n4 3\n255\n" + bytes(c for p in colours for c in p))
PY
/usr/bin/convert "$work/tiny.ppm" -type TrueColor "BMP3:$work/tiny.bmp"
# Then "zoom in" and a click at the centre of image pixel (1, 1), a click on the title to
# end: zoom 128 centred on that pixel (corners converted at the new zoom, halves truncated).
px1=$((ox + (10 * pw / 490) + 2 + 160)) py1=$((oy + (65 * pw / 490) + 2 + 160))
cat >"$work/pane.txt" <<SCRIPT
+300 key pm\r
+300 click $(at 166 50)
+300 key tiny.bmp\r
+300 click $(at 244 356)
+300 dump pane.ppm
+300 click $(at 42 356)
+300 click $px1 $py1
+300 click $(at 200 24)
+300 dump zoomed.ppm
+300 key \e
+100 key exitn\r
SCRIPT
run pane.txt
pane_check() {  # DUMP ZOOMED(0/1)
/usr/bin/python3 - "$1" "$work/tiny.ppm" "$ox" "$oy" "$pw" "$2" <<'PY'
import math, sys
def load(path):
    data = open(path, "rb").read()
    parts = data.split(maxsplit=4)
    return int(parts[1]), int(parts[2]), parts[4]
sw, _, screen = load(sys.argv[1])
iw, ih, img = load(sys.argv[2])
ox, oy, pw = (int(v) for v in sys.argv[3:6])
scale = pw / 490
x1, y1 = math.trunc(10 * scale) + 2, math.trunc(65 * scale) + 2
x2, y2 = math.trunc(277 * scale) - 2, math.trunc(341 * scale) - 2
s = min((x2 - x1 + 1) / (0.8 * iw), (y2 - y1 + 1) / (0.8 * ih))
zoom = 2 ** int(math.floor(math.log2(s)))
orx = math.trunc(((x1 - x2) / zoom + iw) / 2)
ory = math.trunc(((y1 - y2) / zoom + ih) / 2)
if sys.argv[6] == "1":
    cx, cy = x1 + 160, y1 + 160
    px, py = math.trunc((cx - x1) / zoom + orx), math.trunc((cy - y1) / zoom + ory)
    zoom *= 2
    ax, bx = orx, math.trunc((x2 - x1) / zoom + orx)
    ay, by = ory, math.trunc((y2 - y1) / zoom + ory)
    orx, ory = px + math.trunc((ax - bx) / 2), py + math.trunc((ay - by) / 2)
bad = 0
for y in range(y1, y2 + 1):
    for x in range(x1, x2 + 1):
        ix, iy = math.floor((x - x1) / zoom + orx), math.floor((y - y1) / zoom + ory)
        want = tuple(img[3 * (iy * iw + ix):3 * (iy * iw + ix) + 3]) if 0 <= ix < iw and 0 <= iy < ih else (0, 0, 0)
        at = 3 * ((oy + y) * sw + ox + x)
        got = tuple(screen[at:at + 3])
        bad += want != got
if bad:
    sys.exit("%d pane pixels differ (zoom %d, origin %d, %d)" % (bad, zoom, orx, ory))
PY
}
pane_check "$work/pane.ppm" 0
check "the fitted image fills the pane at its zoom and origin, black around it" $?
pane_check "$work/zoomed.ppm" 1
check "zoom in centres the clicked pixel at twice the zoom" $?

# A camera placed by hand: the pixel of each control point in a view of the primary
# view's size with the focal distance of a 50 mm lens.
/usr/bin/python3 - "$vw" "$vh" >"$work/pixels.txt" <<'PY'
import math, sys
vw, vh = int(sys.argv[1]), int(sys.argv[2])
f = 0.5 * math.sqrt(vh * vh + (1.5 * vh) ** 2) / math.tan(math.atan2(21.6333, 50))
eye, target, up = (60.0, -260.0, 30.0), (50.0, 25.0, 5.0), (0.0, 0.0, 1.0)
def sub(a, b): return [x - y for x, y in zip(a, b)]
def dot(a, b): return sum(x * y for x, y in zip(a, b))
def cross(a, b): return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]
def unit(a): return [x / math.sqrt(dot(a, a)) for x in a]
d = unit(sub(target, eye)); r = unit(cross(d, up)); u = cross(r, d)
cx, cy = -int((1 - vw) / 2), int((vh - 1) / 2)
points = {"P1": (0, 0, 0), "P2": (100, 0, 0), "P3": (100, 50, 10), "P4": (0, 50, 10),
          "P5": (50, 0, 30), "P6": (20, 40, -15)}
for row, name in enumerate(["P6", "P5", "P4", "P3", "P2", "P1"]):
    rel = sub(points[name], eye)
    depth = dot(rel, d)
    x, y = f * dot(rel, r) / depth, f * dot(rel, u) / depth
    print(row, round(x + cx), round(cy - y))
PY
# The image is one pixel wider and taller than the view, so its pixels are the view's.
/usr/bin/convert -size $((vw + 1))x$((vh + 1)) xc:'#304050' "BMP3:$work/photo.bmp"
{
  echo "+300 key pm\\r"
  echo "+300 click $(at 166 50)"
  echo "+300 key photo.bmp\\r"
  echo "+300 click $(at 257 388)"
  echo "+300 key \\b\\b\\b\\b\\b\\b\\b50\\r"
  while read -r row px py; do
    echo "+300 click $(at 415 $((94 + 22 * row)))"
    echo "+300 key \\b\\b\\b\\b\\b\\b\\b$px\\r"
    echo "+300 click $(at 459 $((94 + 22 * row)))"
    echo "+300 key \\b\\b\\b\\b\\b\\b\\b$py\\r"
  done <"$work/pixels.txt"
  echo "+300 dump filled.ppm"
  echo "+300 click $(at 465 24)"
  echo "+2000 field 3"
  echo "+300 key afile write\\r"
  echo "+300 key exitn\\r"
} >"$work/match.txt"
run match.txt
check "the scripted match ends with status 0" $?
camera_check() {  # the view file's "$scout" camera is the one placed by hand
/usr/bin/python3 - "$work/ctl.kxa" <<'PY'
import math, sys
name, eye, target = None, None, None
for line in open(sys.argv[1]):
    k, _, v = line.partition("=")
    k, v = k.strip(), v.split()
    if k == "Name":
        name = v[0] if v else None
    elif name == "$scout" and k == "EyePoint":
        eye = [float(x) / 1e6 for x in v]
    elif name == "$scout" and k == "TargetPoint":
        target = [float(x) / 1e6 for x in v]
want_eye, want_target = (60.0, -260.0, 30.0), (50.0, 25.0, 5.0)
dist = math.dist(want_eye, want_target)
if math.dist(eye, want_eye) > 0.01 * dist:
    sys.exit("eye %s, wanted %s" % (eye, want_eye))
d = [t - e for t, e in zip(target, eye)]
w = [t - e for t, e in zip(want_target, want_eye)]
c = sum(a * b for a, b in zip(d, w)) / math.sqrt(sum(a * a for a in d) * sum(b * b for b in w))
if math.acos(min(1.0, c)) > 0.01:
    sys.exit("direction %s, wanted %s" % (d, w))
PY
}
camera_check
check "accepting moves the camera to the one that sees those pixels" $?

# Two rows locked (their X typed): the panel's apply needs three.
rm -f "$work/ctl.kxa"
cat >"$work/two.txt" <<SCRIPT
+300 key pm\r
+300 click $(at 166 50)
+300 key photo.bmp\r
+300 click $(at 415 94)
+300 key \b\b\b\b\b\b\b10\r
+300 click $(at 415 116)
+300 key \b\b\b\b\b\b\b20\r
+300 click $(at 465 24)
+1000 field 3
+300 key exitn\r
SCRIPT
run two.txt
grep -qx 'field 3: Photo Match Failed - Need at least 3 points' "$work/out.txt"
check "two pairs: the panel's apply asks for three points" $?

# "@photo match" from the first camera again: the background named in the panel (lens 50
# mm), then each pixel clicked in the primary view and its control point typed as the
# model point; a reset solves.
rm -f "$work/ctl.kxa"
{
  echo "+300 key pm\\r"
  echo "+300 click $(at 166 50)"
  echo "+300 key photo.bmp\\r"
  echo "+300 click $(at 257 388)"
  echo "+300 key \\b\\b\\b\\b\\b\\b\\b50\\r"
  echo "+300 click $(at 465 24)"
  echo "+1000 key @photo match\\r"
  # Typed points are in working units: a master unit of a drawing is one drawing unit.
  points=("20,40,-15" "50,0,30" "0,50,10" "100,50,10" "100,0,0" "0,0,0")
  while read -r row px py; do
    echo "+300 click $((vx + px)) $((vy + py))"
    echo "+300 key ${points[$row]}\\r"
  done <"$work/pixels.txt"
  echo "+300 click $((vx + 5)) $((vy + 5)) right"
  echo "+1000 key afile write\\r"
  echo "+300 key exitn\\r"
} >"$work/atmatch.txt"
run atmatch.txt
check "the @photo match run ends with status 0" $?
camera_check
check "@photo match moves the camera to the one that sees those pixels" $?
finish
