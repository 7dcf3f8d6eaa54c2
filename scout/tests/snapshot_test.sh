#!/usr/bin/env bash
# Snapshots of scout as a process, headless: "pal", "set shade", "snapshot file(o.rgb)" on a
# cube drawing writes a 1024 x 768 24-bit image in the suite's raster format whose covered
# pixels are POV-Ray's render of the same faces and camera, edge pixels aside; "snapshot
# file" without a name writes nothing; a name that is the drawing is refused and the
# drawing kept, also when it was opened by a relative name with a directory; "snapshot"
# through the output form (an input script picks TIF and types the name) writes the view
# after "pal" as 512 x 512; "snapshot menu" writes the icon menu. A copy that cannot be
# created, or fails part way, is reported and leaves no file (an older one stays).
# Usage: snapshot_test.sh SCOUT RQXCAT
set -uo pipefail
scout=$(realpath "$1")
rqxcat=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tests/support/checks.sh"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER ORVANTA
export ORVANTA_WINDIR="$work/settings"
/usr/bin/python3 -c "import ezdxf, numpy" 2>/dev/null || { echo "skipped: python3-ezdxf or numpy is missing"; exit 77; }
have povray || { echo "skipped: povray is missing"; exit 77; }
have identify || { echo "skipped: imagemagick is missing"; exit 77; }

# The cube of the drawing-against-POV-Ray check, as a drawing and as POV-Ray triangles.
/usr/bin/python3 - "$work" "$here/../../tests/support/zbdraw/tests" <<'PY' || { echo "FAILED: the fixture"; exit 1; }
import os, sys
sys.path.insert(0, sys.argv[2])
import dxf_vs_povray as d
faces, write, view = d.scene_cube()
d.write_dxf(os.path.join(sys.argv[1], "cube.dxf"), write, view)
d.write_pov(os.path.join(sys.argv[1], "cube.pov"), faces, view)
PY
cp "$work/cube.dxf" "$work/cube.keep"
(cd "$work" && povray +Icube.pov +Opov.ppm +W1024 +H768 -D -V -A +FP >/dev/null 2>&1)
check "POV-Ray renders the cube" $?

(cd "$work" && timeout 120 "$scout" cube.dxf pal "set shade" "snapshot file(o.rgb)" exity >out.txt 2>err.txt)
check "scout ends after the snapshot" $?
info=$("$rqxcat" --info "$work/o.rgb" 2>&1)
echo "$info" | grep -q "1024 x 768\|width 1024" && echo "$info" | grep -qiE "data type 27|type 27"
check "the copy is 1024 x 768 of data type 27 ($(echo "$info" | head -3 | tr '\n' ' '))" $?
"$rqxcat" "$work/o.rgb" "$work/o.ppm" >/dev/null 2>&1
/usr/bin/python3 - "$work/o.ppm" "$work/pov.ppm" "$here/../../tests/support/zbdraw/tests" <<'PY'
import sys
sys.path.insert(0, sys.argv[3])
import dxf_vs_povray as d
ours, theirs = d.read_ppm(sys.argv[1]), d.read_ppm(sys.argv[2])
if ours.shape != theirs.shape:
    print("sizes differ:", ours.shape, theirs.shape)
    sys.exit(1)
# The view's background is black: covered pixels are those of any colour.
o, t = d.covered(ours), d.covered(theirs)
inner = ~d.edges(t)
missing, extra = int((t & ~o & inner).sum()), int((o & ~t & inner).sum())
print("POV-Ray covers %d pixels, the snapshot %d; missing %d, extra %d off the edges"
      % (int(t.sum()), int(o.sum()), missing, extra))
sys.exit(0 if t.sum() > 1000 and missing == 0 and extra == 0 else 1)
PY
check "the snapshot covers what POV-Ray covers, edges aside" $?

before=$(ls "$work" | wc -l)
(cd "$work" && timeout 60 "$scout" cube.dxf "snapshot file" exitn >out.txt 2>err.txt)
[ "$(ls "$work" | wc -l)" = "$before" ]
check "snapshot file without a name writes nothing" $?

# A copy that cannot be made says so, naming the file, and leaves nothing behind.
mkdir -p "$work/folder"
for name in "no-such-dir/o.rgb" "folder"; do
  before=$(ls -R "$work" | wc -l)
  (cd "$work" && timeout 60 "$scout" cube.dxf "snapshot file($name)" exitn >out.txt 2>err.txt)
  grep -q "Cannot write $name: " "$work/err.txt" "$work/out.txt" && [ "$(ls -R "$work" | wc -l)" = "$before" ]
  check "a snapshot into $name that cannot be written is reported ($(cat "$work/err.txt" "$work/out.txt" | grep -m1 Cannot))" $?
done
# Writes that fail part way (here beyond a file size limit of 4 KB) are reported too, and
# the half-written copy is dropped.
(cd "$work" && trap '' XFSZ && ulimit -f 8 && timeout 60 "$scout" cube.dxf "snapshot file(big.rgb)" exitn >out.txt 2>err.txt)
grep -q "Cannot write big.rgb: " "$work/err.txt" "$work/out.txt" && [ ! -e "$work/big.rgb" ]
check "a snapshot that fails part way is reported and leaves no file" $?
echo "the old picture" >"$work/keep.rgb"
(cd "$work" && trap '' XFSZ && ulimit -f 8 && timeout 60 "$scout" cube.dxf "snapshot file(keep.rgb)" exitn >out.txt 2>err.txt)
grep -q "Cannot write keep.rgb: " "$work/err.txt" "$work/out.txt" && [ "$(cat "$work/keep.rgb")" = "the old picture" ]
check "a snapshot that fails part way leaves the file it was to replace as it was" $?

(cd "$work" && timeout 60 "$scout" cube.dxf "snapshot file(cube.dxf)" exitn >out.txt 2>err.txt)
cmp -s "$work/cube.dxf" "$work/cube.keep" && grep -q "Refusing to write cube.dxf" "$work/err.txt" "$work/out.txt"
check "a snapshot named as the drawing is refused and the drawing kept" $?
# Opened by a relative name with a directory, the drawing is refused by its name in that
# directory, where the viewer works.
mkdir -p "$work/sub" && cp "$work/cube.keep" "$work/sub/cube.dxf"
(cd "$work" && timeout 60 "$scout" sub/cube.dxf "snapshot file(cube.dxf)" exitn >out.txt 2>err.txt)
cmp -s "$work/sub/cube.dxf" "$work/cube.keep" && grep -q "Refusing to write cube.dxf" "$work/err.txt" "$work/out.txt"
check "a drawing opened as sub/cube.dxf is refused as the snapshot cube.dxf and kept" $?

# The form: TIF (button 18), then the name typed into the file-name field (13), Return
# to end the typing and Return to accept.
cat >"$work/form.txt" <<EOF2
+3000 form click 137 102
+500 form click 264 59
+500 key \<Home>\<ctrl+k>$work/shot.tif\r
+500 key \r
+3000 wait
EOF2
(cd "$work" && ORVANTA_INPUT_SCRIPT=form.txt timeout 120 "$scout" cube.dxf pal "set shade" snapshot exitn >out.txt 2>err.txt)
size=$(identify -format "%w x %h" "$work/shot.tif" 2>/dev/null)
[ "$size" = "512 x 512" ]
check "snapshot through the form writes the view after pal as 512 x 512 TIFF ($size)" $?

cat >"$work/menu.txt" <<EOF2
+3000 form click 137 102
+500 form click 264 59
+500 key \<Home>\<ctrl+k>$work/menu.tif\r
+500 key \r
+3000 wait
EOF2
(cd "$work" && ORVANTA_INPUT_SCRIPT=menu.txt timeout 120 "$scout" cube.dxf "snapshot menu" exitn >out.txt 2>err.txt)
n=$(identify -format "%k" "$work/menu.tif" 2>/dev/null)
[ -n "$n" ] && [ "$n" -gt 4 ]
check "snapshot menu writes the icon menu's picture ($n colours)" $?
finish
