#!/usr/bin/env bash
# layerdemo without a display: it opens its windows, prints where window 1 and the text
# areas lie, ends by itself with --timeout (status 0) and writes its dump then; a bad
# option is refused.
# Usage: headless_test.sh LAYERDEMO
set -uo pipefail
demo=$1
. "$(dirname "$0")/../checks.sh"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER
export ORVANTA_WINDIR="$work/settings"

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
done
"$demo" --depth 7 >/dev/null 2>&1
[ $? -eq 2 ]
check "a bad depth is refused" $?
finish
