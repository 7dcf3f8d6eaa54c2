#!/usr/bin/env bash
# scout on a virtual X display with the presenter: a click that xdotool makes on the icon
# menu's "sun" hot spot opens the Sun Position panel, whose world map shows the map file's
# land in black (five planes of runs, the land mask first; the sea shows the map box),
# and Escape closes it. Places come from a headless scoutprobe run of the same settings.
# Skipped (77) when Xvfb, xdotool, ImageMagick, python3-ezdxf or the world map is missing.
# Usage: xvfb_sun_test.sh SCOUT SCOUTPROBE
set -uo pipefail
scout=$(realpath "$1")
probe=$(realpath "$2")
. "$(dirname "$0")/../../tests/support/dlgdemo/display.sh"
unset ORVANTA ORVANTA_INPUT_SCRIPT WAYLAND_DISPLAY
export XDG_RUNTIME_DIR="$work" ORVANTA_WINDIR="$work/settings"
/usr/bin/python3 -c "import ezdxf" 2>/dev/null || { echo "skipped: python3-ezdxf is missing"; exit 77; }
have import || { echo "skipped: import (imagemagick) is missing"; exit 77; }
map_file="$(dirname "$scout")/../scout/worldmap.dat"
[ -f "$map_file" ] || { echo "skipped: no world map (gmt is missing)"; exit 77; }

/usr/bin/python3 - "$work/flat.dxf" <<'PY' || { echo "FAILED: the fixture"; exit 1; }
import sys, ezdxf
doc = ezdxf.new("R12")
doc.viewports.delete_config("*Active")
doc.modelspace().add_3dface([(0, 0, 3), (100, 0, 3), (100, 50, 3), (0, 50, 3)],
                            dxfattribs={"color": 1})
doc.saveas(sys.argv[1])
PY

# The icon menu's and the panel's places (a script keeps the presenter closed).
printf '+300 views\n+100 key pl sun\\r\n+300 popup\n+100 key \\e\n+300 key exitn\\r\n' >"$work/where.txt"
(cd "$work" && ORVANTA_INPUT_SCRIPT=where.txt timeout 60 "$probe" flat.dxf >where.out 2>>err.txt)
read -r _ _ mx my mw mh < <(grep '^view 3 ' "$work/where.out")
read -r _ ox oy _ _ < <(grep '^popup ' "$work/where.out")
[ -n "${mh:-}" ] && [ -n "${oy:-}" ]
check "scoutprobe gives the icon menu's and the panel's places" $?
[ "$failures" -eq 0 ] || { cat "$work/err.txt"; exit 1; }
# "sun" lies at 2,122 - 77,157 of the menu's 800 x 160 design: its middle.
hx=$((mx + (39 * mw) / 800)) hy=$((my + (139 * mh) / 160))
# The map: 371 x 277 pixels at the map box's corner (11, 50) plus 4 within the panel.
map="371x277+$((ox + 15))+$((oy + 54))"

(cd "$work" && exec "$scout" flat.dxf >"$work/out.txt" 2>>"$work/err.txt") &
pid=$!
trap 'kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
display_window
[ -n "$wid" ]
check "xdotool finds the presenter's window" $?
[ -n "$wid" ] || { cat "$work/out.txt" "$work/err.txt"; exit 1; }
xdotool windowfocus --sync "$wid" 2>/dev/null
wait_drawn "${mw}x${mh}+${mx}+${my}"
check "scout comes up on the display with its icon menu" $?

land_shown() {  # PNG: the map area shows the file's land in black
  convert "$1" -depth 8 "$work/map.ppm" 2>/dev/null || return 1
  /usr/bin/python3 - "$work/map.ppm" "$map_file" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
parts = data.split(maxsplit=4)
w, pix = int(parts[1]), parts[4]
runs = open(sys.argv[2], "rb").read()
pos, bad, land = 0, 0, 0
for row in range(277):
    col = 0
    while col < 371:
        b = runs[pos]; pos += 1
        for x in range(col, min(col + (b & 0x7F), 371)):
            black = sum(pix[3 * (row * w + x):3 * (row * w + x) + 3]) == 0
            frame = row <= 1 or row >= 275 or x <= 1 or x >= 369
            land += bool(b & 0x80)
            bad += (black != bool(b & 0x80)) and not (black and frame)
        col += b & 0x7F
sys.exit(1 if bad or not land else 0)
PY
}

xdotool mousemove --sync --window "$wid" $((hx - 1)) "$hy"
xdotool mousemove --sync --window "$wid" "$hx" "$hy"
sleep 0.3
xdotool click 1
shown=1
for ((i = 0; i < 100; i++)); do
  sleep 0.2
  timeout 20 import -window "$wid" -crop "$map" +repage "$work/map.png" 2>>"$work/err.txt" || continue
  land_shown "$work/map.png" && { shown=0; break; }
done
check "the sun hot spot opens the panel, its map showing the file's land" $shown

xdotool key Escape
sleep 0.5
xdotool type --delay 20 exitn
xdotool key Return
wait_ended "$pid"
check "exitn ends scout with status 0" $?
[ "$failures" -eq 0 ] || { cat "$work/out.txt" "$work/err.txt"; exit 1; }
finish
