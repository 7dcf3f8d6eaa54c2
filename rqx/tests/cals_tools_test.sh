#!/usr/bin/env bash
# CALS files against GDAL, ImageMagick and OpenSSL. Type 1 files written by rqxcat -s 11
# with the Type 1 keys (header id 644 'A') and a density read in GDAL and in ImageMagick's
# cals: reader as the same pixels, and GDAL reports the density; files made by
# gdal_translate -of CALS and by ImageMagick read in rqxcat as their sources; Type 2
# documents (Group 4 and uncompressed) parse in openssl asn1parse after the text header and
# read back as their sources; the sample files read in rqxcat as GDAL reads them.
# Arguments: rqxcat, the folder of sample CALS files. Missing tools fail the test;
# without the samples their checks are skipped (exit status 77).
set -u
rqxcat=$1
samples=${2:-}
source "$(dirname "$0")/../../tests/support/checks.sh"

convert=/usr/bin/convert
python=/usr/bin/python3
need_tools "gdal-bin, imagemagick, netpbm, openssl and python3 come with scripts/install-deps.sh" gdal_translate gdalinfo openssl pbmtext pamtopnm pgmtopbm "$convert" "$python"

# A file GDAL reads as a PBM (its values 1 black, 0 white) in netpbm's own P4 layout.
gdal_pbm() {
  gdal_translate -q -of PNM -ot Byte -scale 0 1 255 0 "$1" "$2.pgm" 2>/dev/null && pgmtopbm -threshold "$2.pgm" >"$2"
}

"$convert" rose: -monochrome "$work/rose.pbm" && pbmtext -builtin fixed "Cals 17" >"$work/text.pbm"
check "the source pictures were made" $?

# ---- Type 1 written by rqxcat ---------------------------------------------------------------

for src in rose.pbm text.pbm; do
  out="$work/${src%.*}.cal"
  "$rqxcat" -s 11 --set 644=A --set 8=-300 "$work/$src" "$out"
  check "rqxcat -s 11 writes $src as a Type 1 file" $?
  gdal_pbm "$out" "$work/$src.gdal.pbm" && same_pixels "$work/$src" "$work/$src.gdal.pbm"
  check "$src written as CALS reads in GDAL as the same pixels" $?
  gdalinfo "$out" | grep -q 'XRESOLUTION=300'
  check "GDAL reads the density of $src written as CALS" $?
  "$convert" "cals:$out" "$work/$src.magick.pbm" && same_pixels "$work/$src" "$work/$src.magick.pbm"
  check "$src written as CALS reads in ImageMagick as the same pixels" $?
  "$rqxcat" "$out" "$work/back-$src" && cmp -s "$work/back-$src" "$work/$src"
  check "$src written as CALS reads back in rqxcat as the same file" $?
done

# ---- Files of the peers ---------------------------------------------------------------------

for src in rose.pbm text.pbm; do
  "$convert" "$work/$src" -depth 1 "$work/$src.png" && gdal_translate -q -of CALS "$work/$src.png" "$work/$src.gdal.cal" &&
    "$rqxcat" "$work/$src.gdal.cal" "$work/$src.from-gdal.pbm" && same_pixels "$work/$src" "$work/$src.from-gdal.pbm"
  check "$src written by gdal_translate -of CALS reads in rqxcat as its source" $?
  "$convert" "$work/$src" "cals:$work/$src.magick.cal" &&
    "$rqxcat" "$work/$src.magick.cal" "$work/$src.from-magick.pbm" && same_pixels "$work/$src" "$work/$src.from-magick.pbm"
  check "$src written by ImageMagick reads in rqxcat as its source" $?
done

# ---- Type 2 documents -----------------------------------------------------------------------

for kind in 24 1; do
  out="$work/rose-$kind.cal"
  "$rqxcat" -s 11 -t "$kind" --set 670=2 --set 8=-300 "$work/rose.pbm" "$out"
  check "rqxcat writes a Type 2 document of data type $kind" $?
  parsed=$(dd if="$out" bs=2048 skip=1 2>/dev/null | openssl asn1parse -inform DER -i 2>&1)
  check "openssl asn1parse parses the Type 2 document of data type $kind" $?
  [[ $parsed == *"0:d=0"*"cont [ 0 ]"* ]] && [ "$(grep -c 'd=0 .*cont \[ 2 \]' <<<"$parsed")" -eq 4 ] &&
    [ "$(grep -c 'd=1 .*INTEGER *:0[0234]' <<<"$parsed")" -eq 4 ] && grep -q 'd=0 .*l=inf.*cont \[ 3 \]' <<<"$parsed"
  check "the document of data type $kind holds the profile, four layout objects and the content" $?
  "$rqxcat" "$out" "$work/back-rose-$kind.pbm" && cmp -s "$work/back-rose-$kind.pbm" "$work/rose.pbm"
  check "the Type 2 document of data type $kind reads back as its source" $?
done

# ---- Samples --------------------------------------------------------------------------------

if [ -z "$samples" ] || [ ! -d "$samples" ]; then
  skip_samples "the sample folder ${samples:-(none given)} is missing; no sample was read"
  finish
fi
for path in "$samples"/*.cal; do
  name=$(basename "$path")
  "$rqxcat" "$path" "$work/$name.pbm" && pamtopnm "$work/$name.pbm" >"$work/$name.ours.pbm"
  check "rqxcat reads $name" $?
  gdal_pbm "$path" "$work/$name.gdal.pbm" && cmp -s "$work/$name.ours.pbm" "$work/$name.gdal.pbm"
  check "rqxcat reads $name as GDAL does" $?
done

exit $((failures > 0))
