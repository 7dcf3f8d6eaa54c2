#!/usr/bin/env bash
# The painted empty form at 8 and 24 bits: the frame and the depth-4 bevel of a form
# without plain-background attributes, read from a dump of the screen and compared with
# the colours the look names (standard colours 6, the form colour 4 and 2).
# Usage: painted_test.sh FORMSDEMO FORM_FILE_PY
set -uo pipefail
demo=$1
writer=$2
here=$(dirname "$0")
. "$here/../checks.sh"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER
export ORVANTA_WINDIR="$work/settings"
/usr/bin/python3 "$writer" "$work/forms" || { echo "FAILED: the fixtures"; exit 1; }
printf '1000 dump screen.ppm\n1100 end\n' >"$work/dump.txt"
for depth in 8 24; do
  rm -f "$work/screen.ppm"
  (cd "$work" && timeout 30 "$demo" forms/empty_form.frm --depth $depth --script dump.txt \
     >out.txt 2>err.txt)
  check "the run at $depth bits ends with status 0" $?
  /usr/bin/python3 "$here/check_painted_form.py" "$work/screen.ppm" 200 100
  check "frame and bevel of the empty form at $depth bits" $?
done
finish
