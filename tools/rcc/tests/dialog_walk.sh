#!/bin/sh
# dialog_walk.sh RCC SOURCE_DIR: compiles template 102 of scanshade's and ray's scripts and
# walks each with dialog_walk.py. Skipped (77) without /usr/bin/python3.
set -e
rcc=$1 src=$2
if [ ! -x /usr/bin/python3 ]; then
  echo "/usr/bin/python3 is missing: the template walk is skipped"
  exit 77
fi
out=$(mktemp -d "${TMPDIR:-/tmp}/dialog_walk.XXXXXX")
trap 'rm -rf "$out"' EXIT
"$rcc" --extract dialog 102 "$src/scanshade/scanshade.rc" "$out/scanshade.bin"
/usr/bin/python3 "$src/tools/rcc/tests/dialog_walk.py" "$out/scanshade.bin" "Orvanta Scanshade Renderer"
"$rcc" --extract dialog 102 "$src/ray/ray.rc" "$out/ray.bin"
/usr/bin/python3 "$src/tools/rcc/tests/dialog_walk.py" "$out/ray.bin" "Orvanta Lumenfold Renderer"
