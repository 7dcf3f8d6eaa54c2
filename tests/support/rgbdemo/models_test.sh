#!/usr/bin/env bash
# rgbdemo against models of the display modes written from their tables
# (rgb_models.py): a gradient shown in modes 4, 8, 15 and 24 and as the window layer's
# RGB pixel block at 15 bits must equal the model pixel for pixel. The image is 259 wide
# (rows padded) and 300 high (several bands in modes 8 and 15). Then the planes RGB_init
# is given choose the mode, and a bad image is refused.
# Usage: models_test.sh RGBDEMO
set -uo pipefail
demo=$1
. "$(dirname "$0")/../checks.sh"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER
export ORVANTA_WINDIR="$work/settings"
models=$(dirname "$0")/rgb_models.py
if ! /usr/bin/python3 -c 'import numpy' 2>/dev/null || [ ! -x /usr/bin/compare ]; then
  echo "FAILED: python3-numpy and ImageMagick are needed (scripts/install-deps.sh test)"
  exit 1
fi

# A gradient: red across, green down, blue along the diagonal.
/usr/bin/python3 - "$work/in.ppm" <<'PY'
import sys
w, h = 259, 300
rows = bytearray()
for y in range(h):
    for x in range(w):
        rows += bytes([x % 256, y * 255 // (h - 1), (x + y) % 256])
open(sys.argv[1], 'wb').write(b'P6\n%d %d\n255\n' % (w, h) + rows)
PY

# depth, model, rgbdemo's extra options
while read -r depth model options; do
  timeout 60 "$demo" --depth "$depth" $options "$work/in.ppm" "$work/out.ppm" >/dev/null 2>&1 &&
    /usr/bin/python3 "$models" "$model" "$work/in.ppm" "$work/model.ppm" &&
    [ "$(/usr/bin/compare -metric AE "$work/model.ppm" "$work/out.ppm" null: 2>&1)" = 0 ]
  check "depth $depth: $model ${options:-mode} equals the model" $?
done <<'EOF_CASES'
4 4
8 8
15 15
24 24
15 block15 --pixel-block
EOF_CASES

# depth, planes, the mode printed, exit status
while read -r depth planes mode status; do
  out=$(timeout 20 "$demo" --depth "$depth" --planes "$planes" "$work/in.ppm" "$work/out.ppm" 2>"$work/err.txt")
  [ $? -eq "$status" ] && [ "$out" = "mode $mode" ]
  check "depth $depth, $planes planes: mode $mode, status $status" $?
done <<'EOF_CASES'
8 12 8 0
24 16 15 0
24 24 24 0
15 24 15 0
8 5 4 0
8 3 0 1
EOF_CASES
grep -qx 'RGB_init: too few planes' "$work/err.txt"
check "3 planes: the warning is given" $?

printf 'P6\n2 2\n65535\n' >"$work/bad.ppm"
timeout 20 "$demo" "$work/bad.ppm" "$work/out.ppm" >/dev/null 2>&1
check "an image with another maximum value is refused (status 2)" $([ $? -eq 2 ]; echo $?)
finish
