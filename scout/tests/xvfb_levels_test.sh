#!/usr/bin/env bash
# scout on a virtual X display with the presenter: a click that xdotool makes on the icon
# menu's "set levels" hot spot opens the Level Display panel (the screen changes where it
# is drawn), and Escape closes it (that area is as before). The hot spot's place comes from
# a headless scoutprobe run of the same settings. Skipped (77) when Xvfb, xdotool,
# ImageMagick or python3-ezdxf is missing.
# Usage: xvfb_levels_test.sh SCOUT SCOUTPROBE
set -uo pipefail
scout=$(realpath "$1")
probe=$(realpath "$2")
. "$(dirname "$0")/../../tests/support/dlgdemo/display.sh"
unset ORVANTA ORVANTA_INPUT_SCRIPT WAYLAND_DISPLAY
export XDG_RUNTIME_DIR="$work" ORVANTA_WINDIR="$work/settings"
/usr/bin/python3 -c "import ezdxf" 2>/dev/null || { echo "skipped: python3-ezdxf is missing"; exit 77; }
have import || { echo "skipped: import (imagemagick) is missing"; exit 77; }

# A 3DFACE rectangle over (0,0)-(100,50) at z 3, colour 1, no viewport.
/usr/bin/python3 - "$work/flat.dxf" <<'PY' || { echo "FAILED: the fixture"; exit 1; }
import sys, ezdxf
doc = ezdxf.new("R12")
doc.viewports.delete_config("*Active")
doc.modelspace().add_3dface([(0, 0, 3), (100, 0, 3), (100, 50, 3), (0, 50, 3)],
                            dxfattribs={"color": 1})
doc.saveas(sys.argv[1])
PY

# The icon menu's place on the screen and the screen's size, from a scripted headless run
# (a script keeps the presenter closed).
printf '+300 views\n+100 dump %s\n+100 key exitn\\r\n' "$work/probe.ppm" >"$work/where.txt"
(cd "$work" && ORVANTA_INPUT_SCRIPT=where.txt timeout 60 "$probe" flat.dxf >where.out 2>>err.txt)
read -r _ _ mx my mw mh < <(grep '^view 3 ' "$work/where.out")
read -r sw sh < <(sed -n 2p "$work/probe.ppm" 2>/dev/null)
[ -n "${mh:-}" ] && [ -n "${sh:-}" ]
check "scoutprobe gives the icon menu's place and the screen's size" $?
[ "$failures" -eq 0 ] || { cat "$work/err.txt"; exit 1; }
# "set levels" lies at 242,2 - 317,37 of the menu's 800 x 160 design: its middle.
hx=$((mx + (280 * mw) / 800)) hy=$((my + (20 * mh) / 160))
# The Level Display pop-up lies at 10,10 - 369,359 of the screen; the area compared holds
# it with a margin and keeps above the icon menu and the message strip.
area="390x380+0+0"

(cd "$work" && exec "$scout" flat.dxf >"$work/out.txt" 2>>"$work/err.txt") &
pid=$!
trap 'kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
display_window
[ -n "$wid" ]
check "xdotool finds the presenter's window" $?
[ -n "$wid" ] || { cat "$work/out.txt" "$work/err.txt"; exit 1; }
xdotool windowfocus --sync "$wid" 2>/dev/null
read -r ww wh < <(xdotool getwindowgeometry --shell "$wid" |
                  sed -n 's/^WIDTH=//p; s/^HEIGHT=//p' | tr '\n' ' ')
[ "$ww" = "$sw" ] && [ "$wh" = "$sh" ]
check "the presenter's window is the screen's size ($sw x $sh; got $ww x $wh)" $?

# grab NAME [GEOMETRY]: the window's pixels (GEOMETRY of them when given) as NAME.png.
grab() {
  timeout 20 import -window "$wid" ${2:+-crop "$2"} +repage "$work/$1.png" 2>>"$work/err.txt"
}
# differ A B: how many pixels of A.png and B.png differ (a large count may come as 1.2e+06);
# -1 when they cannot be compared (a grab failed: the window is gone).
differ() {
  local n
  n=$(/usr/bin/compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1)
  if [ $? -le 1 ]; then awk '{ printf "%d\n", $1 + 0 }' <<<"$n"; else echo -1; fi
}

# Up and drawn: a loaded machine can take long to draw the views.
wait_drawn "${mw}x${mh}+${mx}+${my}"
ready=$?
check "scout comes up on the display with its icon menu" $ready
[ $ready -eq 0 ] || { cat "$work/out.txt" "$work/err.txt"; exit 1; }

# Pointing at the hot spot shows its keyin in the message strip (the rows below the icon
# menu): the pointer has reached the menu before the button is pressed.
strip="${sw}x$((sh - my - mh))+0+$((my + mh))"
grab strip_before "$strip"
xdotool mousemove --sync --window "$wid" $((hx - 1)) "$hy"
xdotool mousemove --sync --window "$wid" "$hx" "$hy"
shown=1
for ((i = 0; i < 100; i++)); do
  grab strip_now "$strip"
  [ "$(differ strip_before strip_now)" != 0 ] && { shown=0; break; }
  sleep 0.1
done
check "pointing at the \"set levels\" hot spot shows its keyin in the message strip" $shown

grab before "$area"
xdotool click 1
opened=1
for ((i = 0; i < 100; i++)); do
  sleep 0.1
  grab panel "$area"
  # The panel fills most of its 360 x 350 pixels with its own look.
  [ "$(differ before panel)" -gt 50000 ] && { opened=0; break; }
done
check "a click on it opens the Level Display panel (the screen changes there)" $opened

xdotool key Escape
closed=1
# (Only a panel that opened can be seen to close.)
for ((i = 0; i < 100 && opened == 0; i++)); do
  sleep 0.1
  grab after "$area"
  [ "$(differ before after)" = 0 ] && { closed=0; break; }
done
check "Escape closes the panel and gives back what lay under it" $closed

xdotool type --delay 20 exitn
xdotool key Return
wait_ended "$pid"
check "exitn ends scout with status 0" $?
[ "$failures" -eq 0 ] || { cat "$work/out.txt" "$work/err.txt"; exit 1; }
