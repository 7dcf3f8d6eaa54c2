#!/usr/bin/env bash
# PCX files against netpbm and ImageMagick. Writing: PPM, PGM and PBM pictures copied by
# rqxcat -s 5 read back in pcxtoppm and in ImageMagick's convert as the same pixels
# (bilevel ones too: the library's set bits are black), and in rqxcat as the same file.
# Reading: each sample PCX file is read by rqxcat as pcxtoppm reads it, or refused with
# the status its header earns; the DCX page container is not a PCX file and is refused.
# Arguments: rqxcat, the folder of sample PCX files. Missing tools fail the test;
# without the samples their checks are skipped (exit status 77).
set -u
rqxcat=$1
samples=${2:-}
source "$(dirname "$0")/../../tests/support/checks.sh"

convert=/usr/bin/convert
python=/usr/bin/python3
need_tools "netpbm, imagemagick and python3 come with scripts/install-deps.sh" pcxtoppm pgmramp pbmtext "$convert" "$python"


# ---- Writing ----------------------------------------------------------------------------------

"$convert" rose: "$work/rose.ppm" && "$convert" rose: -colorspace gray "$work/grey.pgm" &&
  "$convert" rose: -monochrome "$work/mono.pbm" && "$convert" -size 5x3 gradient:red-blue -depth 8 "$work/odd.ppm" &&
  pgmramp -lr 37 9 >"$work/ramp.pgm" && pbmtext -builtin fixed "Ab" >"$work/text.pbm"
check "the source pictures were made" $?

for src in rose.ppm grey.pgm mono.pbm odd.ppm ramp.pgm text.pbm; do
  out="$work/${src%.*}.pcx"
  "$rqxcat" -s 5 "$work/$src" "$out"
  check "rqxcat -s 5 writes $src" $?
  pcxtoppm "$out" >"$work/$src.netpbm.ppm" 2>/dev/null && same_pixels "$work/$src" "$work/$src.netpbm.ppm"
  check "$src written as PCX reads back in pcxtoppm as the same pixels" $?
  "$convert" "$out" -depth 8 "ppm:$work/$src.magick.ppm" && same_pixels "$work/$src" "$work/$src.magick.ppm"
  check "$src written as PCX reads back in ImageMagick as the same pixels" $?
  "$rqxcat" "$out" "$work/back-$src" && cmp -s "$work/back-$src" "$work/$src"
  check "$src written as PCX reads back in rqxcat as the same file" $?
done

# ---- Reading the samples ----------------------------------------------------------------------

if [ -z "$samples" ] || [ ! -d "$samples" ]; then
  skip_samples "the sample folder ${samples:-(none given)} is missing; no sample was read"
  finish
fi

# As pcxtoppm reads them (pil184 is bilevel: its set bits are white, as its palette says).
for name in odd_stride.pcx testPCX.pcx pil184.pcx; do
  ext=ppm
  [ "$name" = pil184.pcx ] && ext=pbm
  pcxtoppm "$samples/$name" >"$work/$name.ref.ppm" 2>/dev/null &&
    "$rqxcat" "$samples/$name" "$work/$name.$ext" && same_pixels "$work/$name.$ext" "$work/$name.ref.ppm"
  check "rqxcat reads $name as pcxtoppm does" $?
done

# Refused: a file name, the status rqxcat reports, and why.
while read -r name status why; do
  message=$("$rqxcat" "$samples/$name" "$work/refused.ppm" 2>&1)
  rc=$?
  [ $rc -ne 0 ] && [[ $message == *"status $status"* ]] && [ ! -e "$work/refused.ppm" ]
  check "$name is refused with status $status ($why)" $?
done <<'EOF'
01r_00.pcx 0x0C2A807E 12 bytes per line cannot hold 88 pixels of 8 bits
p_4_planes.pcx 0x0C2A815E planes of 1 bit are not read
hopper.dcx 0x0C2A8036 a DCX page container is not a PCX file
EOF

exit $((failures > 0))
