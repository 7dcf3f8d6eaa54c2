#!/usr/bin/env bash
# PNM files through the library against netpbm and ImageMagick. rqxcat reads and writes
# names ending in .pbm, .pgm or .ppm itself, so the library's PNM module is reached
# through names ending in .pnm. Writing: PPM, PGM and PBM pictures copied by rqxcat -s 14
# read back in pnmtopnm and ImageMagick as the same pixels (bilevel ones too: the
# library's set bits are black, as a PBM's 1 is), and described by pamfile as the kind
# of the source. Reading: each sample file is read through the library as netpbm decodes
# it (scaled to maxval 255, 16-bit ones too).
# Arguments: rqxcat, the folder of sample PNM files. Missing tools fail the test;
# without the samples their checks are skipped (exit status 77).
set -u
rqxcat=$1
samples=${2:-}
source "$(dirname "$0")/../../tests/support/checks.sh"

convert=$(command -v convert || echo /usr/bin/convert)
need_tools "netpbm and imagemagick come with scripts/install-deps.sh" pnmtopnm ppmtoppm pamfile pamdepth pgmramp ppmpat pbmtext "$convert"

# Same pixels in two PNM files of any kind, maxval and encoding, as netpbm decodes them
# (a PBM's 1 is black): both as 8-bit RGB.
as_rgb() { ppmtoppm <"$1" | pamdepth 255; }
same_pixels() {
  as_rgb "$1" >"$work/a.rgb" 2>/dev/null && as_rgb "$2" >"$work/b.rgb" 2>/dev/null &&
    [ -s "$work/a.rgb" ] && cmp -s "$work/a.rgb" "$work/b.rgb"
}

# The kind pamfile names for a file: PBM, PGM or PPM, and raw or plain.
kind_of() { pamfile "$1" 2>/dev/null | sed -n 's/.*:[[:space:]]*\(P[BGP]M\) \(raw\|plain\).*/\1 \2/p'; }

# ---- Writing ----------------------------------------------------------------------------------

"$convert" rose: "$work/rose.ppm" && "$convert" rose: -colorspace gray "$work/grey.pgm" &&
  "$convert" rose: -monochrome "$work/mono.pbm" && ppmpat -g2 -color=rgb:ff/00/00,rgb:00/00/ff 33 7 >"$work/pat.ppm" &&
  pgmramp -lr 37 9 >"$work/ramp.pgm" && pbmtext -builtin fixed "Ab" >"$work/text.pbm"
check "the source pictures were made" $?

for src in rose.ppm grey.pgm mono.pbm pat.ppm ramp.pgm text.pbm; do
  out="$work/${src%.*}.pnm"
  "$rqxcat" -s 14 "$work/$src" "$out"
  check "rqxcat -s 14 writes $src" $?
  [ "$(kind_of "$out")" = "$(kind_of "$work/$src")" ]
  check "pamfile finds $src written as PNM of the same kind ($(kind_of "$out"))" $?
  pnmtopnm "$out" >"$work/$src.netpbm" 2>/dev/null && same_pixels "$work/$src" "$work/$src.netpbm"
  check "$src written as PNM reads back in pnmtopnm as the same pixels" $?
  "$convert" "$out" -depth 8 "ppm:$work/$src.magick.ppm" && same_pixels "$work/$src" "$work/$src.magick.ppm"
  check "$src written as PNM reads back in ImageMagick as the same pixels" $?
  "$rqxcat" "$out" "$work/back-$src" && cmp -s "$work/back-$src" "$work/$src"
  check "$src written as PNM reads back through the library as the same file" $?
done

# ---- Reading the samples ----------------------------------------------------------------------

if [ -z "$samples" ] || [ ! -d "$samples" ]; then
  skip_samples "the sample folder ${samples:-(none given)} is missing; no sample was read"
  finish
fi

for path in "$samples"/*; do
  name=$(basename "$path")
  case "$(kind_of "$path")" in
    PBM*) ext=pbm ;;
    PGM*) ext=pgm ;;
    PPM*) ext=ppm ;;
    *) check "pamfile describes the sample $name" 1; continue ;;
  esac
  # A name the library reads (rqxcat would read a .pbm, .pgm or .ppm itself).
  ln -s "$path" "$work/$name.pnm"
  "$rqxcat" "$work/$name.pnm" "$work/$name.$ext" && same_pixels "$path" "$work/$name.$ext"
  check "the library reads $name as netpbm does" $?
done

exit $((failures > 0))
