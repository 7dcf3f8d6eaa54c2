#!/usr/bin/env bash
# layerdemo without a display: it opens its windows, prints where window 1 and the text
# areas lie, draws "Hello, World" in them as Pillow draws the X fonts, ends by itself
# with --timeout (status 0) and writes its dump then; a bad option is refused.
# Usage: headless_test.sh LAYERDEMO
set -uo pipefail
demo=$1
. "$(dirname "$0")/../checks.sh"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER
export ORVANTA_WINDIR="$work/settings"
# The text areas are checked against Pillow's rendering when Pillow and ImageMagick are
# there (scripts/install-deps.sh test installs them).
pillow=$(dirname "$0")/../../../forms/tests/pil_render.py
if ! /usr/bin/python3 -c 'import PIL' 2>/dev/null || [ ! -x /usr/bin/convert ] || [ ! -x /usr/bin/compare ]; then
  echo "skipped: the text areas against Pillow (python3-pil or ImageMagick is missing)"
  pillow=
fi

for depth in 4 8 24; do
  timeout 20 "$demo" --depth "$depth" --timeout 300 --dump "$work/screen$depth.ppm" \
    >"$work/out.txt" 2>"$work/err.txt"
  check "depth $depth: --timeout ends the program with status 0" $?
  grep -qx 'window 1 at 100 118' "$work/out.txt" && grep -qx 'ready' "$work/out.txt" &&
    grep -qx 'text mono821.18 100 318' "$work/out.txt" &&
    grep -qx 'text dutch801.18 100 378' "$work/out.txt"
  check "depth $depth: window 1 and the text areas lie where the layout puts them" $?
  [ "$(head -c 15 "$work/screen$depth.ppm")" = "$(printf 'P6\n1024 768\n255')" ]
  check "depth $depth: the dump is the whole screen" $?
  # Each text area is "Hello, World" 8, 10 into it, as Pillow draws the X font the symbol
  # font is made from.
  if [ -n "$pillow" ]; then
    for spec in "mono821.18 courR18" "dutch801.18 timR18"; do
      read -r font x_font <<<"$spec"
      read -r _ _ x y < <(grep "^text $font " "$work/out.txt")
      /usr/bin/convert "$work/screen$depth.ppm" -crop "400x40+$x+$y" +repage "ppm:$work/area.ppm" &&
        /usr/bin/python3 "$pillow" "/usr/share/fonts/X11/75dpi/$x_font-ISO8859-1.pcf.gz" 400 40 \
          "$work/pillow.ppm" 8:10:72,101,108,108,111,44,32,87,111,114,108,100 &&
        [ "$(/usr/bin/compare -metric AE "$work/pillow.ppm" "$work/area.ppm" null: 2>&1)" = 0 ]
      check "depth $depth: $font's text area is Pillow's $x_font" $?
    done
  fi
done
"$demo" --depth 7 >/dev/null 2>&1
[ $? -eq 2 ]
check "a bad depth is refused" $?
finish
