#!/usr/bin/env bash
# XBM files against netpbm and ImageMagick. Writing: PBM pictures copied by rqxcat -s 13
# read back in xbmtopbm and in ImageMagick's convert as the same pixels (set bits are
# black in both), and in rqxcat as the same file; a hostile output name still gives C
# identifiers that both readers take; grey pictures are refused. Reading: each sample XBM
# file is read by rqxcat as xbmtopbm and ImageMagick read it.
# Arguments: rqxcat, the folder of sample XBM files. Missing tools fail the test;
# without the samples their checks are skipped (exit status 77).
set -u
rqxcat=$1
samples=${2:-}
source "$(dirname "$0")/../../tests/support/checks.sh"

convert=/usr/bin/convert
python=/usr/bin/python3
need_tools "netpbm, imagemagick and python3 come with scripts/install-deps.sh" xbmtopbm pbmtext pbmmake pgmramp "$convert" "$python"


# ---- Writing ----------------------------------------------------------------------------------

"$convert" rose: -monochrome "$work/rose.pbm" && pbmtext -builtin fixed "Ab" >"$work/text.pbm" &&
  pbmmake -gray 13 5 >"$work/odd.pbm" && pbmmake -black 1 1 >"$work/dot.pbm"
check "the source pictures were made" $?

for src in rose.pbm text.pbm odd.pbm dot.pbm; do
  out="$work/${src%.*}.xbm"
  "$rqxcat" -s 13 "$work/$src" "$out"
  check "rqxcat -s 13 writes $src" $?
  xbmtopbm "$out" >"$work/$src.netpbm.pbm" 2>/dev/null && same_pixels "$work/$src" "$work/$src.netpbm.pbm"
  check "$src written as XBM reads back in xbmtopbm as the same pixels" $?
  "$convert" "$out" -depth 8 "ppm:$work/$src.magick.ppm" && same_pixels "$work/$src" "$work/$src.magick.ppm"
  check "$src written as XBM reads back in ImageMagick as the same pixels" $?
  "$rqxcat" "$out" "$work/back-$src" && cmp -s "$work/back-$src" "$work/$src"
  check "$src written as XBM reads back in rqxcat as the same file" $?
done

# The identifiers come from the output name; whatever it holds, they stay C identifiers.
hostile="$work/9 a\";int x;*-\$(id).xbm"
"$rqxcat" -s 13 "$work/text.pbm" "$hostile" &&
  grep -Eq '^#define _9_a__int_x_____id__xbm_width [0-9]+$' "$hostile" &&
  ! grep -Ev '^(#define [A-Za-z_][A-Za-z0-9_]* [0-9]+|static char [A-Za-z_][A-Za-z0-9_]*\[\] = \{|(0x[0-9a-f]{2}(, |\};))+ ?)$' "$hostile"
check "a hostile output name gives C identifiers only" $?
xbmtopbm "$hostile" >"$work/hostile.pbm" 2>/dev/null && same_pixels "$work/text.pbm" "$work/hostile.pbm"
check "the file with the hostile name reads in xbmtopbm as the same pixels" $?

pgmramp -lr 9 3 >"$work/ramp.pgm"
message=$("$rqxcat" -s 13 "$work/ramp.pgm" "$work/ramp.xbm" 2>&1)
[ $? -ne 0 ] && [[ $message == *"status 0x0C2A8076"* ]]
check "a grey picture is refused as XBM with status 0x0C2A8076" $?

# ---- Reading the samples ----------------------------------------------------------------------

if [ -z "$samples" ] || [ ! -d "$samples" ]; then
  skip_samples "the sample folder ${samples:-(none given)} is missing; no sample was read"
  finish
fi

for path in "$samples"/*.xbm; do
  name=$(basename "$path")
  "$rqxcat" "$path" "$work/$name.pbm"
  check "rqxcat reads $name" $?
  xbmtopbm "$path" >"$work/$name.ref.pbm" 2>/dev/null && same_pixels "$work/$name.pbm" "$work/$name.ref.pbm"
  check "rqxcat reads $name as xbmtopbm does" $?
  "$convert" "$path" -depth 8 "ppm:$work/$name.magick.ppm" && same_pixels "$work/$name.pbm" "$work/$name.magick.ppm"
  check "rqxcat reads $name as ImageMagick does" $?
done

exit $((failures > 0))
