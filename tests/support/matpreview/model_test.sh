#!/usr/bin/env bash
# matpreview against the numpy model of the shading rules (preview_model.py): the default
# material without images, at radii 64, 1 and 127 and with a bright colour that needs the
# scaling, within 1 per channel; and a bad command line.
# Usage: model_test.sh MATPREVIEW
set -uo pipefail
tool=$1
. "$(dirname "$0")/../checks.sh"
model=$(dirname "$0")/preview_model.py
if ! /usr/bin/python3 -c 'import numpy' 2>/dev/null; then
  echo "FAILED: python3-numpy is needed (scripts/install-deps.sh test)"
  exit 1
fi
within_one() {  # two PPMs of one size: every channel within 1
  /usr/bin/python3 - "$1" "$2" <<'PY'
import sys
import numpy as np
def read(p):
    data = open(p, 'rb').read()
    parts = data.split(b'\n', 3)
    w, h = map(int, parts[1].split())
    return np.frombuffer(parts[3], dtype=np.uint8).reshape(h, w, 3).astype(int)
a, b = read(sys.argv[1]), read(sys.argv[2])
d = np.abs(a - b).max() if a.shape == b.shape else 999
print('largest difference', d)
sys.exit(0 if d <= 1 else 1)
PY
}
for radius in 64 1 127; do
  "$tool" --radius "$radius" "$work/ours$radius.ppm"
  check "matpreview runs at radius $radius" $?
  /usr/bin/python3 "$model" "$work/model$radius.ppm" "$radius"
  within_one "$work/ours$radius.ppm" "$work/model$radius.ppm"
  check "default material at radius $radius within 1 of the model" $?
done

# A palette material brighter than full: the components are scaled back together.
cat > "$work/bright.pal" <<'PAL'
QZ_PL--0
material bright
color 1.0 0.9 0.2
specular_color 1.0 1.0 1.0
diffuse 1.0
specular 1.0
ambient 0.5
finish 0.3
reflect 0.0
transmit 0.0
end
PAL
"$tool" --palette "$work/bright.pal" --material bright "$work/bright.ppm"
check "matpreview reads a palette material" $?
/usr/bin/python3 "$model" "$work/bright_model.ppm" 64 color=1.0,0.9,0.2 specular_color=1,1,1 \
  diffuse=1 specular=1 ambient=0.5 finish=0.3 reflect=0
within_one "$work/bright.ppm" "$work/bright_model.ppm"
check "bright material within 1 of the model" $?

"$tool" --palette "$work/bright.pal" --material missing "$work/x.ppm" 2>/dev/null
[ $? -eq 1 ]
check "a missing material is refused with status 1" $?
"$tool" --material bright "$work/x.ppm" 2>/dev/null
[ $? -eq 2 ]
check "a material without its palette is a bad command" $?
finish
