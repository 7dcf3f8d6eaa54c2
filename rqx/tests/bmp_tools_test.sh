#!/usr/bin/env bash
# BMP files against independent readers. Writing: PPM, PGM and PBM pictures copied by
# rqxcat -s 4 (uncompressed and run-length coded) read back in netpbm's bmptopnm and in
# ImageMagick as the source; 24-bit run-length output is refused. Reading: every sample
# BMP of the test data is copied to PPM by rqxcat and equals bmptopnm's and ImageMagick's
# decode (rows top first, whatever the file's row order), or is refused with the library's status where
# the module refuses it. Rendering: scanshade -o bmp,uncompressed writes the picture of
# the TIFF render of the same job; -o bmp,compressed fails and says so.
# Usage: bmp_tools_test.sh RQXCAT SCANSHADE TESTDATA (without the samples their checks are
# skipped: exit status 77)
set -u
rqxcat=$(readlink -f "$1")
scanshade=$(readlink -f "$2")
testdata=${3:-}
source "$(dirname "$0")/../../tests/support/checks.sh"
example="$(cd "$(dirname "$0")/../../examples" && pwd)/example.dgn"

convert=/usr/bin/convert
python=/usr/bin/python3
missing=0
for tool in bmptopnm pgmramp tifftopnm; do
  if ! have $tool; then echo "FAILED: $tool (netpbm, libtiff-tools) is missing; scripts/install-deps.sh installs it"; missing=1; fi
done
for tool in "$convert" "$python"; do
  if [ ! -x "$tool" ]; then echo "FAILED: $tool (ImageMagick, python3) is missing"; missing=1; fi
done
[ $missing -eq 0 ] || exit 1

# Same picture in two PNM files of any kind (P1 to P6), compared as RGB at 8 bits.
same_picture() {
  "$python" - "$@" <<'EOF'
import sys
def load(path):
    data = open(path, 'rb').read()
    kind = data[:2]
    fields, pos = [], 2
    need = 2 if kind in (b'P1', b'P4') else 3
    while len(fields) < need:
        while data[pos:pos + 1].isspace(): pos += 1
        if data[pos:pos + 1] == b'#':
            while data[pos:pos + 1] not in (b'\n', b''): pos += 1
            continue
        start = pos
        while data[pos:pos + 1] and not data[pos:pos + 1].isspace(): pos += 1
        fields.append(int(data[start:pos]))
    w, h = fields[0], fields[1]
    top = fields[2] if need == 3 else 1
    body = data[pos + 1:]
    rows = []
    if kind == b'P4':
        stride = (w + 7) // 8
        for y in range(h):
            row = body[y * stride:(y + 1) * stride]
            rows.append([(0, 0, 0) if row[x // 8] >> (7 - x % 8) & 1 else (255, 255, 255) for x in range(w)])
    elif kind in (b'P5', b'P6'):
        n = 1 if kind == b'P5' else 3
        for y in range(h):
            row = body[y * w * n:(y + 1) * w * n]
            px = [tuple(v * 255 // top for v in row[x * n:x * n + n]) for x in range(w)]
            rows.append([p * 3 if n == 1 else p for p in px])
    else:
        sys.exit("%s: plain PNM not expected" % path)
    return w, h, rows
wa, ha, a = load(sys.argv[1])
wb, hb, b = load(sys.argv[2])
if (wa, ha) != (wb, hb): sys.exit("sizes differ: %dx%d / %dx%d" % (wa, ha, wb, hb))
bad = sum(1 for ra, rb in zip(a, b) for pa, pb in zip(ra, rb) if pa != pb)
sys.exit("%d pixels differ" % bad if bad else 0)
EOF
}

# ---- Writing ---------------------------------------------------------------------------------

"$convert" rose: "$work/rose.ppm" && "$convert" rose: -colorspace gray "$work/grey.pgm" &&
  "$convert" rose: -monochrome "$work/bilevel.pbm" && pgmramp -diagonal 13 7 >"$work/ramp.pgm" &&
  "$convert" -size 1x1 xc:'#102030' -depth 8 "$work/dot.ppm" && "$convert" -size 17x3 pattern:checkerboard -monochrome "$work/check.pbm"
check "ImageMagick and pgmramp made the sources" $?

for src in rose.ppm grey.pgm bilevel.pbm ramp.pgm dot.ppm check.pbm; do
  for c in uncompressed compressed; do
    out="$work/out-${src%.*}-$c.bmp"
    if [ "$c" = compressed ] && [ "${src##*.}" = ppm ]; then
      msg=$("$rqxcat" -s 4 -c "$c" "$work/$src" "$out" 2>&1)
      rc=$?
      [ $rc -ne 0 ] && [ ! -e "$out" ] && grep -q '0x0C2A8126' <<<"$msg"
      check "$src: 24-bit run-length output is refused (0x0C2A8126) and no file is left" $?
      continue
    fi
    "$rqxcat" -s 4 -c "$c" "$work/$src" "$out" &&
      bmptopnm "$out" >"$out.netpbm.pnm" 2>/dev/null && same_picture "$out.netpbm.pnm" "$work/$src"
    check "$src written by rqxcat -s 4 -c $c reads back in bmptopnm as the source" $?
    "$convert" "$out" ppm:"$out.im.ppm" && same_picture "$out.im.ppm" "$work/$src"
    check "$src written by rqxcat -s 4 -c $c reads back in ImageMagick as the source" $?
  done
done

# ---- Reading the sample files --------------------------------------------------------------

samples="$testdata/misc-raster/bmp"
if [ -z "$testdata" ] || [ ! -d "$samples" ]; then
  skip_samples "the BMP samples $samples are missing; none was read"
else
  # Refused where the module refuses: later or other header sizes, 16- and 32-bit pixels
  # at open; the delta escape and a row coded past its width at the row.
  declare -A refused=(
    [pal8os2v2-16.bmp]="16-byte OS/2 header" [pal8os2v2.bmp]="64-byte OS/2 header"
    [pal8v5.bmp]="124-byte header" [rgb16-565.bmp]="16-bit pixels" [rgb32.bmp]="32-bit pixels"
    [pal4rletrns.bmp]="delta escape" [pal8rletrns.bmp]="delta escape"
    [badrle.bmp]="a run past the row's end")
  for path in "$samples"/*.bmp; do
    name=$(basename "$path")
    ours="$work/sample-$name.ppm"
    if [ -n "${refused[$name]:-}" ]; then
      msg=$("$rqxcat" "$path" "$ours" 2>&1)
      rc=$?
      [ $rc -eq 1 ] && grep -q '0x0C2A8036' <<<"$msg"
      check "$name is refused (${refused[$name]}) with 0x0C2A8036" $?
      continue
    fi
    "$rqxcat" "$path" "$ours" && bmptopnm "$path" >"$ours.netpbm.pnm" 2>/dev/null &&
      same_picture "$ours" "$ours.netpbm.pnm"
    check "rqxcat reads $name as bmptopnm does" $?
    # At 8 bits: ImageMagick writes a 4-bit file's colours at 4 bits otherwise.
    "$convert" "$path" -depth 8 ppm:"$ours.im.ppm" && same_picture "$ours" "$ours.im.ppm"
    check "rqxcat reads $name as ImageMagick does" $?
  done
fi

# ---- Rendering ---------------------------------------------------------------------------

job="$work/job"
mkdir -p "$job/out" && cp "$example" "$job/"
check "the example drawing is copied for the renders" $?
( cd "$job" && "$scanshade" -B example.dgn "$job/out/x.bmp" -o bmp,uncompressed >"$job/bmp.log" 2>&1 &&
  "$scanshade" -B example.dgn "$job/out/x.tif" -o tiff,uncompressed >"$job/tif.log" 2>&1 )
check "scanshade renders the example as BMP and as TIFF" $?
tifftopnm "$job/out/x.tif" >"$job/tif.ppm" 2>/dev/null && bmptopnm "$job/out/x.bmp" >"$job/bmp.ppm" 2>/dev/null &&
  same_picture "$job/bmp.ppm" "$job/tif.ppm"
check "scanshade -o bmp,uncompressed reads in bmptopnm as the TIFF render" $?
"$convert" "$job/out/x.bmp" ppm:"$job/bmp-im.ppm" && same_picture "$job/bmp-im.ppm" "$job/tif.ppm"
check "scanshade -o bmp,uncompressed reads in ImageMagick as the TIFF render" $?
( cd "$job" && "$scanshade" -B example.dgn "$job/out/y.bmp" -o bmp,compressed >"$job/rle.log" 2>&1 )
rc=$?
[ $rc -ne 0 ] && [ ! -e "$job/out/y.bmp" ] && grep -q "Failed to write $job/out/y.bmp" "$job/rle.log"
check "scanshade -o bmp,compressed fails, says so and leaves no file" $?

finish
