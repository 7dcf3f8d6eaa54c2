#!/usr/bin/env bash
# ADRG and ASRP map products against GDAL. ADRG: the sample products and products GDAL
# writes (a picture of 3 x 2 tiles, and one whose black tiles GDAL leaves blank) are read
# by rqxcat from the image file as GDAL reads them from the general information file.
# ASRP: the USRP samples (stored, nibble-run and byte-run tiles) read by rqxcat as GDAL's
# SRP reader reads them, as colour indices and expanded through the colour table.
# Arguments: rqxcat, the sample folder. Missing tools fail the test; without the samples
# their checks are skipped (exit status 77).
set -u
rqxcat=$1
testdata=${2:-}
source "$(dirname "$0")/../../tests/support/checks.sh"

python=/usr/bin/python3
need_tools "gdal-bin and python3 come with scripts/install-deps.sh" gdal_translate "$python"

# rqxcat's reading of an image file equals GDAL's reading of a product file.
same_as_gdal() {  # our input, GDAL's input, extension of the output, description, GDAL options...
  local ours=$1 theirs=$2 ext=$3 what=$4
  shift 4
  rm -f "$work/ours.$ext" "$work/gdal.$ext"
  "$rqxcat" "$ours" "$work/ours.$ext" && gdal_translate -q -of PNM "$@" "$theirs" "$work/gdal.$ext" >/dev/null &&
    same_pixels "$work/ours.$ext" "$work/gdal.$ext"
  check "$what" $?
}

# ---- ADRG ---------------------------------------------------------------------------------------

if [ -n "$testdata" ] && [ -d "$testdata/adrg" ]; then
  for set in SMALL_ADRG SMALL_ADRG_ZNA18 SMALL_ADRG_ZNA9; do
    same_as_gdal "$testdata/adrg/$set/ABCDEF01.IMG" "$testdata/adrg/$set/ABCDEF01.GEN" ppm "sample $set read as GDAL reads it"
  done
else
  skip_samples "the ADRG samples ${testdata:-(no folder given)}/adrg are missing; none was read"
fi

"$python" - "$work" <<'PY'
import sys
out = sys.argv[1]
w, h = 300, 200
def picture(blank):
    d = bytearray()
    for y in range(h):
        for x in range(w):
            black = blank and ((x < 128 and y < 128) or x >= 256)
            d += bytes((0, 0, 0)) if black else bytes(((x * 7 + y) % 256, (y * 3) % 256, (x ^ y) % 256))
    return b"P6\n%d %d\n255\n" % (w, h) + d
open(out + "/full.ppm", "wb").write(picture(False))
open(out + "/blank.ppm", "wb").write(picture(True))
PY
check "the source pictures were made" $?
for src in full blank; do
  mkdir -p "$work/$src"
  # Without a georeference GDAL writes a product it cannot open itself.
  gdal_translate -q -of ADRG -a_srs EPSG:4326 -a_ullr 2 49 2.3 48.8 "$work/$src.ppm" "$work/$src/ABCDEF01.GEN" >/dev/null
  check "GDAL writes the $src picture as ADRG" $?
  same_as_gdal "$work/$src/ABCDEF01.IMG" "$work/$src/ABCDEF01.GEN" ppm "GDAL's ADRG product of the $src picture"
done

# ---- ASRP ---------------------------------------------------------------------------------------

if [ -n "$testdata" ] && [ -d "$testdata/asrp" ]; then
  for set in USRP_PCB0 USRP_PCB4 USRP_PCB8; do
    img=$testdata/asrp/$set/FKUSRP01.IMG
    same_as_gdal "$img" "$img" pgm "sample $set: the colour indices GDAL reads"
    same_as_gdal "$img" "$img" ppm "sample $set: the colours GDAL reads" -expand rgb
  done
else
  skip_samples "the ASRP samples ${testdata:-(no folder given)}/asrp are missing; none was read"
fi

finish
