#!/usr/bin/env bash
# The gallery form (gallery.py: buttons, toggles, check lists, texts, symbols, bezels and
# rectangles raised, sunken and disabled; sliders, gauges, dials and scroll bars enabled
# and disabled), compiled with frmc, shown at 8 and 24 bits: its dump shows the bevels
# and disabled stipples the gadgets' looks give, and a press and release on button 12
# notify label 12 with value 1.
# Usage: gallery_test.sh FORMSDEMO FRMC
set -uo pipefail
demo=$1
frmc=$2
here=$(dirname "$0")
. "$here/../checks.sh"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER
export ORVANTA_WINDIR="$work/settings"
/usr/bin/python3 "$here/gallery.py" --write "$work/gallery.fd" &&
  "$frmc" "$work/gallery.fd" "$work/gallery.frm"
check "the gallery form compiles" $?
# The dump comes first: the press leaves button 12 pressed.
printf '1000 dump screen.ppm\n1500 form press 40 30\n1800 form release 40 30\n2100 end\n' \
  >"$work/script.txt"
for depth in 8 24; do
  rm -f "$work/screen.ppm"
  (cd "$work" && timeout 30 "$demo" gallery.frm --depth $depth --script script.txt \
     >out.txt 2>err.txt)
  check "the run at $depth bits ends with status 0" $?
  [ "$(grep -c '^notify' "$work/out.txt")" -eq 1 ] && grep -qx 'notify label=12 value=1' "$work/out.txt"
  check "a press and release on button 12 notify label=12 value=1 at $depth bits" $?
  /usr/bin/python3 "$here/gallery.py" --check "$work/screen.ppm"
  check "bevels and disabled stipples of the gallery at $depth bits" $?
done
finish
