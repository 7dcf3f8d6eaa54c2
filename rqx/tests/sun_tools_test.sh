#!/usr/bin/env bash
# Sun raster files against netpbm and ImageMagick. Writing: PPM, PGM and PBM pictures (odd
# widths among them) copied by rqxcat -s 15, in the run-length and the standard bilevel
# form, read back in rasttopnm as the same pixels. Reading: files made by pnmtorast
# -standard and -rle from the same pictures, and each sample file, read by rqxcat as the
# source, rasttopnm or ImageMagick give them.
# Arguments: rqxcat, the folder of sample Sun raster files. Missing tools fail the test;
# without the samples their checks are skipped (exit status 77).
set -u
rqxcat=$1
samples=${2:-}
source "$(dirname "$0")/../../tests/support/checks.sh"

convert=/usr/bin/convert
need_tools "netpbm and imagemagick come with scripts/install-deps.sh" rasttopnm pnmtorast ppmtoppm pgmramp pbmtext "$convert"

# Same pixels in two PNM files of any kind, compared as 8-bit PPM.
same_pixels() {
  ppmtoppm <"$1" >"$work/a.cmp.ppm" 2>/dev/null && ppmtoppm <"$2" >"$work/b.cmp.ppm" 2>/dev/null &&
    cmp -s "$work/a.cmp.ppm" "$work/b.cmp.ppm"
}

"$convert" rose: "$work/rose.ppm" && "$convert" rose: -colorspace gray "$work/grey.pgm" &&
  "$convert" rose: -monochrome "$work/mono.pbm" && "$convert" -size 5x3 gradient:red-blue -depth 8 "$work/odd.ppm" &&
  "$convert" -size 9x4 xc:red xc:blue +append -depth 8 "$work/two.ppm" &&
  pgmramp -lr 37 9 >"$work/ramp.pgm" && pbmtext -builtin fixed "Ab" >"$work/text.pbm"
check "the source pictures were made" $?
sources="rose.ppm grey.pgm mono.pbm odd.ppm two.ppm ramp.pgm text.pbm"

# ---- Writing ----------------------------------------------------------------------------------

for src in $sources; do
  out="$work/${src%.*}.ras"
  "$rqxcat" -s 15 "$work/$src" "$out"
  check "rqxcat -s 15 writes $src" $?
  rasttopnm "$out" >"$work/$src.netpbm.pnm" 2>/dev/null && same_pixels "$work/$src" "$work/$src.netpbm.pnm"
  check "$src written as Sun raster reads back in rasttopnm as the same pixels" $?
  "$rqxcat" "$out" "$work/back-$src" && cmp -s "$work/back-$src" "$work/$src"
  check "$src written as Sun raster reads back in rqxcat as the same file" $?
done
for src in mono.pbm text.pbm; do
  "$rqxcat" -s 15 -t 1 "$work/$src" "$work/std-$src.ras" && rasttopnm "$work/std-$src.ras" >"$work/std-$src" 2>/dev/null &&
    same_pixels "$work/$src" "$work/std-$src"
  check "$src written as a standard (not run-length) bilevel Sun raster reads back in rasttopnm" $?
done

# ---- Reading what pnmtorast writes ------------------------------------------------------------

# pnmtorast drops the last byte of a PBM line whose width is not a multiple of 8 (mono.pbm
# is 70 wide), so such files are compared with what rasttopnm reads from them.
for src in $sources; do
  for form in standard rle; do
    ras="$work/$src.$form.ras" ours="$work/$src.$form.${src##*.}"
    pnmtorast "-$form" "$work/$src" >"$ras" 2>/dev/null && rasttopnm "$ras" >"$work/$src.$form.ref" 2>/dev/null &&
      "$rqxcat" "$ras" "$ours" && same_pixels "$work/$src.$form.ref" "$ours"
    check "rqxcat reads pnmtorast -$form of $src as rasttopnm does" $?
    if [ "$src" != mono.pbm ]; then
      same_pixels "$work/$src" "$ours"
      check "rqxcat reads pnmtorast -$form of $src as the source" $?
    fi
  done
done

# ---- Reading the samples ----------------------------------------------------------------------

if [ -z "$samples" ] || [ ! -d "$samples" ]; then
  skip_samples "the sample folder ${samples:-(none given)} is missing; no sample was read"
  finish
fi

# The peer that reads each sample: rasttopnm refuses sunraster.im1, whose length word holds
# the decoded size of its run-length data rather than the coded one.
while read -r name peer ext; do
  if [ "$peer" = netpbm ]; then
    rasttopnm "$samples/$name" >"$work/ref.pnm" 2>/dev/null
  else
    "$convert" "$samples/$name" -depth 8 "ppm:$work/ref.pnm"
  fi && "$rqxcat" "$samples/$name" "$work/sample.$ext" && same_pixels "$work/ref.pnm" "$work/sample.$ext"
  check "rqxcat reads $name as $peer does" $?
  rm -f "$work/sample.$ext"
done <<'LIST'
hopper.ras netpbm ppm
hopper.ras magick ppm
generated/gen_hopper_pal8_rle.ras netpbm ppm
generated/gen_hopper_pal8_rle.ras magick ppm
sunraster.im1 magick pbm
LIST

exit $((failures > 0))
