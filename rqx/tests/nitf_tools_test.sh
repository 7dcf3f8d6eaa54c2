#!/usr/bin/env bash
# NITF 2.0 files against GDAL. Fixtures made by nitfgen from the file layout (8-bit,
# bilevel, 12 significant bits stored in 16; unblocked and in 256-pixel blocks) read in
# GDAL with the checksum of their source picture, and through the library (rqxcat) as the
# same samples. GDAL reads no bilevel image of several blocks, so that fixture is checked
# through the library only. Files the library writes (rqxcat -s 12, unblocked and blocked;
# nitfgen library, whose header texts were handed back through the exchange record) have
# their source's checksum in GDAL, and GDAL prints the header texts that were written; a
# palette picture written by rqxcat reads in GDAL with its colours. The
# NITF 2.0 samples read as gdal_translate decodes them; compressed and three-band samples
# and the 2.1 and NSIF files are refused with their statuses.
# Arguments: rqxcat, nitfgen, the folder of NITF samples (may be missing: those checks skip,
# exit status 77).
set -u
rqxcat=$1
nitfgen=$2
samples=${3:-}
source "$(dirname "$0")/../../tests/support/checks.sh"

need_tools "gdal-bin, netpbm and python3 come with scripts/install-deps.sh" gdalinfo gdal_translate ppmtobmp /usr/bin/python3

checksum() { gdalinfo -checksum "$1" 2>/dev/null | sed -n 's/^ *Checksum=\([0-9]*\)$/\1/p' | head -1; }

# Exit 0 when the samples of a binary PGM (8 or 16 bits) equal those of the second file:
# a PBM (set bits are 1), a PGM, or headerless little-endian 16-bit samples.
same_samples() {
  /usr/bin/python3 - "$1" "$2" <<'EOF'
import struct, sys
def pnm(path):
    d = open(path, 'rb').read(); fields = []; p = 0
    need = 3 if d[:2] == b'P4' else 4
    while len(fields) < need:
        while d[p:p + 1].isspace(): p += 1
        s = p
        while p < len(d) and not d[p:p + 1].isspace(): p += 1
        fields.append(d[s:p])
    return int(fields[1]), int(fields[2]), (int(fields[3]) if need == 4 else 1), d[p + 1:]
w, h, m, body = pnm(sys.argv[1])
n = w * h
src = list(struct.unpack('>%dH' % n, body[:2 * n])) if m > 255 else list(body[:n])
out = sys.argv[2]
if out.endswith('.pbm'):
    bits = pnm(out)[3]; stride = (w + 7) // 8
    got = [(bits[y * stride + x // 8] >> (7 - x % 8)) & 1 for y in range(h) for x in range(w)]
elif out.endswith('.pgm'):
    ow, oh, om, ob = pnm(out)
    got = list(struct.unpack('>%dH' % n, ob[:2 * n])) if om > 255 else list(ob[:n])
else:
    got = list(struct.unpack('<%dH' % n, open(out, 'rb').read()[:2 * n]))
sys.exit(0 if got == src else 'pixels differ')
EOF
}

# ---- Fixtures from the file layout ---------------------------------------------------------------

for bits in 8 1 12; do
  for block in 0 256; do
    name="$work/f${bits}_$block"
    "$nitfgen" fixture "$bits" "$block" 300 280 "$name.ntf" "$name.pgm"
    check "nitfgen made the $bits-bit fixture, blocks $block" $?
    if [ "$bits" != 1 ] || [ "$block" = 0 ]; then
      [ -n "$(checksum "$name.ntf")" ] && [ "$(checksum "$name.ntf")" = "$(checksum "$name.pgm")" ]
      check "GDAL reads the $bits-bit fixture (blocks $block) with its source's checksum" $?
    fi
    case $bits in
      8) out="$name.out.pgm"; "$rqxcat" "$name.ntf" "$out" ;;
      1) out="$name.out.pbm"; "$rqxcat" "$name.ntf" "$out" ;;
      12) out="$name.out.raw"; "$rqxcat" -s 7 "$name.ntf" "$out" ;;
    esac
    [ $? -eq 0 ] && same_samples "$name.pgm" "$out"
    check "the library reads the $bits-bit fixture (blocks $block) as its source" $?
  done
done

# ---- Files the library writes ---------------------------------------------------------------------

source_pgm="$work/f8_0.pgm"
for tile in 0 256 100 512; do
  out="$work/written_$tile.ntf"
  if [ "$tile" = 0 ]; then "$rqxcat" -s 12 "$source_pgm" "$out"; else "$rqxcat" -s 12 --tile "$tile" "$source_pgm" "$out"; fi
  [ $? -eq 0 ] && [ "$(checksum "$out")" = "$(checksum "$source_pgm")" ]
  check "rqxcat -s 12 (blocks $tile) writes a file GDAL reads with its source's checksum" $?
  "$rqxcat" "$out" "$work/back_$tile.pgm" && same_samples "$source_pgm" "$work/back_$tile.pgm"
  check "the library reads back what it wrote (blocks $tile)" $?
  size=$(stat -c %s "$out")
  gdalinfo "$out" 2>/dev/null | grep -q "NITF_FHDR=NITF02.00" && head -c 354 "$out" | tail -c 12 | grep -qx "0*$size"
  check "the written file is NITF 2.0 and its MessageLength is its size (blocks $tile)" $?
done

for block in 0 256; do
  out="$work/exchange_$block.ntf"
  "$nitfgen" library "$block" 300 280 "$out" "$work/exchange_$block.pgm"
  check "nitfgen writes through the library with its header handed back (blocks $block)" $?
  [ "$(checksum "$out")" = "$(checksum "$work/exchange_$block.pgm")" ]
  check "GDAL reads the written-back file with its source's checksum (blocks $block)" $?
  info=$(gdalinfo "$out" 2>/dev/null)
  ok=0
  for field in "NITF_FTITLE=GENERATED TITLE" "NITF_ONAME=ORIGINATOR NAME" "NITF_ITITLE=IMAGE TITLE" \
               "NITF_IID1=IMAGE01" "NITF_IMAGE_COMMENTS=FIRST COMMENT" "NITF_IC=NC" "NITF_ABPP=08"; do
    grep -q "^  $field" <<<"$info" || { echo "  missing: $field"; ok=1; }
  done
  check "GDAL prints the header texts written back through the exchange record (blocks $block)" $ok
done

# A palette picture keeps its colours: its table goes into the band's look-up tables.
/usr/bin/python3 - "$work/colours.ppm" <<'EOF'
import sys
w, h = 45, 23
colours = [(255, 0, 0), (0, 128, 0), (20, 40, 250), (250, 250, 0), (0, 0, 0), (255, 255, 255), (120, 60, 30)]
body = b"".join(bytes(colours[(x // 5 + y // 4) % len(colours)]) for y in range(h) for x in range(w))
open(sys.argv[1], "wb").write(b"P6\n%d %d\n255\n" % (w, h) + body)
EOF
ppmtobmp -bpp 8 "$work/colours.ppm" >"$work/colours.bmp" 2>/dev/null &&
  "$rqxcat" -s 12 "$work/colours.bmp" "$work/colours.ntf" &&
  gdal_translate -q -of PNM -expand rgb "$work/colours.ntf" "$work/colours.gdal.ppm" >/dev/null &&
  cmp -s "$work/colours.gdal.ppm" "$work/colours.ppm"
check "a palette picture written as NITF reads in GDAL with its colours" $?

# ---- Samples --------------------------------------------------------------------------------------

if [ -z "$samples" ] || [ ! -d "$samples/nitf20" ]; then
  skip_samples "the NITF samples ${samples:-(no folder given)}/nitf20 are missing; no sample was read"
else
  for s in U_1122A U_2001A; do
    gdal_translate -q -of PNM "$samples/nitf20/$s.NTF" "$work/$s.ref.pgm" 2>/dev/null &&
      "$rqxcat" "$samples/nitf20/$s.NTF" "$work/$s.pgm" && same_samples "$work/$s.ref.pgm" "$work/$s.pgm"
    check "$s (first image) reads as gdal_translate decodes it" $?
  done
  for s in U_4002A U_4007A; do
    gdal_translate -q -of PNM "$samples/nitf20/$s.NTF" "$work/$s.ref.pgm" 2>/dev/null &&
      "$rqxcat" -s 7 "$samples/nitf20/$s.NTF" "$work/$s.raw" && same_samples "$work/$s.ref.pgm" "$work/$s.raw"
    check "$s (13 bits in 16) reads as gdal_translate decodes it" $?
  done
  for s in nitf20/U_1036A.NTF nitf20/U_1050A.NTF nitf20/U_4004B.NTF nitf20/U_1125C.NTF nitf20/U_4017A.NTF \
           nitf20/RPFTOC01.ON2 nitf20/testtest.on9 nitf20/U_3058B.NTF nitf20/U_3002A.NTF nitf20/U_3010A.NTF; do
    out="$work/refused.pgm"
    case $s in *U_1036A*|*U_1050A*|*U_4004B*) out="$work/refused.pbm" ;; esac
    "$rqxcat" "$samples/$s" "$out" 2>"$work/err"
    [ $? -ne 0 ] && grep -q "status 0x0C2A8156" "$work/err"
    check "$s is refused with 0x0C2A8156" $?
  done
  for pair in "nitf21-for-contrast/i_3034c.ntf 0x0C2A807E" "nitf21-for-contrast/rgb.ntf 0x0C2A807E" \
              "nitf21-for-contrast/ns3034d.nsf 0x0C2A8036"; do
    set -- $pair
    "$rqxcat" --info "$samples/$1" >/dev/null 2>"$work/err"
    [ $? -ne 0 ] && grep -q "status $2" "$work/err"
    check "$1 is refused with $2" $?
  done
fi

finish
