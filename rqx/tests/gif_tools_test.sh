#!/usr/bin/env bash
# GIF files against netpbm and ImageMagick. Writing: PGM and PBM pictures and palette
# images (the sample GIFs, a palette PCX) copied by rqxcat -s 2 read back in giftopnm and
# in ImageMagick's convert as the same pixels (bilevel ones too: the library's set bits are
# black); three-band pictures are refused. Reading: each sample GIF file is read by rqxcat
# as giftopnm reads it (the first image of animated files).
# Arguments: rqxcat, the folder of sample GIF files. Missing tools fail the test;
# without the samples their checks are skipped (exit status 77).
set -u
rqxcat=$1
samples=${2:-}
source "$(dirname "$0")/../../tests/support/checks.sh"

convert=/usr/bin/convert
python=/usr/bin/python3
need_tools "netpbm, imagemagick and python3 come with scripts/install-deps.sh" giftopnm pamtogif ppmtopcx pnmquant pgmramp pbmtext "$convert" "$python"

# ---- Writing ----------------------------------------------------------------------------------

"$convert" rose: "$work/rose.ppm" && "$convert" rose: -colorspace gray "$work/grey.pgm" &&
  "$convert" rose: -monochrome "$work/mono.pbm" && pgmramp -lr 300 9 >"$work/ramp.pgm" &&
  pbmtext -builtin fixed "Ab" >"$work/text.pbm" && pnmquant 40 "$work/rose.ppm" 2>/dev/null |
  ppmtopcx -8bit >"$work/palette.pcx" 2>/dev/null
check "the source pictures were made" $?

# Netpbm's and ImageMagick's reading of a GIF file equal a reference picture.
peers_read_as() {  # gif, reference, description
  giftopnm "$1" >"$1.netpbm.pnm" 2>/dev/null && same_pixels "$2" "$1.netpbm.pnm"
  check "$3 reads back in giftopnm as the same pixels" $?
  "$convert" "$1[0]" -depth 8 "ppm:$1.magick.ppm" && same_pixels "$2" "$1.magick.ppm"
  check "$3 reads back in ImageMagick as the same pixels" $?
}

for src in grey.pgm mono.pbm ramp.pgm text.pbm; do
  out="$work/${src%.*}.gif"
  "$rqxcat" -s 2 "$work/$src" "$out"
  check "rqxcat -s 2 writes $src" $?
  peers_read_as "$out" "$work/$src" "$src written as GIF"
done

# Palette images: the source's colours as its own reader sees them.
"$rqxcat" "$work/palette.pcx" "$work/palette.ppm" && "$rqxcat" -s 2 "$work/palette.pcx" "$work/palette.gif"
check "rqxcat -s 2 writes a palette PCX" $?
peers_read_as "$work/palette.gif" "$work/palette.ppm" "a palette PCX written as GIF"
if [ -n "$samples" ] && [ -d "$samples" ]; then
  for name in hopper.gif test.colors.gif transparent.gif; do
    giftopnm "$samples/$name" >"$work/$name.ref.pnm" 2>/dev/null && "$rqxcat" -s 2 "$samples/$name" "$work/copy-$name"
    check "rqxcat -s 2 copies $name" $?
    peers_read_as "$work/copy-$name" "$work/$name.ref.pnm" "$name copied as GIF"
  done
fi

message=$("$rqxcat" -s 2 "$work/rose.ppm" "$work/rose.gif" 2>&1)
[ $? -ne 0 ] && [[ $message == *"Can't write 3-bands to gif file"* ]]
check "a three-band picture is refused with the module's message" $?

# ---- Reading the samples ----------------------------------------------------------------------

if [ -z "$samples" ] || [ ! -d "$samples" ]; then
  skip_samples "the sample folder ${samples:-(none given)} is missing; no sample was read"
  finish
fi

for path in "$samples"/*.gif; do
  name=$(basename "$path")
  giftopnm "$path" >"$work/$name.ref.pnm" 2>/dev/null &&
    "$rqxcat" "$path" "$work/$name.ppm" && same_pixels "$work/$name.ppm" "$work/$name.ref.pnm"
  check "rqxcat reads $name as giftopnm does" $?
done
# Two-colour files of netpbm and ImageMagick read as bilevel lines: set bits are the dark
# pixels, whichever index is black.
pamtogif "$work/text.pbm" >"$work/text-netpbm.gif" 2>/dev/null && "$convert" "$work/text.pbm" "$work/text-magick.gif"
check "two-colour GIF files were made" $?
for name in text-netpbm.gif text-magick.gif; do
  "$rqxcat" "$work/$name" "$work/$name.pbm" && cmp -s "$work/$name.pbm" "$work/text.pbm"
  check "rqxcat reads the two-colour $name as the PBM picture it was made from" $?
done

exit $((failures > 0))
