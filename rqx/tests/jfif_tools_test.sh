#!/usr/bin/env bash
# JFIF files against libjpeg's own tools and ImageMagick. Reading: JPEG files made by
# cjpeg (grey and colour, baseline and progressive) read through the library (rqxcat to
# PGM or PPM) as the same pixels as djpeg -pnm gives. Writing: PPM and PGM pictures
# copied by rqxcat -s 6 show quality 75 in ImageMagick, decode in djpeg, and lose no more
# than cjpeg -quality 75 loses (PSNR against the source within 0.1 dB of cjpeg's file's).
# JPEG files among the sample files are read as djpeg reads them.
# Arguments: rqxcat, the sample folder. Missing tools fail the test; without the samples
# their checks are skipped (exit status 77).
set -u
rqxcat=$1
samples=${2:-}
source "$(dirname "$0")/../../tests/support/checks.sh"

convert=/usr/bin/convert
python=/usr/bin/python3
need_tools "libjpeg-turbo-progs, imagemagick and python3 come with scripts/install-deps.sh" cjpeg djpeg /usr/bin/identify /usr/bin/compare "$convert" "$python"
# PSNR of a picture against a reference, as ImageMagick measures it.
psnr() { /usr/bin/compare -metric PSNR "$1" "$2" null: 2>&1 | cut -d' ' -f1; }

"$convert" rose: "$work/rose.ppm" && "$convert" rose: -colorspace gray "$work/grey.pgm" &&
  "$convert" -size 203x131 -seed 7 plasma:fractal -depth 8 "$work/plasma.ppm" &&
  "$convert" "$work/plasma.ppm" -colorspace gray "$work/plasma_grey.pgm"
check "the source pictures were made" $?

# ---- Reading files cjpeg made ----------------------------------------------------------------

for src in rose.ppm grey.pgm plasma.ppm plasma_grey.pgm; do
  ext=${src##*.}
  for kind in baseline progressive; do
    jpg="$work/${src%.*}_$kind.jpg"
    option=""
    [ "$kind" = progressive ] && option=-progressive
    # shellcheck disable=SC2086
    cjpeg -quality 75 $option "$work/$src" >"$jpg" && djpeg -pnm "$jpg" >"$jpg.djpeg.$ext"
    check "cjpeg makes and djpeg reads $src $kind" $?
    "$rqxcat" "$jpg" "$jpg.rqx.$ext" && same_pixels "$jpg.djpeg.$ext" "$jpg.rqx.$ext"
    check "the library reads cjpeg's $kind $src as djpeg does" $?
  done
done

# ---- Writing ---------------------------------------------------------------------------------

for src in rose.ppm grey.pgm plasma.ppm plasma_grey.pgm; do
  ours="$work/${src%.*}_ours.jpg"
  "$rqxcat" -s 6 "$work/$src" "$ours"
  check "rqxcat -s 6 writes $src" $?
  [ "$(/usr/bin/identify -format %Q "$ours" 2>/dev/null)" = 75 ]
  check "ImageMagick finds quality 75 in $src written as JFIF" $?
  djpeg -pnm "$ours" >"$ours.pnm" 2>/dev/null && [ -s "$ours.pnm" ]
  check "djpeg decodes $src written as JFIF" $?
  cjpeg -quality 75 "$work/$src" >"$work/${src%.*}_cjpeg.jpg"
  a=$(psnr "$work/$src" "$ours") b=$(psnr "$work/$src" "$work/${src%.*}_cjpeg.jpg")
  "$python" -c "import sys; sys.exit(abs(float('$a') - float('$b')) > 0.1)" 2>/dev/null
  check "$src written as JFIF loses what cjpeg -quality 75 loses (PSNR $a dB, cjpeg's $b dB)" $?
done

# ---- Samples ---------------------------------------------------------------------------------

if [ -n "$samples" ] && [ -d "$samples" ]; then
  found=0
  while IFS= read -r -d '' path; do
    head -c 10 "$path" | tail -c 4 | grep -q JFIF || continue  # what the library takes for JFIF
    found=1
    name=$(basename "$path")
    djpeg -pnm "$path" >"$work/$name.djpeg" 2>/dev/null
    case "$(head -c 2 "$work/$name.djpeg")" in P5) ext=pgm ;; *) ext=ppm ;; esac
    "$rqxcat" "$path" "$work/$name.$ext" && same_pixels "$work/$name.djpeg" "$work/$name.$ext"
    check "the library reads the sample $name as djpeg does" $?
  done < <(find "$samples" -type f \( -iname '*.jpg' -o -iname '*.jpeg' -o -iname '*.jfif' \) -print0)
  [ "$found" = 1 ] || echo "note: no JFIF samples under $samples"
else
  skip_samples "the sample folder ${samples:-(none given)} is missing; no JPEG sample was read"
fi

finish
