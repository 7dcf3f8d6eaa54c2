#!/bin/sh
# dialog_walk.sh RCC SOURCE_DIR: compiles template 102 of scanshade's and ray's scripts and
# walks each with dialog_walk.py; extracts their string 59144 into a pipe, which rcc writes
# to and leaves in place; an output that cannot be written fails without leftovers.
# Skipped (77) without /usr/bin/python3.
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
for case in "scanshade:Scan Shade" "ray:Lumenfold"; do
  program=${case%%:*} name=${case#*:}
  mkfifo "$out/pipe"
  timeout 10 cat "$out/pipe" >"$out/name.txt" &
  reader=$!
  "$rcc" --extract string 59144 "$src/$program/$program.rc" "$out/pipe"
  wait "$reader" || { echo "$program: nothing came through the pipe"; exit 1; }
  [ -p "$out/pipe" ] || { echo "$program: the pipe was replaced"; exit 1; }
  [ "$(cat "$out/name.txt")" = "$name" ] || { echo "$program: string 59144 is $(cat "$out/name.txt")"; exit 1; }
  rm -f "$out/pipe"
done
# An output that cannot be written (a folder) fails and leaves nothing beside it.
mkdir "$out/folder"
if "$rcc" --extract dialog 102 "$src/ray/ray.rc" "$out/folder" 2>/dev/null; then
  echo "writing over a folder succeeded"; exit 1
fi
[ ! -e "$out/folder.part" ] || { echo "a temporary file was left behind"; exit 1; }
