#!/usr/bin/env bash
# scanshade on a virtual X display, without -B: the progress dialog shows (xdotool finds
# the presenter's window; a capture of the display holds the dialog centred with its top
# edge at y = 190, as the golden image of the window draws it), the image is written and
# the dialog then waits with Close; a click on Close, or Enter on the default button,
# ends it with exit status 0. Skipped (77) when xvfb-run, xdotool or ImageMagick are
# missing.
# Usage: xvfb_window_test.sh SCANSHADE DRAWING GOLDEN
set -uo pipefail
scanshade=$1 drawing=$2 golden=$3
for tool in import /usr/bin/convert /usr/bin/compare; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is missing"; exit 77; }
done
. "$(dirname "$0")/../../tests/support/dlgdemo/display.sh"

# The Close button's middle on the screen: the window at 300, 190 (424 pixels wide on
# the 1024-pixel screen), its client area one pixel and 19 rows in; the button at 186, 6
# and 50 x 14 dialog units is 326, 10 and 88 x 23 pixels (base units 7 by 13).
close_x=$((300 + 1 + 326 + 88 / 2)) close_y=$((190 + 19 + 10 + 23 / 2))

for way in click enter; do
  out="$work/$way.tif"
  "$scanshade" "$drawing" "$out" -o tiff,compressed >"$work/$way.log" 2>&1 &
  pid=$!
  trap 'kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
  for ((i = 0; i < 300; i++)); do
    [ -s "$out" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  [ "$(head -c 4 "$out" 2>/dev/null | od -An -tx1 | tr -d ' ')" = 49492a00 ]
  check "$way: the image is written" $?
  display_window
  [ -n "$wid" ]
  check "$way: xdotool finds the presenter's window" $?
  sleep 1
  kill -0 "$pid" 2>/dev/null
  check "$way: the dialog waits for Close once the image is written" $?

  eval "$(xdotool getwindowgeometry --shell "$wid")"
  import -window root "$work/$way.png" && /usr/bin/convert "$work/$way.png" "$work/$way.ppm"
  check "$way: import captures the display" $?
  # The capture against the golden window; what the golden takes from the fifth report
  # (the bar's fill), the log's lines and the title (its job name) are the render's own
  # here, and not compared.
  /usr/bin/python3 - "$work/$way.ppm" "$golden" "$X" "$Y" "$work/shown.ppm" "$work/want.ppm" <<'PY'
import sys
def ppm(path):
    data = open(path, "rb").read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    return int(fields[1]), int(fields[2]), bytearray(data[at + 1:])
def muldiv(a, b, c):
    q, r = divmod(a * b, c)
    return q + (1 if 2 * r >= c else 0)
def du(x, y, cx, cy):  # dialog units to window pixels (client area at 1, 19)
    l, t = muldiv(x, 7, 4) + 1, muldiv(y, 13, 8) + 19
    return l, t, l + muldiv(cx, 7, 4), t + muldiv(cy, 13, 8)
sw, sh, screen = ppm(sys.argv[1])
gw, gh, want = ppm(sys.argv[2])
ox, oy = int(sys.argv[3]) + 300, int(sys.argv[4]) + 190
l, t, r, b = du(5, 25, 231, 13)
masked = [(l + 1, t + 1, r - 1, b - 1), du(2, 94, 237, 64), (1 + 18, 1, gw - 1 - 18, 18)]
shown = bytearray(want)
for y in range(gh):
    for x in range(gw):
        i = 3 * (y * gw + x)
        if any(ml <= x < mr and mt <= y < mb for ml, mt, mr, mb in masked):
            want[i:i + 3] = b"\xff\x00\xff"
        if want[i:i + 3] != b"\xff\x00\xff":
            j = 3 * ((oy + y) * sw + ox + x)
            shown[i:i + 3] = screen[j:j + 3]
        else:
            shown[i:i + 3] = want[i:i + 3]
for path, pixels in ((sys.argv[5], shown), (sys.argv[6], want)):
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (gw, gh) + bytes(pixels))
PY
  differing=$(/usr/bin/compare -metric AE "$work/shown.ppm" "$work/want.ppm" null: 2>&1)
  [ "$differing" = 0 ]
  check "$way: the capture shows the dialog as the golden draws it ($differing pixels differ)" $?

  if [ "$way" = click ]; then
    xdotool mousemove --sync --window "$wid" "$close_x" "$close_y" click 1
  else
    xdotool windowfocus --sync "$wid" 2>/dev/null
    xdotool key Return
  fi
  wait_ended "$pid"
  check "$way: Close ends scanshade with exit status 0" $?
done
[ "$failures" -eq 0 ] || { cat "$work"/*.log "$work/err.txt" 2>/dev/null; exit 1; }
