#!/usr/bin/env bash
# The renderers' output types read by ImageMagick: scanshade and ray render the example
# drawing at small and odd sizes in every type, and each file has the size and pixels of
# the TIFF render of the same job. GIF and PCX output are refused: the render fails and
# leaves no file.
# Usage: render_types_tools_test.sh SCANSHADE RAY
set -u
scanshade=$(readlink -f "$1")
ray=$(readlink -f "$2")
source "$(dirname "$0")/../../tests/support/checks.sh"
example="$(cd "$(dirname "$0")/../../examples" && pwd)/example.dgn"
identify=/usr/bin/identify
compare=/usr/bin/compare
for tool in "$identify" "$compare"; do
  [ -x "$tool" ] || { echo "FAILED: $tool (ImageMagick) is missing"; exit 1; }
done
# type key, file extension, ImageMagick's format name
types=("tiff,compressed tif TIFF" "tga,compressed tga TGA" "tga,uncompressed tga TGA"
       "bmp,uncompressed bmp BMP3")
refused=("gif,compressed gif" "gif,uncompressed gif" "pcx,compressed pcx" "pcx,uncompressed pcx")
cp "$example" "$work/"
check "the example drawing is copied for the renders" $?
for program in scanshade ray; do
  for scale in 0.13 0.07; do
    job="$work/$program-$scale"
    mkdir -p "$job"
    ( cd "$work" && "${!program}" -B -S "$scale" example.dgn "$job/ref.tif" -o tiff,uncompressed \
        >"$job/ref.log" 2>&1 )
    check "$program -S $scale renders the example as TIFF" $?
    size=$("$identify" -format '%w %h' "$job/ref.tif" 2>/dev/null)
    for row in "${types[@]}"; do
      read -r key ext format <<<"$row"
      out="$job/${key/,/-}.$ext"
      ( cd "$work" && "${!program}" -B -S "$scale" example.dgn "$out" -o "$key" >"$out.log" 2>&1 )
      check "$program -S $scale -o $key ends well" $?
      [ "$("$identify" -format '%m %w %h' "$out" 2>&1)" = "$format $size" ]
      check "$program -S $scale -o $key: ImageMagick reads a $format of $size" $?
      [ "$("$compare" -metric AE "$job/ref.tif" "$out" null: 2>&1)" = 0 ]
      check "$program -S $scale -o $key: the pixels of the TIFF render" $?
    done
    for row in "${refused[@]}"; do
      read -r key ext <<<"$row"
      out="$job/${key/,/-}.$ext"
      ( cd "$work" && "${!program}" -B -S "$scale" example.dgn "$out" -o "$key" >"$out.log" 2>&1 )
      [ $? -ne 0 ] && [ ! -e "$out" ]
      check "$program -S $scale -o $key is refused and writes nothing" $?
    done
  done
done
finish
