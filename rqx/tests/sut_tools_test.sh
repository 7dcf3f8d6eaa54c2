#!/usr/bin/env bash
# Super-tile catalogues through rqxcat: a grey picture of 1000 x 600 and an RGB one written
# into catalogues of 128-pixel tiles (the last tile row and column partial), read back as
# the same pixels; a catalogue that names a missing sub-file is refused.
# Arguments: rqxcat. Missing tools fail the test.
set -u
rqxcat=$1
source "$(dirname "$0")/../../tests/support/checks.sh"

python=/usr/bin/python3
if ! have "$python"; then
  echo "FAILED: $python is missing (python3 comes with scripts/install-deps.sh)"
  exit 1
fi

"$python" - "$work" <<'PY'
import sys
out = sys.argv[1]
w, h = 1000, 600
open(out + "/grey.pgm", "wb").write(b"P5\n%d %d\n255\n" % (w, h) +
                                    bytes((x * 7 + y * 13 + (x * y) // 97) % 256 for y in range(h) for x in range(w)))
w, h = 300, 200
open(out + "/rgb.ppm", "wb").write(b"P6\n%d %d\n255\n" % (w, h) +
                                   bytes(v for y in range(h) for x in range(w) for v in (x % 256, y % 256, (x ^ y) % 256)))
PY
check "the source pictures were made" $?

# A catalogue: its sizes, then sub-files NAME0 ... in the scratch folder.
catalogue() {  # file, prefix, imagex, imagey, tilesx, tilesy, format
  local file=$1 prefix=$2 x=$3 y=$4 tx=$5 ty=$6 format=$7
  local across=$(((x + 127) / 128)) down=$(((y + 127) / 128))
  local n=$((((across + tx - 1) / tx) * ((down + ty - 1) / ty)))
  {
    echo "SUPERT!"
    echo "IMAGEX $x IMAGEY $y TILESIZE 128 TILESX $tx TILESY $ty FORMAT $format"
    echo "FILES"
    for ((k = 0; k < n; ++k)); do echo "$work/$prefix$k.calv $k"; done
  } >"$file"
}

catalogue "$work/grey.sut" g 1000 600 4 2 2
"$rqxcat" "$work/grey.pgm" "$work/grey.sut"
check "rqxcat writes a 1000 x 600 picture through a catalogue" $?
[ -f "$work/g5.calv" ] && head -c 7 "$work/grey.sut" | grep -q "SUPERT!"
check "the catalogue stays as it was and its six sub-files were made" $?
info=$("$rqxcat" --info "$work/grey.sut") && grep -qx "width: 1000" <<<"$info" && grep -qx "height: 600" <<<"$info"
check "rqxcat --info reads the catalogue" $?
"$rqxcat" "$work/grey.sut" "$work/grey-back.pgm" && cmp -s "$work/grey.pgm" "$work/grey-back.pgm"
check "the picture read back through the catalogue is the same file" $?

catalogue "$work/rgb.sut" c 300 200 2 1 28
"$rqxcat" "$work/rgb.ppm" "$work/rgb.sut" && "$rqxcat" "$work/rgb.sut" "$work/rgb-back.ppm" &&
  cmp -s "$work/rgb.ppm" "$work/rgb-back.ppm"
check "an RGB picture round-trips through a catalogue" $?

sed "s|$work/g3.calv|$work/none.calv|" "$work/grey.sut" >"$work/missing.sut"
sed -i "s|$work/g0.calv|$work/none.calv|" "$work/missing.sut"
"$rqxcat" "$work/missing.sut" "$work/missing.pgm" 2>/dev/null
[ $? -ne 0 ]
check "a catalogue naming a missing sub-file is refused" $?

exit $((failures > 0))
