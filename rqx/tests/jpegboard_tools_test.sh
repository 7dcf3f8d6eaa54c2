#!/usr/bin/env bash
# The JPEG data types of the maker's format through the software JPEG board, against
# ImageMagick: a colour (type 31) and a grey (type 30) picture whose sides are multiples
# of 4 are written by rqxcat -t 31 / -t 30, untiled and in 64-pixel tiles, read back by
# rqxcat to PNM and compared with the source: above 30 dB PSNR. With the board missing
# (system.ini names no msvideo driver, or an unknown one) neither writing nor reading
# works: status 0x0C2A80B6.
# Argument: rqxcat. Missing tools fail the test.
set -u
rqxcat=$1
source "$(dirname "$0")/../../tests/support/checks.sh"

convert=/usr/bin/convert
compare=/usr/bin/compare
need_tools "imagemagick comes with scripts/install-deps.sh" "$convert" "$compare"

# The board as installed by default: a settings directory without system.ini.
export ORVANTA_WINDIR="$work/settings"
mkdir -p "$ORVANTA_WINDIR"

"$convert" -size 256x192 plasma:fractal -seed 7 -blur 0x2 -depth 8 "$work/colour.ppm" &&
  "$convert" "$work/colour.ppm" -colorspace gray -depth 8 "$work/grey.pgm"
check "the source pictures were made" $?

# PSNR in dB of two pictures, as compare prints it ("inf" for equal ones).
psnr() { "$compare" -metric PSNR "$1" "$2" null: 2>&1; }
above_30() { awk -v v="$1" 'BEGIN { exit !(v == "inf" || v + 0 > 30) }'; }

for kind in "31 colour.ppm" "30 grey.pgm"; do
  set -- $kind
  type=$1 src=$2
  for tiling in "" "--tile 64"; do
    name="type $type${tiling:+ tiled}"
    out="$work/t$type${tiling:+-tiled}.calv"
    back="$work/t$type${tiling:+-tiled}-back.${src##*.}"
    "$rqxcat" -t "$type" $tiling "$work/$src" "$out"
    check "rqxcat writes $name" $?
    "$rqxcat" --info "$out" | grep -qx "data type: $type"
    check "$name is stored as data type $type" $?
    "$rqxcat" "$out" "$back"
    check "rqxcat reads $name back" $?
    value=$(psnr "$work/$src" "$back")
    echo "$name: $value dB"
    above_30 "$value"
    check "$name reads back above 30 dB PSNR" $?
  done
done

for setting in "msvideo=" "msvideo=nosuchdriver"; do
  printf '[drivers32]\n%s\n' "$setting" >"$ORVANTA_WINDIR/system.ini"
  said=$("$rqxcat" "$work/t31.calv" "$work/none.ppm" 2>&1)
  [ $? -ne 0 ] && echo "$said" | grep -q "0x0C2A80B6"
  check "with $setting a type 31 file does not open (0x0C2A80B6)" $?
  said=$("$rqxcat" -t 31 "$work/colour.ppm" "$work/none.calv" 2>&1)
  [ $? -ne 0 ] && echo "$said" | grep -q "0x0C2A80B6"
  check "with $setting no type 31 file is made (0x0C2A80B6)" $?
done
printf '[drivers32]\nmsvideo=orvjpeg\n' >"$ORVANTA_WINDIR/system.ini"
"$rqxcat" "$work/t31.calv" "$work/named.ppm"
check "the software board named in system.ini reads type 31" $?

exit $((failures > 0))
