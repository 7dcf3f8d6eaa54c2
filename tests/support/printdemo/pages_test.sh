#!/usr/bin/env bash
# printdemo's pages checked with Ghostscript: a 1000 x 500 picture on a printer of 2400 x
# 3200 pixels at 300 dpi without margins is proposed at 2400 x 1200 at the top-left
# corner, so the page is 576 x 768 points and the picture's box 576 x 288 points from
# the top; rendered at 300 dpi the page's top 2400 x 1200 pixels are the picture sampled
# to that size (ImageMagick's -sample). Without win.ini the built-in printer writes US
# Letter pages with quarter-inch margins into the temporary directory.
# Usage: pages_test.sh PRINTDEMO
set -uo pipefail
demo=$1
. "$(dirname "$0")/../checks.sh"
need_tools "ghostscript, imagemagick (scripts/install-deps.sh)" gs /usr/bin/convert /usr/bin/compare /usr/bin/python3

mkdir -p "$work/settings" "$work/temp"
export ORVANTA_WINDIR=$work/settings TEMP=$work/temp
# A picture with a different colour in every pixel of a 1000 x 500 grid (gradients plus
# a checkerboard of 1-pixel cells), so that a sample taken one pixel off shows.
/usr/bin/python3 - "$work/picture.ppm" <<'PY'
import sys
w, h = 1000, 500
rows = bytearray()
for y in range(h):
    for x in range(w):
        c = (x + y) & 1
        rows += bytes(((x * 255) // (w - 1) ^ (c * 0x55), (y * 255) // (h - 1) ^ (c * 0xAA), (x * 7 + y * 13) & 255))
open(sys.argv[1], "wb").write(b"P6\n%d %d\n255\n" % (w, h) + bytes(rows))
PY

# bbox X0 Y0 X1 Y1 WHAT: gs's HiResBoundingBox of $work/page.ps within half a point.
bbox() {
  local box
  box=$(gs -q -dNOPAUSE -dBATCH -sDEVICE=bbox "$work/page.ps" 2>&1 | grep '^%%HiResBoundingBox:')
  /usr/bin/python3 -c '
import sys
got = [float(v) for v in sys.argv[1].split()[1:]]
want = [float(v) for v in sys.argv[2:6]]
sys.exit(0 if len(got) == 4 and all(abs(g - w) <= 0.5 for g, w in zip(got, want)) else 1)' "$box" "$1" "$2" "$3" "$4"
  check "$5 (bbox: $box)" $?
}

cat >"$work/settings/win.ini" <<EOF
[windows]
device=Plain,PostScript,$work/page.ps
[Plain]
Dpi=300
Width=2400
Height=3200
Left=0
Top=0
EOF
"$demo" "$work/picture.ppm" >"$work/out.txt" 2>"$work/err.txt"
check "printdemo prints the page (status $?)" $?
grep -qx "size 2400 x 1200 at 0, 0" "$work/out.txt"
check "the picture is proposed at 2400 x 1200 at 0, 0" $?
for escape in STARTDOC NEWFRAME ENDDOC; do
  result=$(sed -n "s/^$escape //p" "$work/out.txt")
  [ -n "$result" ] && [ "$result" -ge 0 ]
  check "$escape gives 0 or more ($result)" $?
done
grep -q "^<< /PageSize \[576 768\] >> setpagedevice$" "$work/page.ps"
check "the job sets its page size to 576 x 768 points" $?
bbox 0 480 576 768 "the picture covers 576 x 288 points at x 0, top 768"
gs -q -dNOPAUSE -dBATCH -r300 -sDEVICE=png16m -sOutputFile="$work/page.png" "$work/page.ps" &&
  [ "$(/usr/bin/convert "$work/page.png" -format '%w %h' info:)" = "2400 3200" ]
check "rendered at 300 dpi the page is 2400 x 3200 pixels" $?
/usr/bin/convert "$work/page.png" -crop 2400x1200+0+0 +repage "$work/top.png" &&
  /usr/bin/convert "$work/picture.ppm" -sample 2400x1200 "$work/sampled.png"
differ=$(/usr/bin/compare -metric AE "$work/top.png" "$work/sampled.png" null: 2>&1)
[ "$differ" = 0 ]
check "its top 2400 x 1200 pixels are the picture sampled to that size (AE $differ)" $?
/usr/bin/convert "$work/page.png" -crop 2400x2000+0+1200 +repage -format '%[fx:minima.r*minima.g*minima.b]' info: >"$work/below.txt"
[ "$(cat "$work/below.txt")" = 1 ]
check "below the picture the page is white" $?

# No win.ini: "PostScript" on "FILE:", US Letter at 300 dpi, 2400 x 3150 printable pixels
# a quarter inch (18 points) in from each edge.
rm -f "$work/settings/win.ini"
"$demo" "$work/picture.ppm" >"$work/out.txt" 2>"$work/err.txt"
check "printdemo prints on the built-in printer" $?
grep -qx "printer PostScript on FILE:" "$work/out.txt" && grep -qx "page 2400 x 3150 at 300 dpi" "$work/out.txt"
check "without win.ini the default printer is PostScript on FILE:, 2400 x 3150 at 300 dpi" $?
made=$(ls "$work/temp")
[[ $made =~ ^Slides-[0-9]+-1\.ps$ ]] && grep -qx "Slides: printed to $work/temp/$made" "$work/err.txt"
check "the job is Slides-<pid>-1.ps in the temporary directory, named on standard error ($made)" $?
cp "$work/temp/$made" "$work/page.ps"
grep -q "^<< /PageSize \[612 792\] >> setpagedevice$" "$work/page.ps"
check "a US Letter page" $?
bbox 18 486 594 774 "the picture is placed inside the margins"
finish
