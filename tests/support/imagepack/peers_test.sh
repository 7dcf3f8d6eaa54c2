#!/bin/bash
# imagepack's files read by ImageMagick and libtiff: a 16-colour GIF has at most 16
# colours, 24-bit BMP, Targa and PCX copies at gamma 1 equal the source, an 8-bit TIFF
# has a palette, 8-bit Targa and PCX read back, and Floyd-Steinberg keeps the source's
# means and beats closest fit after a 4 x 4 box filter (ImageMagick's figures beside).
imagepack=$1
. "$(dirname "$0")/../checks.sh"
need_tools "imagemagick, libtiff-tools" identify compare tiffinfo
convert=/usr/bin/convert
py=/usr/bin/python3

# A smooth 256 x 192 image: ramps and a slow wave.
$py - "$work/src.ppm" <<'PY'
import sys, math
w, h = 256, 192
out = bytearray()
for y in range(h):
    for x in range(w):
        r = x
        g = int(255 * y / (h - 1))
        b = int(127.5 + 127.5 * math.sin(x / 40.0) * math.cos(y / 30.0))
        out += bytes((r, g, b))
open(sys.argv[1], "wb").write(b"P6\n%d %d\n255\n" % (w, h) + bytes(out))
PY

run() { "$imagepack" "$work/src.ppm" "$@"; }

run "$work/o16.gif" -s 2 -colours 16 -gamma 1
colours=$(identify -format %k "$work/o16.gif" 2>/dev/null)
[ -n "$colours" ] && [ "$colours" -le 16 ]
check "a GIF of 16 colours has at most 16 ($colours)" $?

for case in "bmp 4" "tga 3" "pcx 5" "tif 1"; do
  set -- $case
  ext=$1 std=$2
  shift 2
  out="$work/copy.$ext"
  run "$out" -s "$std" -gamma 1 "$@"
  ae=$(compare -metric AE "$work/src.ppm" "$out" null: 2>&1)
  [ "$ae" = 0 ]
  check "24-bit $ext at gamma 1 equals the source (AE $ae)" $?
done

run "$work/p.tif" -s 1 -8 -gamma 1
tiffinfo "$work/p.tif" 2>/dev/null | grep -q "Photometric Interpretation: palette color"
check "an 8-bit TIFF has a palette" $?
tiffinfo "$work/p.tif" 2>/dev/null | grep -q "Compression Scheme: LZW"
check "a compressed TIFF is LZW coded" $?
run "$work/pu.tif" -s 1 -8 -u -gamma 1
tiffinfo "$work/pu.tif" 2>/dev/null | grep -q "Compression Scheme: None"
check "an uncompressed TIFF is not coded" $?

for case in "tga 3" "pcx 5"; do
  set -- $case
  run "$work/p8.$1" -s "$2" -8 -gamma 1
  n=$(identify -format %k "$work/p8.$1" 2>/dev/null)
  [ -n "$n" ] && [ "$n" -le 256 ] && [ "$n" -ge 200 ]
  check "an 8-bit $1 reads back in ImageMagick ($n colours)" $?
  $convert "$work/p8.$1" "$work/p8_$1.ppm" 2>/dev/null && $convert "$work/p.tif" "$work/p8_tif.ppm" 2>/dev/null
  ae=$(compare -metric AE "$work/p8_$1.ppm" "$work/p8_tif.ppm" null: 2>&1)
  [ "$ae" = 0 ]
  check "the 8-bit $1 holds the 8-bit TIFF's pixels (AE $ae)" $?
done

"$imagepack" "$work/src.ppm" "$work/bad.gif" -s 2 -colours 1 2>"$work/err"
status=$?
[ $status -ne 0 ] && grep -q "Invalid parameter flag" "$work/err" && [ ! -e "$work/bad.gif" ]
check "a colour count of 1 is refused and nothing is written" $?

run "$work/fs.gif" -s 2 -gamma 1
run "$work/cf.gif" -s 2 -gamma 1 -closest
$convert "$work/src.ppm" -dither FloydSteinberg -colors 256 "$work/im.gif"
for f in fs cf im; do $convert "$work/$f.gif" "$work/$f.ppm"; done
$py - "$work" <<'PY'
import sys
import numpy as np
d = sys.argv[1]
def load(name):
    data = open(f"{d}/{name}.ppm", "rb").read()
    parts = data.split(maxsplit=4)
    w, h = int(parts[1]), int(parts[2])
    return np.frombuffer(parts[4][: w * h * 3], np.uint8).reshape(h, w, 3).astype(float)
def box(a):
    h, w = a.shape[0] // 4 * 4, a.shape[1] // 4 * 4
    return a[:h, :w].reshape(h // 4, 4, w // 4, 4, 3).mean(axis=(1, 3))
src = load("src")
fig = {}
for n in ("fs", "cf", "im"):
    a = load(n)
    fig[n] = (np.abs(a.mean(axis=(0, 1)) - src.mean(axis=(0, 1))).max(),
              np.sqrt(((box(a) - box(src)) ** 2).mean()))
for n, label in (("fs", "ours, Floyd-Steinberg"), ("cf", "ours, closest fit"), ("im", "ImageMagick, Floyd-Steinberg")):
    print(f"{label}: largest mean difference {fig[n][0]:.3f}, 4x4 box RMS error {fig[n][1]:.3f}")
ok = fig["fs"][0] <= 1.0 and fig["fs"][1] < fig["cf"][1]
sys.exit(0 if ok else 1)
PY
check "dithering keeps the means within 1 and beats closest fit after a box filter" $?
finish
