#!/usr/bin/env bash
# Command-line checks of rqxcat: the library's unrecognised-format message in a debug run,
# a PNM copy that is byte-identical, broken PNM files (8- and 16-bit) and a conversion the
# output's format refuses leaving the old output (also through a link) as it was, and
# with ImageMagick's sample image: copies through the maker's format, TIFF and a
# headerless file that come back byte-identical, a truncated file refused with a status,
# and copies that fail (a full device, an input cut short) leaving no output and no
# temporary file.
set -u
rqxcat=$1
sample=$2
source "$(dirname "$0")/../../checks.sh"

out=$(RQX_DEBUG=1 "$rqxcat" --info /dev/null 2>&1)
rc=$?
echo "$out"
[ $rc -ne 0 ] && grep -q 'Reading of raster file failed when executing line [0-9]* of source code file rqx_open.cpp: /dev/null' <<<"$out"
check "an unrecognised file fails with the library's message, source file and line" $?

"$rqxcat" "$sample" "$work/copy.ppm" && cmp -s "$sample" "$work/copy.ppm"
check "a PPM copied through rqxcat is byte-identical" $?

printf 'P6\n4000000 4000000\n255\nxyz' >"$work/huge.ppm"
echo "keep" >"$work/out.ppm"
"$rqxcat" "$work/huge.ppm" "$work/out.ppm" 2>/dev/null
rc=$?
[ $rc -eq 1 ] && [ "$(cat "$work/out.ppm")" = keep ]
check "a PPM whose size passes its data is refused and the old output stays" $?

# A conversion the output's format refuses before any line is written (CALS takes one
# page): the old output, also one a symbolic link names, stays as it was, and no file is
# made under a new name.
printf 'P4\n8 2\n\377\000' >"$work/two.pbm"
echo "old" >"$work/target.cal" && ln -s target.cal "$work/link.cal" && echo "old" >"$work/plain.cal"
for out in link.cal plain.cal new.cal; do
  "$rqxcat" -s 11 --set 402=2 "$work/two.pbm" "$work/$out" 2>/dev/null
  [ $? -eq 1 ]
  check "a refused conversion to $out fails" $?
done
[ -L "$work/link.cal" ] && [ "$(cat "$work/target.cal")" = old ] && [ "$(cat "$work/plain.cal")" = old ] &&
  [ ! -e "$work/new.cal" ] && [ -z "$(find "$work" -name '.*.cal.tmp*')" ]
check "a refused conversion leaves the old outputs and the link as they were and makes no new file" $?

# Two bytes a sample for a maxval above 255: a file one byte short of that is refused.
printf 'P5\n3 2\n65535\n' >"$work/short16.pgm" && head -c 11 /dev/zero >>"$work/short16.pgm"
"$rqxcat" "$work/short16.pgm" "$work/short16-out.pgm" 2>/dev/null
rc=$?
[ $rc -eq 1 ] && [ ! -e "$work/short16-out.pgm" ]
check "a 16-bit PGM one byte short of its image is refused and nothing is written" $?

convert=/usr/bin/convert
if [ ! -x "$convert" ]; then
  echo "skipped: $convert (ImageMagick) is missing; the copies through the maker's format were not checked"
else
  "$convert" rose: "$work/rose.ppm" && "$convert" rose: -colorspace gray "$work/rose.pgm" &&
    "$convert" rose: -monochrome "$work/rose.pbm"
  check "ImageMagick made the rose samples" $?

  round_trip() {  # input, data type
    local in=$1 type=$2 ext=${1##*.}
    "$rqxcat" -s 0 -t "$type" "$in" "$work/rt$type.calv" && "$rqxcat" "$work/rt$type.calv" "$work/back$type.$ext" &&
      cmp "$in" "$work/back$type.$ext"
  }
  round_trip "$work/rose.ppm" 27
  check "PPM through data type 27 is byte-identical" $?
  round_trip "$work/rose.pgm" 2
  check "PGM through data type 2 is byte-identical" $?
  round_trip "$work/rose.pbm" 1
  check "PBM through data type 1 is byte-identical" $?
  round_trip "$work/rose.pbm" 9
  check "PBM through data type 9 is byte-identical" $?
  round_trip "$work/rose.ppm" 28
  check "PPM through data type 28 is byte-identical" $?

  for c in compressed uncompressed; do
    "$rqxcat" -s 1 -c $c "$work/rose.ppm" "$work/rose-$c.tif" && "$rqxcat" "$work/rose-$c.tif" "$work/tif-$c.ppm" &&
      cmp "$work/rose.ppm" "$work/tif-$c.ppm" && "$rqxcat" --info "$work/rose-$c.tif" | grep -qx 'standard: 1'
    check "PPM through a TIFF file (-s 1 -c $c) is byte-identical" $?
  done
  "$rqxcat" -s 1 "$work/rose.pgm" "$work/rose.tif" && "$rqxcat" "$work/rose.tif" "$work/tif.pgm" && cmp "$work/rose.pgm" "$work/tif.pgm"
  check "PGM through a TIFF file (-s 1) is byte-identical" $?

  info=$("$rqxcat" --info "$work/rt27.calv")
  grep -qx 'data type: 27' <<<"$info" && grep -qx 'overviews: 0' <<<"$info" && grep -qx 'images: 1' <<<"$info"
  check "--info shows the data type, overview and image counts" $?

  "$rqxcat" -s 7 "$work/rose.ppm" "$work/rose.raw" && [ "$(stat -c %s "$work/rose.raw")" -eq $((70 * 46 * 3)) ] &&
    "$rqxcat" --raw 70x46x3 "$work/rose.raw" "$work/raw.ppm" && cmp "$work/rose.ppm" "$work/raw.ppm"
  check "PPM through a headerless file is byte-identical" $?

  size=$(stat -c %s "$work/rt27.calv")
  head -c $((size / 2)) "$work/rt27.calv" >"$work/cut.calv"
  out=$("$rqxcat" "$work/cut.calv" "$work/cut.ppm" 2>&1)
  rc=$?
  echo "$out"
  [ $rc -ne 0 ] && grep -q 'status 0x0C2A8036' <<<"$out" && [ ! -e "$work/cut.ppm" ]
  check "a CALV file cut at half its length fails with a status message" $?

  # A device that fills up: the write failure is reported, nothing crashes, the old
  # output stays and nothing is left beside it.
  "$convert" -size 400x300 gradient:red-blue -depth 8 "$work/big.ppm"
  for c in compressed uncompressed; do
    echo "old" >"$work/full.tif"
    out=$( (trap '' XFSZ; ulimit -f 20; "$rqxcat" -s 1 -c $c "$work/big.ppm" "$work/full.tif") 2>&1)
    rc=$?
    echo "$out"
    [ $rc -eq 1 ] && grep -q 'status 0x0C2A803E' <<<"$out" && [ "$(cat "$work/full.tif")" = old ] &&
      [ -z "$(find "$work" -name '.full.tif.tmp*')" ]
    check "a write past the file size limit (-c $c) fails, keeps the old file and leaves no temporary" $?
  done

  # An input that fails half way: no output is left under the name.
  size=$(stat -c %s "$work/rose-uncompressed.tif")
  head -c $((size / 2)) "$work/rose-uncompressed.tif" >"$work/cut.tif"
  "$rqxcat" "$work/cut.tif" "$work/from-cut.tif" 2>/dev/null
  rc=$?
  [ $rc -eq 1 ] && [ ! -e "$work/from-cut.tif" ] && [ -z "$(find "$work" -name '.from-cut.tif.tmp*')" ]
  check "a copy whose input fails half way leaves no output" $?
fi

[ $failures -eq 0 ]
