#!/usr/bin/env bash
# retoucher on a virtual X display: an image named on its command line appears in the
# display window as the golden of the display rules (display_golden.py) says for the
# window system's screen of 8 bits (the colour cube of 6 levels, ordered dither), and Alt+F,
# X (File, Exit) typed by xdotool ends the program with status 0. Skipped (77) when
# Xvfb, xdotool or ImageMagick's import is missing.
# Usage: xvfb_show_test.sh RETOUCHER RETOUCHER_SCRIPT
set -uo pipefail
editor=$(realpath "$1")
driver=$(realpath "$2")
golden=$(dirname "$(realpath "$0")")/display_golden.py
for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is missing"; exit 77; }
done
if [ -z "${RETOUCHER_IN_XVFB:-}" ]; then
  RETOUCHER_IN_XVFB=1 exec "$(dirname "$0")/../../tests/support/virtual_display.sh" "$0" "$@"
fi
. "$(dirname "$0")/../../tests/support/checks.sh"
unset SDL_VIDEODRIVER ORVANTA RETOUCHER WAYLAND_DISPLAY
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export ORVANTA_WINDIR="$work/settings"
cd "$work" || exit 1

/usr/bin/python3 - <<'PY'
w, h = 40, 30
data = bytearray()
for y in range(h):
    for x in range(w):
        data += bytes([(x * 37) % 256, (y * 23) % 256, ((x + y) * 11) % 256])
open("pic.ppm", "wb").write(b"P6\n%d %d\n255\n" % (w, h) + data)
PY
# The picture window's size on this screen, from a headless run.
printf '+1 command debug_window\n+1 menu 40005\n' >size.txt
(unset DISPLAY; "$driver" --depth 8 size.txt -- pic.ppm) >size.out 2>>err.txt
size=$(sed -n 's/^    window size(x,y)=\([0-9]*\),\([0-9]*\)$/\1 \2/p' size.out)
[ -n "$size" ]
check "the headless run gives the window's size ($size)" $?

"$editor" pic.ppm >out.txt 2>>err.txt &
pid=$!
trap 'kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
wid=
for ((i = 0; i < 100; i++)); do
  wid=$(xdotool search --limit 1 --name '^Orvanta$' 2>/dev/null) && [ -n "$wid" ] && break
  sleep 0.1
done
[ -n "$wid" ]
check "the display window comes up" $?
diff=
for ((i = 0; i < 30; i++)); do
  sleep 0.3
  timeout 20 import -window "$wid" -depth 8 shot.ppm 2>>err.txt || continue
  # shellcheck disable=SC2086
  diff=$(/usr/bin/python3 "$golden" pic.ppm shot.ppm $size 2.2 golden.ppm 6)
  [ "$diff" = 0 ] && break
done
[ "$diff" = 0 ]
check "the display shows the image as the display rules say ($diff pixels differ)" $?
xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus --sync "$wid"
xdotool key --window "$wid" alt+f
sleep 0.5
xdotool key --window "$wid" x
for ((i = 0; i < 100; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
wait "$pid"
check "File, Exit ends the editor with status 0" $?
[ "$failures" -eq 0 ] || cat err.txt
finish
