#!/usr/bin/env bash
# rqxcat copies keep the picture, against netpbm's and ImageMagick's decodes: BMP files
# bottom-up and top-down at 1, 4, 8 and 24 bits, OS/2 and run-length coded; Targa files of
# all four origins, plain and run-length coded, true colour and colour-mapped; TIFF files
# of every Orientation tag, colour and bilevel; 16-bit RGB and grey TIFF files and 16-bit
# PGM files; palette GIF and BMP files written to formats without a colour table, and to
# GIF with a table of fewer than 256 colours. Each copy to PPM, PGM or PBM (or to another
# format, decoded by another reader) must equal the reference decode exactly (compare
# -metric AE 0). With the sample files, bottom-up BMP samples and the
# NITF image with a 129-colour table are copied too; without them those rows are skipped
# (exit status 77).
# Usage: copies_tools_test.sh RQXCAT [TESTDATA]
set -u
rqxcat=$(readlink -f "$1")
testdata=${2:-}
source "$(dirname "$0")/../../checks.sh"

convert=/usr/bin/convert
python=/usr/bin/python3
need_tools "netpbm, imagemagick and gdal-bin come with scripts/install-deps.sh" \
  bmptopnm ppmtobmp pnmquant tgatoppm giftopnm compare gdal_translate "$convert" "$python"
cd "$work" || exit 1

# ---- Fixtures ------------------------------------------------------------------------------

# A picture in a Targa file of origin bits 0x00, 0x10, 0x20 or 0x30 (rows stored for that
# origin), type 2 or 10 (true colour) or 1 or 9 (colour-mapped, 24-bit map entries).
make_tga() {  # origin type out
  "$python" - "$@" <<'EOF'
import struct, sys
origin, kind, out = int(sys.argv[1], 16), int(sys.argv[2]), sys.argv[3]
w, h = 37, 11
colours = [(255, 255, 240), (200, 30, 30), (30, 160, 40), (20, 40, 200), (90, 90, 90)]
mapped = kind in (1, 9)
picture = [[(x // 4 + y * (x % 3)) % len(colours) for x in range(w)] for y in range(h)]
rows = picture if origin & 0x20 else picture[::-1]
if origin & 0x10: rows = [r[::-1] for r in rows]
pixel = lambda i: bytes([i]) if mapped else bytes(reversed(colours[i]))
data = b''
for r in rows:
    if kind in (9, 10):  # run packets for repeats, raw packets otherwise, within the row
        x = 0
        while x < w:
            n = 1
            while x + n < w and r[x + n] == r[x] and n < 128: n += 1
            if n > 1:
                data += bytes([0x80 | (n - 1)]) + pixel(r[x])
            else:
                n = 1
                while x + n < w and n < 128 and (x + n + 1 >= w or r[x + n] != r[x + n + 1]): n += 1
                data += bytes([n - 1]) + b''.join(pixel(p) for p in r[x:x + n])
            x += n
    else:
        data += b''.join(pixel(p) for p in r)
cmap = b''.join(bytes(reversed(c)) for c in colours) if mapped else b''
header = struct.pack('<BBBHHBHHHHBB', 0, 1 if mapped else 0, kind, 0, len(colours) if mapped else 0,
                     24 if mapped else 0, 0, 0, w, h, 8 if mapped else 24, origin)
open(out, 'wb').write(header + cmap + data)
EOF
}

# The same uncompressed Windows BMP stored top-down (negative height, rows reversed).
top_down() {  # in out
  "$python" - "$@" <<'EOF'
import struct, sys
d = bytearray(open(sys.argv[1], 'rb').read())
off = struct.unpack('<I', d[10:14])[0]
w, h, planes, bits = struct.unpack('<iiHH', d[18:30])
row = (w * bits + 31) // 32 * 4
rows = [d[off + y * row:off + (y + 1) * row] for y in range(h)]
d[22:26] = struct.pack('<i', -h)
open(sys.argv[2], 'wb').write(bytes(d[:off]) + b''.join(reversed(rows)))
EOF
}

"$convert" rose: rose.ppm && "$convert" rose: -monochrome rose.pbm && pnmquant 256 rose.ppm >q256.ppm 2>/dev/null &&
  pnmquant 16 rose.ppm >q16.ppm 2>/dev/null && ppmtobmp -windows -bpp 24 rose.ppm >b24.bmp 2>/dev/null &&
  ppmtobmp -windows -bpp 8 q256.ppm >b8.bmp 2>/dev/null && ppmtobmp -windows -bpp 4 q16.ppm >b4.bmp 2>/dev/null &&
  ppmtobmp -windows -bpp 1 rose.pbm >b1.bmp 2>/dev/null && ppmtobmp -os2 -bpp 8 q256.ppm >os2.bmp 2>/dev/null &&
  top_down b24.bmp td24.bmp && top_down b8.bmp td8.bmp && top_down b4.bmp td4.bmp && top_down b1.bmp td1.bmp &&
  "$rqxcat" -s 4 -c compressed b8.bmp rle8.bmp && "$convert" rose: -colors 5 -type palette BMP3:pal5.bmp &&
  "$rqxcat" -s 4 -c compressed pal5.bmp rle4.bmp && "$rqxcat" -s 4 rose.ppm ours.bmp &&
  "$convert" rose: -depth 16 rgb16.tif && "$convert" rose: -depth 16 -compress lzw -interlace plane rgb16p.tif &&
  "$convert" rose: -colorspace gray -depth 16 grey16.tif && "$convert" rose: -colorspace gray -depth 16 grey16.pgm &&
  "$convert" rose: -colors 16 pal.gif && "$convert" rose: -colorspace gray -colors 20 greypal.gif
check "ImageMagick, netpbm and rqxcat made the fixtures" $?
for origin in 00 10 20 30; do
  for kind in 2 10 1 9; do make_tga $origin $kind "o$origin-t$kind.tga" || echo "FAILED: Targa fixture $origin $kind"; done
done

# ---- Cases ---------------------------------------------------------------------------------

# copy_case DESCRIPTION OUT[:DECODER] RQXCAT-ARGUMENTS... -- REFERENCE-COMMAND...: rqxcat
# writes OUT, a .ppm or .pgm, or a file of another format that DECODER (a command writing
# PNM to its standard output) decodes to back.ppm, or without one a second rqxcat run
# copies to back.ppm (back.pgm with the decoder "pgm"); the reference command writes the
# reference decode to its standard output; the two hold the same pixels.
copy_case() {
  local what=$1 out=${2%%:*} decoder= back=back.ppm
  [ "$out" = "$2" ] || decoder=${2#*:}
  [ "$decoder" = pgm ] && { decoder=; back=back.pgm; }
  shift 2
  local args=()
  while [ "$1" != "--" ]; do args+=("$1"); shift; done
  shift
  rm -f "$out" ref.pnm back.ppm back.pgm
  local result=$out
  "$rqxcat" "${args[@]}" "$out" 2>err.txt || { cat err.txt; check "$what" 1; return; }
  case $out in
    *.ppm|*.pgm|*.pbm) ;;
    *) result=$back
       if [ -n "$decoder" ]; then $decoder "$out" >"$result" 2>err.txt; else "$rqxcat" "$out" "$result" 2>err.txt; fi ||
         { cat err.txt; check "$what" 1; return; } ;;
  esac
  "$@" >ref.pnm 2>/dev/null || { echo "reference command failed: $*"; check "$what" 1; return; }
  local ae
  ae=$(compare -metric AE "$result" ref.pnm null: 2>&1)
  [ "$ae" = 0 ] || echo "$what: $ae pixels differ"
  check "$what" $([ "$ae" = 0 ] && echo 0 || echo 1)
}
im() { "$convert" "$@" -depth 16 pam:-; }

# BMP: every depth the module reads, bottom-up and top-down, against bmptopnm.
for f in b24 b8 b4 b1 td24 td8 td4 td1 os2 rle8 rle4; do
  copy_case "BMP $f.bmp copies to PPM as bmptopnm decodes it" out.ppm $f.bmp -- bmptopnm $f.bmp
done
copy_case "rqxcat's own BMP output reads back as its source" out.ppm ours.bmp -- cat rose.ppm
copy_case "a bottom-up BMP copied to BMP keeps the picture" out.bmp:bmptopnm -s 4 b24.bmp -- bmptopnm b24.bmp

# Targa: all four origins, plain and run-length, true colour and colour-mapped, against
# ImageMagick (which turns every origin with -auto-orient) and tgatoppm (left origins).
for origin in 00 10 20 30; do
  for kind in 2 10 1 9; do
    f=o$origin-t$kind.tga
    copy_case "Targa origin 0x$origin type $kind copies to PPM as ImageMagick decodes it" out.ppm $f -- \
      im $f -auto-orient
  done
  case $origin in 00|20)
    copy_case "Targa origin 0x$origin copies to PPM as tgatoppm decodes it" out.ppm o$origin-t10.tga -- \
      tgatoppm o$origin-t10.tga ;;
  esac
done
copy_case "a bottom-left Targa copied to BMP keeps the picture" out.bmp:bmptopnm -s 4 o00-t2.tga -- \
  tgatoppm o00-t2.tga

# TIFF Orientation tags, rows and columns turned and swapped, against ImageMagick's
# -auto-orient; bilevel pixels too.
for o in TopRight BottomRight BottomLeft LeftTop RightTop RightBottom LeftBottom; do
  "$convert" rose: -orient $o orient.tif && "$convert" rose: -monochrome -type bilevel -depth 1 -orient $o orient1.tif
  check "ImageMagick wrote TIFF files of Orientation $o" $?
  copy_case "a TIFF of Orientation $o copies to PPM as ImageMagick turns it" out.ppm orient.tif -- im orient.tif -auto-orient
  copy_case "a bilevel TIFF of Orientation $o copies to PBM as ImageMagick turns it" out.pbm orient1.tif -- \
    im orient1.tif -auto-orient
done

# 16-bit samples: kept whole in PPM, PGM and TIFF, the top byte elsewhere.
copy_case "a 16-bit RGB TIFF copies to a 16-bit PPM" out.ppm rgb16.tif -- im rgb16.tif
copy_case "a 16-bit planar LZW RGB TIFF copies to a 16-bit PPM" out.ppm rgb16p.tif -- im rgb16p.tif
copy_case "a 16-bit RGB TIFF copied to TIFF keeps 16 bits" out.tif:im -s 1 rgb16p.tif -- im rgb16p.tif
copy_case "a 16-bit RGB TIFF copied to tiled LZW TIFF keeps 16 bits" out.tif:im -s 1 -c compressed --tile 32 rgb16.tif -- \
  im rgb16.tif
copy_case "a 16-bit RGB TIFF copied to Targa keeps the top byte" out.tga:tgatoppm -s 3 rgb16.tif -- cat rose.ppm
copy_case "a 16-bit PGM copies to a 16-bit PGM" out.pgm grey16.pgm -- cat grey16.pgm
copy_case "a 16-bit PGM copied to TIFF and back keeps 16 bits" out.tif:im -s 1 grey16.pgm -- cat grey16.pgm
copy_case "a 16-bit grey TIFF copies to a PGM of maxval 65535" out.pgm grey16.tif -- im grey16.tif
head -c 20 out.pgm | grep -aq '^65535$'
check "the 16-bit PGM copy is written with maxval 65535" $?

# Palettes: colours where the output keeps no colour table, the table where it does.
copy_case "a palette GIF copied to Targa keeps its colours" out.tga:tgatoppm -s 3 pal.gif -- giftopnm pal.gif
copy_case "a palette GIF copied to CALV keeps its colours" out.calv -s 0 pal.gif -- giftopnm pal.gif
copy_case "a palette GIF copied to the library's PNM keeps its colours" out.pnm:cat -s 14 pal.gif -- giftopnm pal.gif
copy_case "a grey palette GIF copies to PGM as its grey levels" out.pgm greypal.gif -- giftopnm greypal.gif
copy_case "a 16-colour table copied to GIF keeps colour 0" out.gif:giftopnm -s 2 pal5.bmp -- bmptopnm pal5.bmp
copy_case "a 4-bit BMP copied to Targa keeps its colours" out.tga:tgatoppm -s 3 pal5.bmp -- bmptopnm pal5.bmp

# ---- Samples ---------------------------------------------------------------------------------

bmp_samples=$testdata/misc-raster/bmp
if [ -z "$testdata" ] || [ ! -d "$bmp_samples" ]; then
  skip_samples "the BMP samples $bmp_samples are missing; none was copied"
else
  for f in pal1 pal4 pal8 pal8rle pal8topdown pal8os2 rgb24 hopper_rle8; do
    copy_case "sample $f.bmp copies to PPM as bmptopnm decodes it" out.ppm "$bmp_samples/$f.bmp" -- \
      bmptopnm "$bmp_samples/$f.bmp"
  done
fi
nitf=$testdata/nitf/nitf20/U_2001A.NTF
if [ -z "$testdata" ] || [ ! -f "$nitf" ]; then
  skip_samples "the NITF sample $nitf is missing; it was not copied"
else
  copy_case "the 129-colour NITF sample copied to GIF shows GDAL's colours" out.gif:giftopnm -s 2 "$nitf" -- \
    sh -c "gdal_translate -q -of PNM -expand rgb '$nitf' ref.ppm && cat ref.ppm"
fi

finish
