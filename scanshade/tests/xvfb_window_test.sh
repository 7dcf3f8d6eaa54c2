#!/usr/bin/env bash
# scanshade on a virtual X display, without -B: the progress dialog shows (xdotool finds
# the presenter's window; a capture of the display holds the dialog centred with its top
# edge at y = 190, as the golden image of the window draws it), the image is written and
# the dialog then waits with Close; a click on Close, or Enter on the default button,
# ends it with exit status 0, and so does a termination signal then. Skipped (77) when
# Xvfb, xdotool or ImageMagick are missing.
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

for way in click enter term; do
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
  timeout 20 import -window root "$work/$way.png" && /usr/bin/convert "$work/$way.png" "$work/$way.ppm"
  check "$way: import captures the display" $?
  # The capture against the golden window; what the golden takes from the fifth report
  # (the bar's fill), the log's lines and the title (its job name) are the render's own
  # here, and not compared.
  /usr/bin/python3 "$(dirname "$golden")/capture_window.py" "$work/$way.ppm" "$golden" "$X" "$Y" \
    "$work/shown.ppm" "$work/want.ppm"
  differing=$(/usr/bin/compare -metric AE "$work/shown.ppm" "$work/want.ppm" null: 2>&1)
  [ "$differing" = 0 ]
  check "$way: the capture shows the dialog as the golden draws it ($differing pixels differ)" $?

  if [ "$way" = click ]; then
    xdotool mousemove --sync --window "$wid" "$close_x" "$close_y" click 1
  elif [ "$way" = enter ]; then
    xdotool windowfocus --sync "$wid" 2>/dev/null
    xdotool key Return
  else
    # A termination while the finished job waits for Close ends it with the job's status.
    kill -TERM "$pid"
  fi
  wait_ended "$pid"
  check "$way: Close (or a termination) ends scanshade with exit status 0" $?
done
[ "$failures" -eq 0 ] || { cat "$work"/*.log "$work/err.txt" 2>/dev/null; exit 1; }
