#!/usr/bin/env bash
# retoucher's control-point merge splice2 as a process under input scripts: a copy shifted
# by 3 rows and 5 columns merged into a flat image inside a drawn rectangle (against
# warp_model.py's merge), a fourth point predicted outside the Output image, deleting
# "1 3" from five points (the fit report on standard output), the 512-point limit, and
# quitting the editor at the menu prompt.
# Usage: splice_script_test.sh RETOUCHER_SCRIPT
set -uo pipefail
driver=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tests/support/checks.sh"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER ORVANTA RETOUCHER
export ORVANTA_WINDIR="$work/settings"
cd "$work" || exit 1

/usr/bin/python3 - <<'PY' || { echo "FAILED: the test images"; exit 1; }
import numpy as np
y, x = np.mgrid[0:48, 0:64]
a = (x * 7 + y * 13 + (x * y) % 17) % 256
open("in.pgm", "wb").write(b"P5\n64 48\n255\n" + a.astype(np.uint8).tobytes())
open("out.pgm", "wb").write(b"P5\n64 48\n255\n" + np.full((48, 64), 100, np.uint8).tobytes())
PY

# The two windows' geometry once the Input image is read beside the Output image.
printf '+300 command dual_screen_enable\n+300 item 7\n+300 key in.pgm\\r\n+300 item 4\n+300 command debug_window\n+1 menu 40005\n' >probe.txt
"$driver" probe.txt -- out.pgm >probe.out 2>probe.err
check "the Input image opens beside the Output image" $?

# steps FILE: script lines from a plan on stdin. "in R C" / "out R C" is a data point at
# image pixel (row R, column C) of the Input (2) / Output (1) window, "detail W" one at the
# middle of detail window W (the point it was opened on); other lines are copied.
steps() {
  /usr/bin/python3 -c '
import re, sys
geo, w = {}, None
for line in open("probe.out"):
    m = re.match(r"window structure\[(\d+)\]", line)
    if m: w = int(m.group(1)); geo[w] = {}
    for key in ("window size", "data offset"):
        if w is not None and line.strip().startswith(key):
            geo[w][key] = [int(v) for v in line.split("=")[1].split(",")]
    if w is not None and line.strip().startswith("zoom="): geo[w]["zoom"] = float(line.split("=")[1])
def point(win, r, c):
    g = geo[win]
    x = int(g["zoom"] * (c + 0.5 - g["data offset"][0]) + (g["window size"][0] >> 1))
    y = int(g["zoom"] * (r + 0.5 - g["data offset"][1]) + (g["window size"][1] >> 1))
    return "+300 wpoint %d %d %d" % (win, x, y)
for line in sys.stdin:
    f = line.split()
    if f and f[0] in ("in", "out"): print(point(2 if f[0] == "in" else 1, int(f[1]), int(f[2])))
    elif f and f[0] == "detail": print("+300 wpoint %s 128 128" % f[1])
    elif f: print("+300 " + line.strip())
' >"$1"
}

# The start: both windows chosen, the rectangle rows 10 and 20, columns 10 and 30 drawn on
# the Output image and accepted, then three pairs (Input = Output + 3 rows, 5 columns).
start='command splice2
item 7
key in.pgm\r
item 4
in 20 20
out 20 20
pixel point 10 10
pixel point 30 10
pixel point 30 20
pixel point 10 20
reset
pixel point 5 5
in 8 10
detail 3
out 5 5
detail 4
in 8 45
detail 3
out 5 40
detail 4
in 33 25
detail 3
out 30 20
detail 4'

# A fourth Input point predicted at row -2, column -3; then two predictions accepted, the
# report of five points, "1 3" deleted, the report of the three left, the merge.
steps merge.txt <<EOF2
$start
in 1 2
detail 3
fields
in 43 15
detail 3
detail 4
in 23 55
detail 3
detail 4
reset
keyin d
keyin 1 3
fields
keyin o
keyin nn
bands merged.pgm
fields
state
menu 40005
EOF2
"$driver" merge.txt -- out.pgm >merge.out 2>merge.err
status=$?
[ "$status" -eq 0 ] && grep -qx "field 2 Point out of range on Output image" merge.out &&
  [ "$(grep -c "^ *pt\.  *y(row)" merge.out)" -eq 2 ]
check "a fourth point predicted outside the Output image is refused and asked again" $?

# The second report: the points numbered 0, 2 and 4 (Input row, column) and no degrees of
# freedom, as the report's formats write them.
{
  printf '\nControl Points:\n'
  printf '              pt.      y(row)      x(col)\n'
  printf '%16d: %11.2f %11.2f\n' 0 8 10 2 33 25 4 23 55
} >want_report.txt
awk '/^Control Points:/ { n++ } n == 2 && /^Control Points:/ { print ""; p = 5 } p > 0 { print; p-- }' merge.out >got_report.txt
cmp -s want_report.txt got_report.txt && grep -q "^Std. Error = undefined (Degrees of Freedom = 0)" merge.out &&
  grep -qx "field 2 Std. Error = 0.00 Degrees of Freedom = 0" merge.out
check "deleting \"1 3\" of five points leaves points 0, 2 and 4 with no degrees of freedom" $?

# Inside the rectangle (rows 11 to 19, columns 11 to 29) the Output pixel (r, c) takes the
# Input pixel (r + 3, c + 5); everything else stays 100.
diff=$(/usr/bin/python3 "$here/warp_model.py" merge in.pgm merged.pgm 1 -0.5 11 19 11 29 100 3 1 0 5 0 1)
[ "$status" -eq 0 ] && [ "$diff" = 0 ] && grep -q "^window 1 modified 1" merge.out
check "the merge of the shifted copy equals the model's warp inside the polygon ($diff pixels differ)" $?

# 512 points: three by hand and 509 predictions accepted; the next is refused at once.
{
  echo "$start"
  for _ in $(seq 509); do printf 'in 23 55\ndetail 3\ndetail 4\n'; done
  printf 'fields\nmenu 40005\n'
} | steps limit.txt
"$driver" limit.txt -- out.pgm >limit.out 2>limit.err
[ $? -eq 0 ] && grep -qx "field 2 No more points: at most 512" limit.out &&
  grep -qx "field 3 add, delete, redraw, quit, or ok? \[o\]" limit.out
check "a point past the 512th is refused with a message and the menu follows" $?

# Quitting the editor at the menu ends the command and the editor; nothing was merged.
steps quit.txt <<EOF2
$start
reset
menu 40005
EOF2
"$driver" quit.txt -- out.pgm >quit.out 2>quit.err
[ $? -eq 0 ] && ! grep -q "Save changes" quit.err
check "quit at the menu ends the merge with nothing changed" $?
finish
