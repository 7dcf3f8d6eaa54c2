#!/usr/bin/env bash
# The Sun Position panel under input scripts: the pointer over the world map shows its
# place, a click fixes it, the day and time typed are taken; on accept message field 3
# shows the place and its zone, the design file keeps the time and location, and the sun
# it stores agrees with PyEphem's direction for that place and moment (within 0.1 degree:
# the place is whole degrees). A second run steps the month and turns the north arrow in
# the plan view to the east: the north angle is 90 degrees and the stored sun is turned
# with it. "pl light"
# pointed at the primary view sets the sun from the view's axes, and the lighting
# sliders set the view's ambient and brightness (twice the value) and its fog distance.
# Usage: sun_panel_test.sh SCOUTPROBE
set -uo pipefail
probe=$(realpath "$1")
. "$(dirname "$0")/../../tests/support/checks.sh"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER ORVANTA
export ORVANTA_WINDIR=$work/settings
/usr/bin/python3 -c "import ezdxf, ephem" 2>/dev/null || { echo "skipped: python3-ezdxf or python3-ephem is missing"; exit 77; }
[ -f "$(dirname "$probe")/../scout/worldmap.dat" ] || { echo "skipped: no world map (gmt is missing)"; exit 77; }

/usr/bin/python3 - "$work/box.dxf" <<'PY'
import sys, ezdxf
doc = ezdxf.new("R12")
doc.viewports.delete_config("*Active")
doc.modelspace().add_3dface([(0, 0, 0), (100, 0, 0), (100, 50, 0), (0, 50, 0)], dxfattribs={"color": 1})
doc.saveas(sys.argv[1])
PY
run() {  # SCRIPT: scoutprobe on box.dxf under the script, its output in $work/out.txt
  (cd "$work" && ORVANTA_INPUT_SCRIPT=$1 timeout 120 "$probe" box.dxf >out.txt 2>err.txt)
}

printf '+300 key pl sun\\r\n+300 popup\n+300 views\n+100 key \\e\n+300 key exitn\\r\n' >"$work/where.txt"
run where.txt
read -r _ ox oy _ _ < <(grep '^popup ' "$work/out.txt")
read -r _ _ vx vy vw vh < <(grep '^view 1 ' "$work/out.txt")
[ -n "${ox:-}" ] && [ -n "${vx:-}" ] || { echo "FAILED: the panel and the plan view are found"; exit 1; }
# The map's pixel (x, y) is at the map item's corner (11, 50) plus 4 within the popup.
map() { echo "$((ox + 15 + $1)) $((oy + 54 + $2))"; }
# Map pixel (176, 118) is 128 W, 27 N; (303, 88) is 1 W, 50 N (the map's own grid).
# A panel's text entry edits at the end of the text and has no cursor keys (any other key
# is stored as typed), so backspaces clear a field: its day has two characters at most, its
# time five, whatever the time of day the panel opens with.
cat >"$work/sun.txt" <<SCRIPT
+300 key pl sun\r
+300 move $(map 175 118)
+300 move $(map 176 118)
+300 dump follow.ppm
+300 click $(map 303 88)
+300 click $((ox + 195)) $((oy + 347))
+300 key \b\b\b\b15\r
+300 click $((ox + 195)) $((oy + 377))
+300 key \b\b\b\b\b\b12:30\r
+300 click $((ox + 375)) $((oy + 24))
+300 field 3
+300 click $((vx + vw / 2)) $((vy + vh / 2)) right
+300 field 2
+100 key afile write\r
+100 key exitn\r
SCRIPT
run sun.txt
check "the scripted run ends with status 0" $?
/usr/bin/python3 - "$work/follow.ppm" "$ox" "$oy" <<'PY'
import sys
# The pointer's place is in the latitude and longitude fields: not blank any more.
data = open(sys.argv[1], "rb").read()
parts = data.split(maxsplit=4)
w, pix = int(parts[1]), parts[4]
ox, oy = int(sys.argv[2]), int(sys.argv[3])
def dark(x, y):
    r, g, b = pix[3 * (y * w + x):3 * (y * w + x) + 3]
    return r + g + b < 200
for y0 in (336, 366):
    if not any(dark(ox + x, oy + y) for y in range(y0 + 4, y0 + 20) for x in range(16, 76)):
        sys.exit("no text in the field at %d" % y0)
PY
check "the pointer over the map shows its place in the location fields" $?
# The land of the map file (five planes of runs: bit 7 on, bits 0-6 the length, a row
# ended at 371 columns or more, 277 rows; the land mask first) is black at the map's
# corner, every pixel of every run; the sea shows the map box (black only on its frame).
/usr/bin/python3 - "$work/follow.ppm" "$(dirname "$probe")/../scout/worldmap.dat" "$ox" "$oy" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
parts = data.split(maxsplit=4)
w, pix = int(parts[1]), parts[4]
runs = open(sys.argv[2], "rb").read()
ox, oy = int(sys.argv[3]) + 15, int(sys.argv[4]) + 54
pos, bad, land = 0, 0, 0
for row in range(277):
    col = 0
    while col < 371:
        b = runs[pos]; pos += 1
        for x in range(col, min(col + (b & 0x7F), 371)):
            at = 3 * ((oy + row) * w + ox + x)
            black = sum(pix[at:at + 3]) == 0
            frame = row <= 1 or row >= 275 or x <= 1 or x >= 369
            land += bool(b & 0x80)
            bad += (black != bool(b & 0x80)) and not (black and frame)
        col += b & 0x7F
if bad > 0 or land == 0:
    sys.exit("%d map pixels differ from the file's land mask (%d land)" % (bad, land))
PY
check "the map shows the file's land in black" $?
grep -qx 'field 3: (50,359) 0:00' "$work/out.txt"
check "accepting shows the clicked place and its zone" $?
grep -qx 'field 2: Day' "$work/out.txt"
check "the sun is up: Day" $?

# The view file's time and location (zone, longitude, latitude, north, time, flags, in
# hexadecimal) and the sun of "\$scout" against PyEphem (no refraction).
sun_check() {  # NORTH_DEGREES
  /usr/bin/python3 - "$work/box.kxa" "$1" <<'PY'
import datetime, math, sys
import ephem
name, sun, tl = None, None, None
for line in open(sys.argv[1]):
    k, _, v = line.partition("=")
    k, v = k.strip(), v.split()
    if k == "Name":
        name = v[0] if v else None
    elif k == "SunVector" and name == "$scout":
        sun = [float(x) for x in v]
    elif k == "TimeLoc":
        tl = [int(x, 16) for x in v]
zone, lon, lat, north, minutes, flags = tl
want = [0, 359 * 3600, 50 * 3600, int(sys.argv[2]) * 3600]
if [zone, lon, lat, north] != want or flags & 1 == 0:
    sys.exit("time and location %s, wanted %s" % (tl, want))
when = datetime.datetime(1970, 1, 1) + datetime.timedelta(minutes=minutes)
if (when.day, when.hour, when.minute) != (15, 12, 30):
    sys.exit("time %s, wanted the 15th at 12:30" % when)
obs = ephem.Observer()
obs.lon, obs.lat = math.radians(-1), math.radians(50)
obs.pressure = 0
obs.date = ephem.Date(when)
s = ephem.Sun(obs)
alt, az = float(s.alt), float(s.az)
e = [math.cos(alt) * math.sin(az), math.cos(alt) * math.cos(az), math.sin(alt)]
n = -math.radians(int(sys.argv[2]))  # the model's north turned clockwise from +Y
e = [math.cos(n) * e[0] - math.sin(n) * e[1], e[0] * math.sin(n) + math.cos(n) * e[1], e[2]]
dot = sum(a * b for a, b in zip(e, sun)) / math.sqrt(sum(a * a for a in sun))
angle = math.degrees(math.acos(min(1.0, dot)))
if angle > 0.1:
    sys.exit("sun %s is %.3f degrees from PyEphem's %s" % (sun, angle, e))
PY
}
sun_check 0
check "the design file keeps the place and time, and the sun PyEphem gives" $?
stored_month() {  # year and month (1-12) of the view file's time
  /usr/bin/python3 - "$work/box.kxa" <<'PY'
import datetime, sys
for line in open(sys.argv[1]):
    k, _, v = line.partition("=")
    if k.strip() == "TimeLoc":
        when = datetime.datetime(1970, 1, 1) + datetime.timedelta(minutes=int(v.split()[4], 16))
        print(when.year, when.month)
PY
}
read -r year1 month1 < <(stored_month)

# Again with the place kept: accepted at once, the north arrow turned to the east.
# Month up twice and down once: the next month, in the same year (December wraps to
# January).
cat >"$work/north.txt" <<SCRIPT
+300 key pl sun\r
+300 click $((ox + 382)) $((oy + 341))
+300 click $((ox + 382)) $((oy + 341))
+300 click $((ox + 382)) $((oy + 353))
+300 click $((ox + 375)) $((oy + 24))
+300 move $((vx + vw / 2 + 60)) $((vy + vh / 2 + 1))
+300 move $((vx + vw / 2 + 80)) $((vy + vh / 2))
+300 field 4
+300 click $((vx + vw / 2 + 80)) $((vy + vh / 2))
+300 field 2
+100 key afile write\r
+100 key exitn\r
SCRIPT
run north.txt
grep -qx 'field 4:   90.00' "$work/out.txt"
check "the arrow pointing east shows 90 degrees" $?
sun_check 90
check "the north angle is 90 degrees and the sun is turned with it" $?
read -r year2 month2 < <(stored_month)
[ "$year2" = "$year1" ] && [ "$month2" = "$((month1 % 12 + 1))" ]
check "month up and down step the month with wrap-around, the year kept ($year1-$month1 to $year2-$month2)" $?

# "pl light" at (3/4 of the width, the middle height) of the primary view, which looks
# along +y with z up (right +x, down -z, forward +y): u = 0.5, v = 0, w = -sqrt(0.75), so
# the sun is (0.5, -0.866025, 0).
printf '+300 views\n+100 key exitn\\r\n' >"$work/views.txt"
run views.txt
read -r _ _ px py pw ph < <(grep '^view 0 ' "$work/out.txt")
cat >"$work/light.txt" <<SCRIPT
+300 key pl light\r
+300 click $((px + pw * 3 / 4)) $((py + ph / 2))
+300 field 1
+300 key S ambient(0.25)\r
+300 key S bright(0.375)\r
+300 key afile write\r
+300 key exitn\r
SCRIPT
run light.txt
grep -Eq '^field 1: 0\.5,-0\.86602[0-9]*,0$' "$work/out.txt"
check "pl light shows the sun it sets" $?
/usr/bin/python3 - "$work/box.kxa" <<'PY'
import math, sys
name, got, tl = None, {}, None
for line in open(sys.argv[1]):
    k, _, v = line.partition("=")
    k, v = k.strip(), v.split()
    if k == "Name":
        name = v[0] if v else None
    elif name == "$scout" and k in ("SunVector", "Ambient", "Brightness", "Fog"):
        got[k] = [float(x) for x in v]
    elif k == "TimeLoc":
        tl = [int(x, 16) for x in v]
sun = got["SunVector"]
if max(abs(a - b) for a, b in zip(sun, (0.5, -math.sqrt(0.75), 0.0))) > 1e-5:
    sys.exit("sun %s" % sun)
if abs(got["Ambient"][0] - 0.25) > 1e-6 or abs(got["Brightness"][0] - 0.75) > 1e-6:
    sys.exit("ambient %s, brightness %s" % (got["Ambient"], got["Brightness"]))
if tl[5] != 1:
    sys.exit("flags %d: the sun set by hand keeps only the location's bit" % tl[5])
PY
check "the sun, ambient and brightness are stored; the flags keep only the location" $?

# "S fog" sets the primary view's fog distance (positional units) and redraws it shaded:
# at 1000 units, far nearer than the face, the face takes the fog colour (the background);
# 0 is no fog and gives back the view drawn without it.
cat >"$work/fog.txt" <<SCRIPT
+300 key cam iso\r
+300 key set shade\r
+300 dump fog_none.ppm
+300 key S fog(1000)\r
+300 dump fog_near.ppm
+300 key afile write\r
+300 key S fog(0)\r
+300 dump fog_off.ppm
+300 key exitn\r
SCRIPT
run fog.txt
fog_stored=$(/usr/bin/python3 - "$work/box.kxa" <<'PY'
import sys
name = None
for line in open(sys.argv[1]):
    k, _, v = line.partition("=")
    if k.strip() == "Name":
        name = v.strip()
    elif name == "$scout" and k.strip() == "Fog":
        print(float(v))
PY
)
face=$(pixel "$work/fog_none.ppm" $((px + pw / 2)) $((py + ph / 2)))
ground=$(pixel "$work/fog_none.ppm" $((px + 5)) $((py + 5)))
[ "$fog_stored" = 1000.0 ] && [ "$face" != "$ground" ] &&
  [ "$(pixel "$work/fog_near.ppm" $((px + pw / 2)) $((py + ph / 2)))" = "$ground" ] &&
  /usr/bin/python3 - "$work/fog_none.ppm" "$work/fog_off.ppm" "$px" "$py" "$pw" "$ph" <<'PY'
import sys
def read(path):
    parts = open(path, "rb").read().split(b"\n", 3)
    return int(parts[1].split()[0]), parts[3]
w, a = read(sys.argv[1])
_, b = read(sys.argv[2])
x, y, vw, vh = map(int, sys.argv[3:7])
rows = [slice(3 * (r * w + x), 3 * (r * w + x + vw)) for r in range(y, y + vh)]
sys.exit(0 if all(a[s] == b[s] for s in rows) else 1)
PY
check "S fog stores the fog distance, fogs the shaded face to the background and 0 turns it off" $?

# "S pl light": below 0.5 the light editor's panel, from 0.5 window-relative lighting.
cat >"$work/spl.txt" <<SCRIPT
+300 key S pl light(0.2)\r
+300 popup
+300 key \e
+300 key S pl light(0.7)\r
+300 field 2
+300 click $((px + 5)) $((py + 5)) right
+300 key exitn\r
SCRIPT
run spl.txt
grep -q '^popup ' "$work/out.txt" && grep -qx 'field 2: establish window relative lighting' "$work/out.txt"
check "S pl light below 0.5 opens the light editor, from 0.5 asks for a point" $?
finish
