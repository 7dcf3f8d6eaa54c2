#!/usr/bin/env bash
# Targa files against netpbm's and ImageMagick's readers. Writing: PPM and PGM pictures
# (and a PBM through pbmtopgm) copied by rqxcat -s 3, run-length coded or not, read back
# by tgatoppm and by ImageMagick as the source; a PBM given as it is is refused. Reading:
# every sample of the test data read by rqxcat equals tgatoppm's decode (top row first
# whatever the file's origin bits; 5-bit colours compared at tgatoppm's maxval 31).
# Rendering: scanshade -o tga,compressed and -o tga,uncompressed write the picture of its
# TIFF render. A tool that is missing fails the test with its name; without the samples
# their checks are skipped (exit status 77).
set -u
absolute() { [ -n "$1" ] && echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
rqxcat=$(absolute "$1")
scanshade=$(absolute "${2:-}")
testdata=${3:-}
source "$(dirname "$0")/../../tests/support/checks.sh"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
samples=${testdata:-$source_dir/../shared/testdata}/misc-raster/tga

convert=/usr/bin/convert
python=/usr/bin/python3
missing=0
for tool in tgatoppm tifftopnm; do
  if ! have $tool; then echo "FAILED: $tool (netpbm, libtiff-tools) is missing"; missing=1; fi
done
for tool in "$convert" "$python"; do
  if [ ! -x "$tool" ]; then echo "FAILED: $tool (imagemagick, python3) is missing"; missing=1; fi
done
[ $missing -eq 0 ] || exit 1

# Same picture in two PNM files (grey and colour alike), compared at the second file's
# maxval.
same_picture() {
  "$python" - "$@" <<'EOF'
import sys
def load(path):
    data = open(path, 'rb').read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace(): pos += 1
        if data[pos:pos + 1] == b'#':
            while data[pos:pos + 1] not in (b'\n', b''): pos += 1
            continue
        start = pos
        while not data[pos:pos + 1].isspace(): pos += 1
        fields.append(data[start:pos])
    w, h, m = int(fields[1]), int(fields[2]), int(fields[3])
    px, ch = data[pos + 1:], 3 if fields[0] == b'P6' else 1
    if len(px) != w * h * ch or m > 255: sys.exit("%s: not an 8-bit P5 or P6 file" % path)
    return w, h, m, [[tuple(px[(y * w + x) * ch:(y * w + x + 1) * ch]) * (3 // ch) for x in range(w)]
                     for y in range(h)]
wa, ha, ma, a = load(sys.argv[1])
wb, hb, mb, b = load(sys.argv[2])
if (wa, ha) != (wb, hb): sys.exit("sizes differ: %dx%d / %dx%d" % (wa, ha, wb, hb))
bad = sum(1 for ra, rb in zip(a, b) for pa, pb in zip(ra, rb) if tuple(v * (mb + 1) // (ma + 1) for v in pa) != pb)
sys.exit("%d pixels differ" % bad if bad else 0)
EOF
}

# ---- Writing ----------------------------------------------------------------------------

"$convert" rose: "$work/rose.ppm" && "$convert" rose: -colorspace gray "$work/grey.pgm" &&
  "$convert" rose: -monochrome "$work/bilevel.pbm" && "$convert" "$work/bilevel.pbm" -depth 8 "$work/bilevel.pgm" &&
  "$python" -c "
import sys
w, h = 300, 3
rows = [bytes(min(255, x // 150 * 200 + y) for x in range(w)) for y in range(h)]
open(sys.argv[1], 'wb').write(b'P5\n%d %d\n255\n' % (w, h) + b''.join(rows))
open(sys.argv[2], 'wb').write(b'P6\n1 1\n255\n\x0a\x14\x1e')" "$work/runs.pgm" "$work/one.ppm"
check "sample pictures made" $?

for src in rose.ppm grey.pgm bilevel.pgm runs.pgm one.ppm; do
  for c in compressed uncompressed; do
    out="$work/${src%.*}-$c.tga"
    "$rqxcat" -s 3 -c "$c" "$work/$src" "$out" &&
      tgatoppm "$out" >"$out.netpbm.ppm" 2>/dev/null && same_picture "$work/$src" "$out.netpbm.ppm" &&
      "$convert" "$out" ppm:"$out.im.ppm" && same_picture "$work/$src" "$out.im.ppm" &&
      "$rqxcat" "$out" "$out.back.${src##*.}" && cmp -s "$work/$src" "$out.back.${src##*.}"
    check "$src written by rqxcat -s 3 -c $c reads back in tgatoppm, ImageMagick and rqxcat unchanged" $?
  done
done
"$python" -c "import sys; d = open(sys.argv[1], 'rb').read(18); sys.exit(d[2] != 10 or d[16] != 24)" \
  "$work/rose-compressed.tga"
check "-c compressed writes RGB as run-length type 10 at 24 bits" $?

said=$("$rqxcat" -s 3 "$work/bilevel.pbm" "$work/bilevel.tga" 2>&1)
[ $? -ne 0 ] && [[ $said == *0x0C2A8176* ]] && [ ! -s "$work/bilevel.tga" ]
check "a PBM is refused with status 0x0C2A8176 (Targa holds no bilevel images)" $?

# ---- Reading the samples ------------------------------------------------------------------

[ -d "$samples" ] || skip_samples "the Targa samples $samples are missing; none was read"
for file in $([ -d "$samples" ] && echo "$samples"/*.tga); do
  name=$(basename "$file" .tga)
  # .pgm for grey image types (3, 11).
  ext=$("$python" -c "
import sys; h = open(sys.argv[1], 'rb').read(18)
print('pgm' if h[2] in (3, 11) else 'ppm')" "$file")
  tgatoppm "$file" >"$work/$name.netpbm.ppm" 2>/dev/null
  # tgatoppm reads 5-bit colours at maxval 31, and takes 16-bit grey with alpha for 5-5-5
  # colour: that picture is compared with tgatoppm's decode of the same picture without
  # alpha.
  reference="$work/$name.netpbm.ppm"
  if [ "$name" = 200x32_la_tl_rle ]; then
    tgatoppm "$samples/200x32_l_bl_rle.tga" >"$work/la.ref.ppm" 2>/dev/null
    reference="$work/la.ref.ppm"
  fi
  "$rqxcat" "$file" "$work/$name.$ext" && same_picture "$work/$name.$ext" "$reference"
  check "rqxcat reads $name.tga as tgatoppm does" $?
done

# ---- Rendering ------------------------------------------------------------------------------

if [ -z "$scanshade" ]; then
  echo "FAILED: no scanshade program given"
  exit 1
fi
render="$work/render"
mkdir -p "$render" && cp "$source_dir/examples/example.dgn" "$render/"
run_scanshade() { (cd "$render" && ORVANTA_WINDIR="$render" "$scanshade" -B example.dgn "$@" >>"$render/said.txt" 2>&1); }
run_scanshade "$render/x.tif" -o tiff,uncompressed && tifftopnm "$render/x.tif" >"$render/tiff.ppm" 2>/dev/null
check "scanshade renders the example as TIFF" $?
for c in compressed uncompressed; do
  out="$render/x-$c.tga"
  run_scanshade "$out" -o "tga,$c" &&
    "$python" -c "import sys; d = open(sys.argv[1], 'rb').read(18); sys.exit(d[2] != {'compressed': 10, 'uncompressed': 2}[sys.argv[2]])" "$out" "$c" &&
    tgatoppm "$out" >"$out.netpbm.ppm" 2>/dev/null && cmp -s "$out.netpbm.ppm" "$render/tiff.ppm" &&
    "$convert" "$out" ppm:"$out.im.ppm" && same_picture "$out.im.ppm" "$render/tiff.ppm"
  check "scanshade -o tga,$c writes its TIFF render's picture as Targa type $([ $c = compressed ] && echo 10 || echo 2)" $?
done

finish
