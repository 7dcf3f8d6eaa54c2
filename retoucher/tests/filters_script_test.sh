#!/usr/bin/env bash
# retoucher's filters and transforms as a process under input scripts: the rotate command's
# prompts (refused angles, quarter turns against pamflip, an unknown method, the cubic
# parameter's default), smoothing through its value slider against filters_model.py, and
# Flip from the menu against pamflip.
# Usage: filters_script_test.sh RETOUCHER_SCRIPT
set -uo pipefail
driver=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tests/support/checks.sh"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER ORVANTA RETOUCHER
export ORVANTA_WINDIR="$work/settings"
cd "$work" || exit 1
need_tools "netpbm" pamflip

# run NAME SCRIPT-TEXT: the editor on colour.ppm, the bands left in NAME.ppm, output in
# NAME.out, status in $status.
run() {
  printf '%b+300 bands %s.ppm\n+0 fields\n+0 state\n+0 menu 40005\n' "$2" "$1" >"$1.txt"
  "$driver" "$1.txt" -- colour.ppm >"$1.out" 2>"$1.err"
  status=$?
}

/usr/bin/python3 - <<'PY' || { echo "FAILED: the test image"; exit 1; }
import numpy as np
y, x = np.mgrid[0:17, 0:23]
c = np.stack([(x * 11 + y * 3) % 256, (y * 15 + x) % 256, (x * y * 2) % 256], axis=2)
open("colour.ppm", "wb").write(b"P6 23 17 255\n" + c.astype(np.uint8).tobytes())
PY

while read -r name keyins flip; do
  text="+100 command rotate\n"
  for k in ${keyins//,/ }; do text+="+100 keyin $k\n"; done
  run "$name" "$text"
  if [ "$flip" = - ]; then cp colour.ppm "$name.want.ppm"; else pamflip "$flip" colour.ppm >"$name.want.ppm"; fi
  [ "$status" -eq 0 ] && same_pixels "$name.ppm" "$name.want.ppm" >/dev/null
  check "rotate: $name ($keyins) equals pamflip $flip" $?
done <<'CASES'
quarter 90,nn -r90
half 180,nn -r180
back -90,n -r270
none 0 -
full 360 -
CASES
run turned '+100 command rotate\n+100 keyin 720\n+100 keyin nn\n'
grep -q "^window 1 modified 1 .* size 23x17" turned.out
check "rotate: 720 degrees is taken and keeps the size" $?
run unknown '+100 command rotate\n+100 keyin 30\n+100 keyin x\n'
same_pixels unknown.ppm colour.ppm >/dev/null && grep -q "^field 2 unrecognized resampling method <x>" unknown.out
check "rotate: an unknown method is named and nothing changes" $?
run cubic_default '+100 command rotate\n+100 keyin 33\n+100 keyin cc\n+100 keyin\n'
run cubic_half '+100 command rotate\n+100 keyin 33\n+100 keyin c\n+100 keyin -0.5\n'
run cubic_other '+100 command rotate\n+100 keyin 33\n+100 keyin c\n+100 keyin -2\n'
same_pixels cubic_default.ppm cubic_half.ppm >/dev/null && ! same_pixels cubic_default.ppm cubic_other.ppm >/dev/null 2>&1
check "rotate: an empty cubic parameter is -0.5" $?

# want CASE NAME: the model's result for CASE (filters_model.py) on each band of colour.ppm
# as NAME.want.ppm.
want() {
  HERE=$here CASE=$1 NAME=$2 /usr/bin/python3 - <<'PY'
import os, subprocess
w, h, px = 23, 17, open("colour.ppm", "rb").read()[len(b"P6 23 17 255\n"):]
open("map.bin", "wb").write(bytes(range(256)))
case = os.environ["CASE"]
out = bytearray(w * h * 3)
for k in range(3):
    open("band.pgm", "wb").write(b"P5 %d %d 255\n" % (w, h) + px[k::3][: w * h])
    subprocess.run(["/usr/bin/python3", os.environ["HERE"] + "/filters_model.py", "band.pgm", "map.bin", ".", case],
                   check=True)
    out[k::3] = open(case.replace(":", "_") + ".pgm", "rb").read()[len(b"P5\n23 17\n255\n"):]
open(os.environ["NAME"] + ".want.ppm", "wb").write(b"P6 %d %d 255\n" % (w, h) + bytes(out))
PY
}

# Values typed into the sliders' fields (items: 4 accept, 8 the field).
while read -r command value case; do
  run "$command" "+300 command $command\n+300 item 8\n+300 key \\\\b\\\\b\\\\b\\\\b$value\\\\r\n+300 item 4\n"
  want "$case" "$command"
  [ "$status" -eq 0 ] && same_pixels "$command.ppm" "$command.want.ppm" >/dev/null
  check "$command $value from the slider equals the model on every band" $?
done <<'CASES'
smoothing 5 smoothing:5:0
edge_enh 12 enhance:12:0
edge_det 90 directional:90:0
CASES

# A stretched red map: smoothing keeps it, the edge filters reset every map.
stretch='+100 command stretch_hist_2percent\n+100 keyin r\n+100 reset\n+100 maps\n'
run kept "$stretch+300 command smoothing\n+300 item 8\n+300 key \\\\b\\\\b\\\\b\\\\b5\\\\r\n+300 item 4\n+300 maps\n"
run reset "$stretch+100 command sobel\n+100 maps\n"
identity="map r $(seq 0 255 | tr '\n' ' ' | sed 's/ $//')"
! same_pixels kept.ppm colour.ppm >/dev/null 2>&1 && [ "$(grep -c '^map r' kept.out)" -eq 2 ] && [ "$(grep '^map r' kept.out | sort -u | wc -l)" -eq 1 ] &&
  [ "$(grep '^map r' kept.out | head -1)" != "$identity" ] &&
  [ "$(grep '^map r' reset.out | tail -1)" = "$identity" ] && [ "$(grep '^map r' reset.out | head -1)" != "$identity" ]
check "smoothing keeps a stretched map, Sobel resets it" $?

run flipped '+100 menu 40034\n'
pamflip -tb colour.ppm >flipped.want.ppm
[ "$status" -eq 0 ] && same_pixels flipped.ppm flipped.want.ppm >/dev/null
check "Flip equals pamflip -tb" $?
finish
