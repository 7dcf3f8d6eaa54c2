#!/usr/bin/env bash
# PNM files through the library against netpbm and ImageMagick. rqxcat reads and writes
# names ending in .pbm, .pgm or .ppm itself, so the library's PNM module is reached
# through names ending in .pnm. Writing: PPM, PGM and PBM pictures copied by rqxcat -s 14
# read back in pnmtopnm and ImageMagick as the same pixels (bilevel ones too: the
# library's set bits are black, as a PBM's 1 is), and described by pamfile as the kind
# of the source. Reading: each sample file is read through the library as netpbm decodes
# it (pamdepth 255 for greymaps and pixmaps, 16-bit ones too).
# Arguments: rqxcat, the folder of sample PNM files. Missing tools fail the test.
set -u
rqxcat=$1
samples=${2:-}
source "$(dirname "$0")/../../tests/support/checks.sh"

convert=$(command -v convert || echo /usr/bin/convert)
python=/usr/bin/python3
for tool in pnmtopnm pamfile pamdepth pgmramp ppmpat pbmtext "$convert" "$python"; do
  if ! have "$tool"; then
    echo "FAILED: $tool is missing (netpbm, imagemagick and python3 come with scripts/install-deps.sh)"
    exit 1
  fi
done

# Same pixels in two raw PNM files of any kind (P4 set bits are black), as 8-bit RGB.
same_pixels() {
  "$python" - "$1" "$2" <<'PY'
import sys
def load(path):
    data = open(path, 'rb').read()
    kind, fields, pos = data[:2], [], 0
    while len(fields) < (3 if kind == b'P4' else 4):
        while data[pos:pos + 1].isspace(): pos += 1
        if data[pos:pos + 1] == b'#':
            while data[pos:pos + 1] not in (b'\n', b''): pos += 1
            continue
        start = pos
        while pos < len(data) and not data[pos:pos + 1].isspace(): pos += 1
        fields.append(data[start:pos])
    w, h = int(fields[1]), int(fields[2])
    m = int(fields[3]) if kind != b'P4' else 1
    raw = data[pos + 1:]
    if m != 255 and kind != b'P4':
        sys.exit("%s: maxval %d" % (path, m))
    if kind == b'P4':
        stride = (w + 7) // 8
        return w, h, [(0,) * 3 if raw[y * stride + x // 8] >> (7 - x % 8) & 1 else (255,) * 3
                      for y in range(h) for x in range(w)]
    if kind == b'P5':
        return w, h, [(v,) * 3 for v in raw[:w * h]]
    if kind == b'P6':
        return w, h, [tuple(raw[3 * i:3 * i + 3]) for i in range(w * h)]
    sys.exit("%s: not a raw PNM file" % path)
wa, ha, pa = load(sys.argv[1])
wb, hb, pb = load(sys.argv[2])
if (wa, ha) != (wb, hb):
    sys.exit("sizes differ: %dx%d / %dx%d" % (wa, ha, wb, hb))
bad = sum(1 for a, b in zip(pa, pb) if a != b)
sys.exit("%d pixels differ" % bad if bad else 0)
PY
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
  echo "FAILED: the sample folder ${samples:-(none given)} is missing"
  exit 1
fi

for path in "$samples"/*; do
  name=$(basename "$path")
  case "$(kind_of "$path")" in
    PBM*) ext=pbm; ref() { pnmtopnm "$1"; } ;;
    PGM*) ext=pgm; ref() { pamdepth 255 "$1" | pnmtopnm; } ;;
    PPM*) ext=ppm; ref() { pamdepth 255 "$1" | pnmtopnm; } ;;
    *) check "pamfile describes the sample $name" 1; continue ;;
  esac
  # A name the library reads (rqxcat would read a .pbm, .pgm or .ppm itself).
  ln -s "$path" "$work/$name.pnm"
  ref "$path" >"$work/$name.ref" 2>/dev/null &&
    "$rqxcat" "$work/$name.pnm" "$work/$name.$ext" && same_pixels "$work/$name.$ext" "$work/$name.ref"
  check "the library reads $name as netpbm does" $?
done

exit $((failures > 0))
