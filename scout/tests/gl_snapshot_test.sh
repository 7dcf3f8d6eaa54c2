#!/usr/bin/env bash
# scout drawing its primary view through OpenGL (Mesa's llvmpipe, headless): "GL on",
# "set shade", "snapshot file(gl.rgb)" on a cube drawing covers the pixels the software
# z-buffer's snapshot ("GL off") covers, edges aside, and its colours, which OpenGL keeps
# as the square root of the linear value (255 x sqrt(v / 255)), match the software ones
# within 3 once squared back; on a virtual X display with the presenter it draws the same.
# Without an EGL driver "GL on" leaves the software picture.
# Usage: gl_snapshot_test.sh SCOUT RQXCAT
set -uo pipefail
scout=$(realpath "$1")
rqxcat=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tests/support/checks.sh"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER ORVANTA
export ORVANTA_WINDIR="$work/settings"
# Mesa's software rasteriser, whatever graphics the machine has.
export LIBGL_ALWAYS_SOFTWARE=1 EGL_PLATFORM=surfaceless
/usr/bin/python3 -c "import ezdxf, numpy" 2>/dev/null || { echo "skipped: python3-ezdxf or numpy is missing"; exit 77; }

/usr/bin/python3 - "$work" "$here/../../tests/support/zbdraw/tests" <<'PY' || { echo "FAILED: the fixture"; exit 1; }
import os, sys
sys.path.insert(0, sys.argv[2])
import dxf_vs_povray as d
faces, write, view = d.scene_cube()
d.write_dxf(os.path.join(sys.argv[1], "cube.dxf"), write, view)
PY

(cd "$work" && timeout 120 "$scout" cube.dxf pal "GL on" "set shade" "snapshot file(gl.rgb)" exity >gl.txt 2>&1)
check "scout ends after the OpenGL snapshot" $?
(cd "$work" && timeout 120 "$scout" cube.dxf pal "GL off" "set shade" "snapshot file(sw.rgb)" exity >sw.txt 2>&1)
check "scout ends after the software snapshot" $?
"$rqxcat" "$work/gl.rgb" "$work/gl.ppm" >/dev/null 2>&1 && "$rqxcat" "$work/sw.rgb" "$work/sw.ppm" >/dev/null 2>&1
check "both snapshots convert" $?

/usr/bin/python3 - "$work/gl.ppm" "$work/sw.ppm" "$here/../../tests/support/zbdraw/tests" <<'PY'
import sys
import numpy as np
sys.path.insert(0, sys.argv[3])
import dxf_vs_povray as d
gl, sw = d.read_ppm(sys.argv[1]).astype(float), d.read_ppm(sys.argv[2]).astype(float)
if gl.shape != sw.shape:
    print("sizes differ:", gl.shape, sw.shape)
    sys.exit(1)
cg, cs = d.covered(gl.astype(np.uint8)), d.covered(sw.astype(np.uint8))
# Edges: the silhouette and the lines where faces meet (a jump of more than 8 to a
# neighbour in the software image).
h, w = sw.shape[:2]
pad = np.pad(sw, ((1, 1), (1, 1), (0, 0)), mode="edge")
edge = np.zeros((h, w), bool)
for dy in (-1, 0, 1):
    for dx in (-1, 0, 1):
        edge |= np.abs(pad[1 + dy:1 + dy + h, 1 + dx:1 + dx + w] - sw).max(2) > 8
inner = ~edge & ~d.edges(cs)
mismatch = int(((cg ^ cs) & inner).sum())
linear = np.round(255.0 * (gl / 255.0) ** 2)
both = cg & cs & inner
worst = float(np.abs(linear - sw).max(2)[both].max()) if both.any() else -1
# The encoding itself: the OpenGL pixels are brighter than the linear ones.
raw = float(np.abs(gl - sw).max(2)[both].mean()) if both.any() else 0
print("software covers %d pixels, OpenGL %d; %d differ off the edges; largest difference "
      "after squaring %g; mean raw difference %.1f" % (int(cs.sum()), int(cg.sum()), mismatch,
                                                        worst, raw))
sys.exit(0 if cs.sum() > 1000 and mismatch == 0 and 0 <= worst <= 3 and raw > 10 else 1)
PY
check "OpenGL covers what the software z-buffer covers and matches it after squaring" $?

# On a virtual X display, with the presenter showing the screen, OpenGL draws the same.
if have Xvfb; then
  # The display's system libraries (D-Bus under SDL) keep allocations to the end: no leak
  # check for this run, as in the other display tests.
  (cd "$work" && ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" timeout 120 "$here/../../tests/support/virtual_display.sh" "$scout" cube.dxf pal "GL on" "set shade" "snapshot file(shown.rgb)" exity >shown.txt 2>&1)
  check "scout on a display ends after the OpenGL snapshot" $?
  "$rqxcat" "$work/shown.rgb" "$work/shown.ppm" >/dev/null 2>&1 &&
    /usr/bin/python3 - "$work/shown.ppm" "$work/gl.ppm" "$here/../../tests/support/zbdraw/tests" <<'PY'
import sys
import numpy as np
sys.path.insert(0, sys.argv[3])
import dxf_vs_povray as d
a, b = d.read_ppm(sys.argv[1]).astype(int), d.read_ppm(sys.argv[2]).astype(int)
same = a.shape == b.shape and (d.covered(a.astype(np.uint8)) == d.covered(b.astype(np.uint8))).all()
worst = int(np.abs(a - b).max()) if a.shape == b.shape else -1
print("on the display: the same pixels covered %s, largest difference %d" % (same, worst))
sys.exit(0 if same and 0 <= worst <= 1 else 1)
PY
  check "on a display OpenGL draws what it draws headless (within 1)" $?
else
  echo "skipped: Xvfb is missing, the display's check"
fi

# Without an EGL driver (libglvnd given none) OpenGL cannot be had: "GL on" is refused and
# the view stays with the software z-buffer.
(cd "$work" && __EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent/none.json timeout 120 "$scout" cube.dxf pal "GL on" "set shade" "snapshot file(none.rgb)" exity >none.txt 2>&1)
check "scout without OpenGL ends after the snapshot" $?
cmp -s "$work/none.rgb" "$work/sw.rgb"
check "without OpenGL \"GL on\" leaves the software z-buffer's picture" $?
finish
