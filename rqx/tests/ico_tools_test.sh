#!/usr/bin/env bash
# Icon files against independent readers. Pictures of 16, 32 and 64 pixels square with at
# most 16 colours (colour and grey, made palette TIFFs by ImageMagick) and bitmaps (PBM)
# are written as icons by rqxcat -s 9; icotool -x and ImageMagick must read them as the
# source, and so must our own reader. The sample icons, none of which the module's
# identification test accepts, are refused with status 0x0C2A8036. icotool (icoutils),
# ImageMagick and python3 are needed: a missing one fails the test. Without the sample
# icons their checks are skipped (exit status 77).
set -u
rqxcat=$1
samples=${ORVANTA_TESTDATA:-$(dirname "$0")/../../../shared/testdata}/misc-raster/ico
source "$(dirname "$0")/../../tests/support/checks.sh"

convert=/usr/bin/convert
python=/usr/bin/python3
missing=0
if ! have icotool; then echo "FAILED: icotool (icoutils) is missing"; missing=1; fi
if [ ! -x "$convert" ]; then echo "FAILED: $convert (ImageMagick) is missing"; missing=1; fi
if [ ! -x "$python" ]; then echo "FAILED: $python is missing"; missing=1; fi
[ $missing -eq 0 ] || exit 1

# Sources: colour and grey pictures of 16 values at most, and random bitmaps.
"$python" - "$work" <<'EOF'
import random, sys
out = sys.argv[1]
random.seed(20)
colours = [tuple(random.randrange(256) for _ in range(3)) for _ in range(16)]
def index(x, y, n): return (x * 3 + y * 5 + (x * y) % 7) % n
for side in (16, 32, 64):
    rgb = bytearray()
    for y in range(side):
        for x in range(side): rgb += bytes(colours[index(x, y, 16)])
    open('%s/colour%d.ppm' % (out, side), 'wb').write(b'P6\n%d %d\n255\n' % (side, side) + rgb)
    grey = bytes(17 * index(x, y, 16) for y in range(side) for x in range(side))
    open('%s/grey%d.pgm' % (out, side), 'wb').write(b'P5\n%d %d\n255\n' % (side, side) + grey)
    bits = bytearray()
    for y in range(side):
        for x in range(0, side, 8): bits.append(random.randrange(256))
    open('%s/bitmap%d.pbm' % (out, side), 'wb').write(b'P4\n%d %d\n' % (side, side) + bits)
EOF
check "python3 made the source pictures" $?

# The same picture: both read by ImageMagick as 8-bit RGB.
same_picture() {
  cmp -s <("$convert" "$1" -depth 8 ppm:-) <("$convert" "$2" -depth 8 ppm:-)
}

for side in 16 32 64; do
  for src in colour$side.ppm grey$side.pgm bitmap$side.pbm; do
    base=${src%.*}
    ext=${src##*.}
    case $ext in
      pbm) input="$work/$src" ;;
      *) input="$work/$base.tif"; "$convert" "$work/$src" -type Palette "tif:$input" ;;
    esac
    "$rqxcat" -s 9 "$input" "$work/$base.ico"
    check "rqxcat -s 9 writes $src as an icon" $?
    rm -f "$work/$base-icotool.png"
    icotool -x -o "$work/$base-icotool.png" "$work/$base.ico" && same_picture "$work/$base-icotool.png" "$work/$src"
    check "icotool -x reads the icon of $src as the source" $?
    same_picture "$work/$base.ico" "$work/$src"
    check "ImageMagick reads the icon of $src as the source" $?
    # Colours are looked up for PPM output only: grey pictures come back as RGB.
    back="$work/$base-back.$([ "$ext" = pbm ] && echo pbm || echo ppm)"
    "$rqxcat" "$work/$base.ico" "$back" && same_picture "$back" "$work/$src" &&
      { [ "$ext" = pgm ] || cmp -s "$back" "$work/$src"; }
    check "rqxcat reads the icon of $src back as the source" $?
  done
done

# The icons' images follow the directory with an AND mask of 32-bit rows: icotool's list
# gives the size and depth written.
icotool -l "$work/colour16.ico" | grep -q -- '--width=16 --height=16 --bit-depth=4 --palette-size=16' &&
  icotool -l "$work/bitmap32.ico" | grep -q -- '--width=32 --height=32 --bit-depth=1 --palette-size=2'
check "icotool lists the written sizes and depths" $?

if [ -d "$samples" ]; then
  for sample in "$samples"/*; do
    message=$("$rqxcat" --info "$sample" 2>&1)
    status=$?
    [ $status -ne 0 ] && grep -q '0x0C2A8036' <<<"$message"
    check "$(basename "$sample") is refused with status 0x0C2A8036" $?
  done
else
  skip_samples "the sample icons $samples are missing; none was read"
fi

finish
