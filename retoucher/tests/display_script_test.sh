#!/usr/bin/env bash
# retoucher showing an image named on its command line, headless: the picture window's
# pixels equal a golden made by display_golden.py from the display rules (fit, centre,
# gamma 2.2; at 8 bits the ordered dither to the 6-level colour cube), for a wide and a
# tall image; a bottom-up BMP shows upright; the window record holds the fitted zoom and
# the centred data offset.
# Usage: display_script_test.sh RETOUCHER_SCRIPT
set -uo pipefail
driver=$(realpath "$1")
golden=$(dirname "$(realpath "$0")")/display_golden.py
. "$(dirname "$0")/../../tests/support/checks.sh"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER ORVANTA RETOUCHER
export ORVANTA_WINDIR="$work/settings"
cd "$work" || exit 1
need_tools "imagemagick" convert

# picture W H FILE: a test picture with every channel varying.
picture() {
  /usr/bin/python3 - "$@" <<'PY'
import sys
w, h, path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
data = bytearray()
for y in range(h):
    for x in range(w):
        data += bytes([(x * 37) % 256, (y * 23) % 256, ((x + y) * 11) % 256])
open(path, "wb").write(b"P6\n%d %d\n255\n" % (w, h) + data)
PY
}

printf '+1 command debug_window\n+1 dump shot.ppm\n+1 menu 40005\n' >show.txt
while read -r w h name; do
  picture "$w" "$h" "$name.ppm"
  "$driver" show.txt -- "$name.ppm" >"$name.out" 2>"$name.err"
  status=$?
  size=$(sed -n 's/^    window size(x,y)=\([0-9]*\),\([0-9]*\)$/\1 \2/p' "$name.out")
  mv shot.ppm "$name.shot.ppm" 2>/dev/null
  # shellcheck disable=SC2086
  diff=$(/usr/bin/python3 "$golden" "$name.ppm" "$name.shot.ppm" $size 2.2 "$name.golden.ppm")
  [ "$status" -eq 0 ] && [ "$diff" = 0 ]
  check "a $w x $h image is drawn fitted, centred and through gamma 2.2 ($diff pixels differ)" $?
  read -r ww wh <<<"$size"
  zoom=$(/usr/bin/python3 -c "print('%f' % min($ww / $w, $wh / $h))")
  grep -qx "    zoom=$zoom" "$name.out" && grep -qx "    data offset(x,y)=$((w / 2)),$((h / 2))" "$name.out"
  check "the $w x $h window holds zoom $zoom and the centred data offset" $?
done <<'CASES'
40 30 wide
13 50 tall
CASES

# At 8 bits the colour cube of 6 levels a component, ordered-dithered.
"$driver" --depth 8 show.txt -- wide.ppm >eight.out 2>eight.err
status=$?
size=$(sed -n 's/^    window size(x,y)=\([0-9]*\),\([0-9]*\)$/\1 \2/p' eight.out)
# shellcheck disable=SC2086
diff=$(/usr/bin/python3 "$golden" wide.ppm shot.ppm $size 2.2 eight.golden.ppm 6)
[ "$status" -eq 0 ] && [ "$diff" = 0 ]
check "at 8 bits the image is dithered to the colour cube ($diff pixels differ)" $?

# A bottom-up BMP (its lines stored last first) shows the same picture as its PPM.
convert wide.ppm -define bmp:format=bmp3 wide.bmp
"$driver" show.txt -- wide.bmp >bmp.out 2>bmp.err
status=$?
size=$(sed -n 's/^    window size(x,y)=\([0-9]*\),\([0-9]*\)$/\1 \2/p' bmp.out)
# shellcheck disable=SC2086
diff=$(/usr/bin/python3 "$golden" wide.ppm shot.ppm $size 2.2 bmp.golden.ppm)
[ "$status" -eq 0 ] && [ "$diff" = 0 ]
check "a bottom-up BMP shows upright ($diff pixels differ)" $?

# The bands of an image opened from the command line hold its pixels: a PPM as it is, a
# PGM as one band (state: one picture window of that size).
printf '+1 bands bands.ppm\n+1 state\n+1 menu 40005\n' >bands.txt
"$driver" bands.txt -- wide.ppm >bands.out 2>bands.err
[ "$(/usr/bin/compare -metric AE wide.ppm bands.ppm null: 2>&1)" = 0 ]
check "the bands of a colour image hold its pixels" $?
convert wide.ppm -colorspace gray grey.pgm
"$driver" bands.txt -- grey.pgm >grey.out 2>grey.err
[ "$(/usr/bin/compare -metric AE grey.pgm bands.ppm null: 2>&1)" = 0 ] &&
  grep -q "^window .* size 40x30 increment 1$" grey.out
check "a grey image is read as one band equal to it" $?
finish
