#!/usr/bin/env bash
# retoucher's view commands as a process, headless under input scripts: centre by keyin
# (chosen from the menu, then answered at the keyin prompt), zoom in and fit, a dragged
# area, zoom in on an overview and the detail window, each window record against the
# view formulas computed here; the plane count; quitting with a split partner and a detail
# window modified; Save while a band is shown alone; Open in a split screen; the Read
# Image form's browser.
# Usage: view_script_test.sh RETOUCHER_SCRIPT
set -uo pipefail
driver=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tests/support/checks.sh"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER ORVANTA RETOUCHER
export ORVANTA_WINDIR="$work/settings"
cd "$work" || exit 1
need_tools "imagemagick" convert compare

# run NAME SCRIPT-TEXT [--depth N] [editor arguments]: output in NAME.out, NAME.err,
# status in $status.
run() {
  local name=$1 text=$2 depth=24
  shift 2
  if [ "${1:-}" = --depth ]; then depth=$2; shift 2; fi
  printf '%b' "$text" >"$name.txt"
  "$driver" --depth "$depth" "$name.txt" -- "$@" >"$name.out" 2>"$name.err"
  status=$?
}
# The zoom and data offset lines of window W in a debug_window dump, as "zoom X Y", one
# per dump.
views() {
  awk -v w="$2" '/^window structure\[/ { on = ($0 == "window structure[" w "]:") }
    on && /data offset/ { sub(/.*=/, ""); split($0, o, ","); x = o[1]; y = o[2] }
    on && /zoom=/ { sub(/.*zoom=/, ""); print "zoom " $0 " " x " " y }' "$1"
}

/usr/bin/python3 - <<'EOF' || { echo "FAILED: the test images"; exit 1; }
import numpy as np
rng = np.random.default_rng(11)
c = rng.integers(0, 256, (300, 400, 3), dtype=np.uint8)
open("c.ppm", "wb").write(b"P6 400 300 255\n" + c.tobytes())
open("c2.ppm", "wb").write(b"P6 400 300 255\n" + c[::-1].tobytes())
EOF

# The picture window's size (the screen's largest image window).
run probe '+1 command debug_window\n+1 menu 40005\n' c.ppm
read -r ww wh <<<"$(sed -n 's/^    window size(x,y)=\([0-9]*\),\([0-9]*\)$/\1 \2/p' probe.out | head -1)"

# The view formulas: a window point of an image point (the script driver's pixel centres),
# an image pixel of a window point, and zoom_to_area's zoom and centre.
cat >view_model.py <<'EOF'
import math
import sys

W, H = int(sys.argv[1]), int(sys.argv[2])


def to_window(z, ox, oy, x, y):
    return math.trunc(z * (x - ox) + (W >> 1)), math.trunc(z * (y - oy) + (H >> 1))


def to_image(z, ox, oy, wx, wy):
    return (wx - (W >> 1)) / z + ox, (wy - (H >> 1)) / z + oy


def area(z, ox, oy, x0, y0, x1, y1):
    ax, ay = to_image(z, ox, oy, x0, y0)
    bx, by = to_image(z, ox, oy, x1, y0)
    cx, cy = to_image(z, ox, oy, x0, y1)
    w = math.hypot(bx - ax, by - ay) or 1.0
    h = math.hypot(cx - ax, cy - ay) or 1.0
    mx = max(x0, x1) + ((min(x0, x1) - max(x0, x1)) >> 1)
    my = max(y0, y1) + ((min(y0, y1) - max(y0, y1)) >> 1)
    px, py = to_image(z, ox, oy, mx, my)
    return min(W / w, H / h), math.trunc(px), math.trunc(py)


fit = min(W / 400, H / 300)
case = sys.argv[3]
if case == "fit":
    # Zoom in about image pixel (50, 60), then fit the image's corners.
    z, ox, oy = 2 * fit, 50, 60
    pts = [to_window(z, ox, oy, x, y) for x, y in ((0, 0), (0, 300), (400, 0), (400, 300))]
    xs, ys = [p[0] for p in pts], [p[1] for p in pts]
    print("zoom %f %d %d" % (z, ox, oy))
    print("zoom %f %d %d" % area(z, ox, oy, min(xs), min(ys), max(xs), max(ys)))
elif case == "area":
    # A block dragged from pixel (50, 60) to pixel (150, 120) of the fitted image.
    a = to_window(fit, 200, 150, 50.5, 60.5)
    b = to_window(fit, 200, 150, 150.5, 120.5)
    print("zoom %f %d %d" % area(fit, 200, 150, a[0], a[1], b[0], b[1]))
EOF
model() { /usr/bin/python3 view_model.py "$ww" "$wh" "$@"; }

# Centre chosen from the menu asks at the keyin prompt; "100 200" centres there.
run centre '+100 menu 40014\n+100 keyin 100 200\n+100 reset\n+1 command debug_window\n+1 menu 40005\n' c.ppm
[ "$status" -eq 0 ] && grep -qx "    data offset(x,y)=100,200" centre.out
check "Center from the menu takes a typed point and centres the window on it" $?

run fit '+100 command zoom_in\n+100 pixel point 50 60\n+100 reset\n+1 command debug_window\n+100 command fit\n+1 command debug_window\n+1 menu 40005\n' c.ppm
[ "$status" -eq 0 ] && [ "$(views fit.out 1)" = "$(model fit)" ]
check "zoom in doubles the zoom about the clicked pixel, fit shows the whole image ($(views fit.out 1 | tr '\n' ' '))" $?

run area '+100 command area\n+100 pixel press 50 60\n+100 pixel move 150 120\n+100 pixel release 150 120\n+100 pixel point 10 10\n+1 command debug_window\n+1 menu 40005\n' c.ppm
[ "$status" -eq 0 ] && [ "$(views area.out 1)" = "$(model area)" ]
check "a dragged area fills the window, centred on its middle ($(views area.out 1))" $?

# Zoom in on the overview: its picture window doubles its zoom, centred on the image pixel
# under the click in the overview.
run ov '+100 command display_overview\n+100 pixel point 5 5\n+1 command debug_window\n+1 menu 40005\n' c.ppm
read -r ovw ovx ovy ovz < <(awk '/^window structure\[/ { n = $0; gsub(/[^0-9]/, "", n) }
  /OVERVIEW/ { o = n } n == o && /window size/ { sub(/.*=/, ""); split($0, s, ","); sx = s[1]; sy = s[2] }
  n == o && /zoom=/ { sub(/.*zoom=/, ""); z = $0 } END { print o, sx, sy, z }' ov.out)
run ovzoom "+100 command display_overview\n+100 pixel point 5 5\n+100 command zoom_in\n+100 wpoint $ovw 30 20\n+100 reset\n+1 command debug_window\n+1 menu 40005\n" c.ppm
want=$(/usr/bin/python3 -c "
import math, sys
W, H, z = $ovx, $ovy, float('$ovz')
fit = min($ww / 400, $wh / 300)
print('zoom %f %d %d' % (2 * fit, math.trunc((30 - (W >> 1)) / z + 200), math.trunc((20 - (H >> 1)) / z + 150)))")
[ "$status" -eq 0 ] && [ -n "$ovw" ] && [ "$(views ovzoom.out 1)" = "$want" ]
check "zoom in on the overview zooms its picture window about the point ($(views ovzoom.out 1))" $?

# The detail window: at least zoom 3, 256 / zoom pixels around the clicked file pixel,
# copied from the bands.
run detail '+100 command detail_win\n+100 pixel point 100 100\n+1 command debug_window\n+1 command set_active_window\n+100 wpoint 2 5 5\n+100 bands detail.ppm\n+1 menu 40005\n' c.ppm
/usr/bin/python3 - <<'EOF'
import math, sys
import numpy as np
data = open("c.ppm", "rb").read()
c = np.frombuffer(data[15:], dtype=np.uint8).reshape(300, 400, 3)
z = max(2 * float(open("probe.out").read().split("zoom=")[1].split()[0]), 3.0)
n = math.ceil(256 / z)
x0 = 100 - (n >> 1)
want = c[x0:x0 + n, x0:x0 + n]
got = open("detail.ppm", "rb").read().split(b"\n", 3)
sys.exit(0 if got[1] == b"%d %d" % (n, n) and got[3] == want.tobytes() else 1)
EOF
[ $? -eq 0 ] && [ "$status" -eq 0 ] && [ "$(views detail.out 2)" = "zoom 4.726667 43 43" ]
check "the detail window shows the clicked pixel's surroundings at twice the zoom ($(views detail.out 2))" $?

# Quitting with a split partner and a detail window modified asks for each; Cancel at the
# last keeps the editor running, three No answers end it.
quit_script='+300 menu 40062\n+300 item 7\n+300 key c2.ppm\\r\n+300 item 4\n+300 command swap_red_green\n'
quit_script+='+300 command detail_win\n+300 pixel point 100 100\n+300 command set_active_window\n+300 wpoint 3 10 10\n'
quit_script+='+300 command swap_red_green\n+300 command set_active_window\n+300 wpoint 1 10 10\n+300 command swap_red_green\n'
quit_script+='+300 answer no\n+0 answer no\n+0 answer cancel\n+0 menu 40005\n+300 state\n'
quit_script+='+300 answer no\n+0 answer no\n+0 answer no\n+0 menu 40005\n'
run quit "$quit_script" c.ppm
[ "$status" -eq 0 ] && [ "$(grep -c "Save changes to" quit.err)" -eq 6 ] &&
  [ "$(grep -c "^window [123] modified 1" quit.out)" -eq 3 ]
check "quitting asks for the image, its split partner and the detail window; Cancel keeps running" $?

# Planes of an 8-bit colour table: 5 typed on the slider.
run planes '+100 command num_planes\n+300 item 8\n+300 key \\b\\b\\b\\b5\\r\n+300 item 4\n+300 fields\n+1 menu 40005\n' --depth 8 c.ppm
[ "$status" -eq 0 ] && grep -qx "field 2 5 planes -- 3 shades -- 27 colors" planes.out
check "num_planes sets 5 planes: 3 shades, 27 colours" $?

# Save while the green band is shown alone writes the bands as read (over another image
# put in the file meanwhile, so that a Save that wrote nothing shows).
convert c.ppm -compress none c.tif
convert c2.ppm -compress none other.tif
cp c.tif mono.tif
run mono '+300 menu 40000\n+300 item 7\n+300 key mono.tif\\r\n+300 item 4\n+300 state\n+300 command green_to_mono\n+300 exec cp other.tif mono.tif\n+100 command save_image\n+100 state\n+1 menu 40005\n' c.ppm
[ "$status" -eq 0 ] && [ "$(/usr/bin/compare -metric AE c.ppm mono.tif null: 2>&1)" = 0 ] && grep -q "^panel none" mono.out
check "Save with a band shown alone writes the bands in their order" $?

# Open with the split screen on reads the new image into the active window's half, beside
# the partner.
convert c.ppm -crop 300x200+0+0 c3.ppm
run split '+300 menu 40062\n+300 item 7\n+300 key c2.ppm\\r\n+300 item 4\n+300 menu 40000\n+300 item 7\n+300 key c3.ppm\\r\n+300 item 4\n+300 state\n+1 command debug_window\n+1 menu 40005\n' c.ppm
names=$(grep -E "window name=|split screen with" split.out | tr -s ' ' | tr '\n' ',')
[ "$status" -eq 0 ] && [ "$(grep -c "^window [0-9]" split.out)" -eq 2 ] &&
  [ "$names" = " window name=c.ppm, split screen with window 2, window name=c3.ppm, split screen with window 1," ]
check "Open in a split screen replaces the active image beside its partner ($names)" $?

# The Read Image form's browser (centred on the 1024 x 768 screen): a name typed into its
# name field (550, 535) and OK (632, 619) fill the form's file field, which Accept reads.
mkdir -p imgs && cp c3.ppm imgs/
run browse '+300 menu 40000\n+300 item 5\n+500 click 550 535\n+300 key imgs/c3.ppm\\r\n+300 click 632 619\n+300 item 4\n+300 state\n+1 command debug_band\n+1 menu 40005\n' c.ppm
[ "$status" -eq 0 ] && grep -qx "    file name=$work/imgs/c3.ppm" browse.out && grep -q "^window 1 .* size 300x200" browse.out
check "a file chosen in the browser is read from the Read Image form" $?

finish
