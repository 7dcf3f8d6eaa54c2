#!/usr/bin/env bash
# USGS files through rqxcat: grey pictures of at least 500 x 500 (GDAL's DOQ1 reader
# refuses smaller ones) written by the module and read by GDAL with the same pixels and
# size; a colour picture written and read back through the module (GDAL takes the three
# bands as interleaved pixels, the module writes them one after the other); the DEM
# samples refused.
# Arguments: rqxcat, the DEM sample folder. Missing tools fail the test; without the
# samples their checks are skipped (exit status 77).
set -u
rqxcat=$1
dems=$2
source "$(dirname "$0")/../../tests/support/checks.sh"

python=/usr/bin/python3
for tool in "$python" gdal_translate gdalinfo; do
  if ! have "$tool"; then
    echo "FAILED: $tool is missing (scripts/install-deps.sh installs it)"
    exit 1
  fi
done

"$python" - "$work" <<'PY'
import sys
out = sys.argv[1]
for w, h in ((500, 500), (733, 611)):
    grey = bytes((x * 7 + y * 13 + (x * y) // 97) % 256 for y in range(h) for x in range(w))
    open(out + "/grey%d.pgm" % w, "wb").write(b"P5\n%d %d\n255\n" % (w, h) + grey)
w, h = 520, 507
rgb = bytes(v for y in range(h) for x in range(w) for v in (x % 256, y % 256, (x ^ y) % 256))
open(out + "/rgb.ppm", "wb").write(b"P6\n%d %d\n255\n" % (w, h) + rgb)
PY
check "the source pictures were made" $?

for w in 500 733; do
  "$rqxcat" -s 16 "$work/grey$w.pgm" "$work/grey$w.usgs"
  check "rqxcat writes a grey picture $w wide as USGS" $?
  gdalinfo "$work/grey$w.usgs" 2>/dev/null | grep -q "^Driver: DOQ1"
  check "GDAL takes the $w-wide file for its DOQ1 format" $?
  gdal_translate -q -of PNM "$work/grey$w.usgs" "$work/gdal$w.pgm" 2>/dev/null &&
    cmp -s "$work/grey$w.pgm" "$work/gdal$w.pgm"
  check "GDAL reads the same pixels and size from the $w-wide file" $?
  "$rqxcat" "$work/grey$w.usgs" "$work/back$w.pgm" && cmp -s "$work/grey$w.pgm" "$work/back$w.pgm"
  check "the module reads its own $w-wide file back" $?
done

"$rqxcat" -s 16 "$work/rgb.ppm" "$work/rgb.usgs" && "$rqxcat" "$work/rgb.usgs" "$work/rgb-back.ppm" &&
  cmp -s "$work/rgb.ppm" "$work/rgb-back.ppm"
check "a colour picture written as USGS reads back the same through the module" $?
info=$("$rqxcat" --info "$work/rgb.usgs") && grep -qx "data type: 28" <<<"$info" && grep -qx "standard: 16" <<<"$info"
check "rqxcat --info reports three-band USGS" $?

if [ -d "$dems" ]; then
  n=0
  for dem in "$dems"/*; do
    case "$dem" in *.md) continue ;; esac
    n=$((n + 1))
    ! "$rqxcat" --info "$dem" 2>/dev/null | grep -qx "standard: 16"
    check "the DEM sample $(basename "$dem") is not taken for USGS" $?
  done
  [ "$n" -gt 0 ]
  check "the DEM samples were found" $?
else
  skip_samples "the DEM sample folder $dems is missing; no DEM sample was read"
fi

finish
