#!/usr/bin/env bash
# TIFF files against independent tools. Reading: images made by ImageMagick and rewritten
# by tiffcp (no compression, LZW with differencing, PackBits, planar, tiled) and by
# gdal_translate (big-endian, 4-bit, tiled LZW) are copied to PNM by rqxcat and compared
# with tifftopnm pixel for pixel. Writing: rqxcat -s 1 copies, in strips or in tiles, pass
# tiffinfo -D and keep gdalinfo's checksum or tifftopnm's pixels. Fax codings: libtiff's
# Group 3 and Group 4 files read as the picture they were made from, and data types 23
# and 24 written by rqxcat (compressions 2 and 4) pass tiffinfo -D and, uncompressed by
# tiffcp, are that picture in tifftopnm. Tools missing on PATH skip their checks with a
# message.
set -u
rqxcat=$1
source "$(dirname "$0")/../../tests/support/checks.sh"

convert=/usr/bin/convert
python=/usr/bin/python3
for tool in tiffcp tifftopnm; do
  if ! have $tool; then echo "skipped: $tool (libtiff-tools, netpbm) is missing"; exit 0; fi
done
if [ ! -x "$convert" ] || [ ! -x "$python" ]; then
  echo "skipped: $convert (ImageMagick) or $python is missing"
  exit 0
fi

# Same pixels in two PNM files; a PGM of fewer bits is compared at its own scale.
same_pixels() {
  "$python" - "$1" "$2" <<'EOF'
import sys
def load(path):
    data = open(path, 'rb').read()
    fields, pos = [], 0
    # Bitmaps (P4) have no maximum value: their samples are bits, 1 for black.
    while len(fields) < (3 if data[:2] == b'P4' else 4):
        while data[pos:pos + 1].isspace(): pos += 1
        if data[pos:pos + 1] == b'#':
            while data[pos:pos + 1] not in (b'\n', b''): pos += 1
            continue
        start = pos
        while not data[pos:pos + 1].isspace(): pos += 1
        fields.append(data[start:pos])
    if len(fields) == 3: fields.append(b'255')
    return fields[0], int(fields[1]), int(fields[2]), int(fields[3]), data[pos + 1:]
ka, wa, ha, ma, pa = load(sys.argv[1])
kb, wb, hb, mb, pb = load(sys.argv[2])
if (ka, wa, ha) != (kb, wb, hb) or len(pa) != len(pb):
    sys.exit("layouts differ: %s %dx%d / %s %dx%d" % (ka, wa, ha, kb, wb, hb))
bad = sum(1 for x, y in zip(pa, pb) if x * (mb + 1) // (ma + 1) != y)
sys.exit("%d samples differ" % bad if bad else 0)
EOF
}

"$convert" rose: "$work/rose.tif" && "$convert" rose: -colorspace gray "$work/grey.tif" &&
  "$convert" rose: -colors 16 -type Palette "$work/palette.tif" &&
  "$convert" -size 64x48 gradient:red-blue -depth 8 "$work/gradient.tif"
check "ImageMagick made the sample images" $?

variants=()
for src in rose grey gradient; do
  for c in none lzw:2 packbits; do
    tiffcp -c "$c" "$work/$src.tif" "$work/$src-${c%%:*}.tif" && variants+=("$src-${c%%:*}")
  done
  tiffcp -p separate "$work/$src.tif" "$work/$src-separate.tif" && variants+=("$src-separate")
  tiffcp -t -c lzw:2 "$work/$src.tif" "$work/$src-tiled.tif" && variants+=("$src-tiled")
done
tiffcp -c lzw "$work/palette.tif" "$work/palette-lzw.tif" && variants+=(palette palette-lzw)
"$convert" rose: -monochrome "$work/bilevel.pbm" && "$convert" "$work/bilevel.pbm" "$work/bilevel.tif" &&
  tiffcp -c packbits "$work/bilevel.tif" "$work/bilevel-packbits.tif" &&
  tiffcp -c lzw "$work/bilevel.tif" "$work/bilevel-lzw.tif" && variants+=(bilevel bilevel-packbits bilevel-lzw)
if have gdal_translate; then
  gdal_translate -q -co ENDIANNESS=BIG "$work/rose.tif" "$work/rose-big.tif" && variants+=(rose-big)
  gdal_translate -q -scale 0 255 0 15 -co ENDIANNESS=BIG -co NBITS=4 "$work/grey.tif" "$work/grey-4bit.tif" &&
    variants+=(grey-4bit)
  gdal_translate -q -co ENDIANNESS=BIG -co TILED=YES -co BLOCKXSIZE=16 -co BLOCKYSIZE=16 -co COMPRESS=LZW \
    -co PREDICTOR=2 "$work/rose.tif" "$work/rose-big-tiled.tif" && variants+=(rose-big-tiled)
  gdal_translate -q -co INTERLEAVE=BAND -co COMPRESS=PACKBITS "$work/rose.tif" "$work/rose-band-packbits.tif" &&
    variants+=(rose-band-packbits)
else
  echo "skipped: gdal_translate (gdal-bin) is missing; the big-endian and 4-bit variants were not made"
fi

for v in "${variants[@]}"; do
  case $v in grey*) ext=pgm ;; bilevel*) ext=pbm ;; *) ext=ppm ;; esac
  tifftopnm "$work/$v.tif" >"$work/$v.ref.$ext" 2>/dev/null &&
    "$rqxcat" "$work/$v.tif" "$work/$v.$ext" && same_pixels "$work/$v.$ext" "$work/$v.ref.$ext"
  check "rqxcat reads $v.tif as tifftopnm does" $?
done

if have tiffinfo && have gdalinfo; then
  for src in rose grey palette gradient rose-tiled; do
    for c in compressed uncompressed; do
      out="$work/out-$src-$c.tif"
      "$rqxcat" -s 1 -c "$c" "$work/$src.tif" "$out" &&
        ! tiffinfo -D "$out" 2>&1 >/dev/null | grep -qi . &&
        [ "$(gdalinfo -checksum "$work/$src.tif" | grep Checksum)" = "$(gdalinfo -checksum "$out" | grep Checksum)" ]
      check "$src copied by rqxcat -s 1 -c $c passes tiffinfo -D and keeps gdalinfo's checksum" $?
    done
  done
  for c in compressed uncompressed; do
    "$rqxcat" -s 1 -c "$c" "$work/bilevel.pbm" "$work/out-bilevel-$c.tif" &&
      ! tiffinfo -D "$work/out-bilevel-$c.tif" 2>&1 >/dev/null | grep -qi . &&
      tifftopnm "$work/out-bilevel-$c.tif" 2>/dev/null | cmp -s - "$work/bilevel.pbm"
    check "a PBM written by rqxcat -s 1 -c $c reads back in tifftopnm as the same picture" $?
  done
  tiffinfo "$work/out-rose-compressed.tif" | grep -q 'Compression Scheme: LZW'
  check "-c compressed writes RGB as LZW" $?
  # Tiled output: edge tiles on both sides (the rose is 70 x 46).
  "$convert" rose: "$work/rose.ppm" && "$convert" rose: -colorspace gray "$work/grey.pgm"
  for src in rose.ppm grey.pgm bilevel.pbm; do
    for c in compressed uncompressed; do
      out="$work/tiled-$c-${src%.*}.tif"
      "$rqxcat" -s 1 -c "$c" --tile 32 "$work/$src" "$out" &&
        ! tiffinfo -D "$out" 2>&1 >/dev/null | grep -qi . &&
        tiffinfo "$out" | grep -q 'Tile Width: 32 Tile Length: 32' &&
        tifftopnm "$out" 2>/dev/null | cmp -s - "$work/$src"
      check "$src written in tiles by rqxcat -c $c passes tiffinfo -D and reads back in tifftopnm unchanged" $?
    done
  done
  for src in palette rose-tiled; do
    out="$work/tiled-$src.tif"
    "$rqxcat" -s 1 --tile 16 "$work/$src.tif" "$out" &&
      ! tiffinfo -D "$out" 2>&1 >/dev/null | grep -qi . &&
      [ "$(gdalinfo -checksum "$work/$src.tif" | grep Checksum)" = "$(gdalinfo -checksum "$out" | grep Checksum)" ]
    check "$src copied into tiles by rqxcat passes tiffinfo -D and keeps gdalinfo's checksum" $?
  done
  # Grey and palette samples of 2 to 7 bits keep their depth and pixels (-t 10: PackBits).
  # tifftopnm misplaces the samples of rows that do not end on a byte, so 3, 5 and 7 bits
  # are compared by gdalinfo's checksum.
  if have gdal_translate; then
    for n in 2 3 4 5 7; do
      gdal_translate -q -scale 0 255 0 $(((1 << n) - 1)) -co NBITS=$n "$work/grey.tif" "$work/grey-$n.tif"
    done
    "$convert" rose: -colors 4 -type Palette -depth 2 "$work/palette-2.tif"
    for src in grey-2 grey-3 grey-4 grey-5 grey-7 palette-2 palette; do
      bits=$(tiffinfo "$work/$src.tif" | sed -n 's/.*Bits\/Sample: //p')
      for opt in "-c uncompressed" "-c compressed" "-t 10" "--tile 16"; do
        out="$work/depth-$src-${opt//[ -]/}.tif"
        "$rqxcat" -s 1 $opt "$work/$src.tif" "$out" &&
          ! tiffinfo -D "$out" 2>&1 >/dev/null | grep -qi . &&
          [ "$(tiffinfo "$out" | sed -n 's/.*Bits\/Sample: //p')" = "$bits" ] &&
          [ "$(gdalinfo -checksum "$work/$src.tif" | grep Checksum)" = "$(gdalinfo -checksum "$out" | grep Checksum)" ] &&
          case $src in grey-3 | grey-5 | grey-7) true ;;
            *) cmp -s <(tifftopnm "$work/$src.tif" 2>/dev/null) <(tifftopnm "$out" 2>/dev/null) ;; esac
        check "$src.tif ($bits bits) copied by rqxcat -s 1 $opt keeps its depth and pixels" $?
      done
    done
  fi
else
  echo "skipped: tiffinfo or gdalinfo is missing; the written files were not checked"
fi

# Fax codings, on a fax-wide page with long runs and dithered ones.
page="$work/page.pbm"
"$convert" rose: -resize 1728x -monochrome "$page" && "$convert" "$page" "$work/page.tif"
check "ImageMagick made the fax page" $?
for c in g3 g3:2d g3:1d:fill g4 "g4 -f lsb2msb" "g3:2d -f lsb2msb -r 9"; do
  out="$work/fax-${c//[ :]/-}.tif"
  tiffcp -c $c "$work/page.tif" "$out" && "$rqxcat" "$out" "$out.pbm" && cmp -s "$out.pbm" "$page" &&
    tifftopnm "$out" 2>/dev/null | cmp -s - "$page"
  check "rqxcat reads tiffcp -c $c output as tifftopnm does, the page unchanged" $?
done
if have tiffinfo; then
  for t in "23:CCITT RLE" "24:CCITT Group 4"; do
    for tile in 0 64; do
      out="$work/out-fax-${t%%:*}-$tile.tif"
      opt=()
      [ "$tile" -ne 0 ] && opt=(--tile "$tile")
      "$rqxcat" -s 1 -t "${t%%:*}" "${opt[@]}" "$page" "$out" &&
        ! tiffinfo -D "$out" 2>&1 >/dev/null | grep -qi . &&
        tiffinfo "$out" | grep -q "Compression Scheme: ${t#*:}" &&
        tiffcp -c none "$out" "$out.plain.tif" && tifftopnm "$out.plain.tif" 2>/dev/null | cmp -s - "$page"
      check "data type ${t%%:*} written by rqxcat (tiles $tile) is ${t#*:}, passes tiffinfo -D and decodes to the page" $?
    done
  done
fi

[ $failures -eq 0 ]
