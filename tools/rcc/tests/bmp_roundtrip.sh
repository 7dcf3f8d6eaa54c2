#!/bin/sh
# bmp_roundtrip.sh RCC: BMP files written by ImageMagick (a 124-byte header at 24 bits, a
# 40-byte one with a colour table at 4 bits) compiled by rcc, extracted, given a file
# header again and compared with the originals pixel by pixel (compare -metric AE: 0).
# Skipped (77) without /usr/bin/convert, /usr/bin/compare or /usr/bin/python3.
set -e
rcc=$1
for tool in /usr/bin/convert /usr/bin/compare /usr/bin/python3; do
  if [ ! -x $tool ]; then
    echo "$tool is missing: the BMP round trip is skipped"
    exit 77
  fi
done
dir=$(mktemp -d "${TMPDIR:-/tmp}/bmp_roundtrip.XXXXXX")
trap 'rm -rf "$dir"' EXIT
/usr/bin/convert -size 13x7 gradient:'#ff2000'-'#0030c0' -type TrueColor "bmp:$dir/rgb.bmp"
/usr/bin/convert -size 9x5 plasma:fractal -seed 7 -colors 12 -type Palette "bmp3:$dir/pal.bmp"
printf 'BITMAP RGB "rgb.bmp"\nBITMAP PAL "pal.bmp"\n' >"$dir/t.rc"
for name in rgb pal; do
  "$rcc" --extract bitmap "$name" "$dir/t.rc" "$dir/$name.dib"
  /usr/bin/python3 - "$dir/$name.dib" "$dir/${name}_back.bmp" <<'PY'
import struct, sys
dib = open(sys.argv[1], "rb").read()
colours = struct.unpack_from("<I", dib, 32)[0]
bits = struct.unpack_from("<H", dib, 14)[0]
if bits <= 8 and colours == 0:
    colours = 1 << bits
offset = 14 + 40 + 4 * colours
open(sys.argv[2], "wb").write(b"BM" + struct.pack("<IHHI", 14 + len(dib), 0, 0, offset) + dib)
PY
  ae=$(/usr/bin/compare -metric AE "$dir/$name.bmp" "$dir/${name}_back.bmp" null: 2>&1 || true)
  if [ "$ae" != 0 ]; then
    echo "$name: compare -metric AE gives $ae"
    exit 1
  fi
done
echo "both bitmaps read back: AE 0"
