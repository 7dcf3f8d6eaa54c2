#!/usr/bin/env bash
# The demonstration on SDL's dummy video driver and headless: both runs come up, paint
# the same screen (the presenter only shows it), at 8 and 24 bits, and the dump holds the
# windows' colours where they were drawn.
# Usage: dummy_test.sh WINDEMO
set -uo pipefail
demo=$1
. "$(dirname "$0")/../checks.sh"

for depth in 8 24; do
  SDL_VIDEODRIVER=dummy "$demo" --depth "$depth" --frames 10 --dump "$work/shown-$depth.ppm" \
    >"$work/shown-$depth.txt" 2>&1
  check "depth $depth: runs on the dummy display" $?
  grep -q '^presenter on$' "$work/shown-$depth.txt" && grep -q '^ready$' "$work/shown-$depth.txt"
  check "depth $depth: presents and comes up" $?
  env -u SDL_VIDEODRIVER -u DISPLAY -u WAYLAND_DISPLAY \
    "$demo" --depth "$depth" --frames 10 --dump "$work/headless-$depth.ppm" >"$work/headless-$depth.txt" 2>&1
  check "depth $depth: runs headless" $?
  grep -q '^presenter off$' "$work/headless-$depth.txt"
  check "depth $depth: no presenter without a display" $?
  [ "$(head -c 16 "$work/shown-$depth.ppm" | tr '\n' ' ')" = "P6 1024 768 255 " ]
  check "depth $depth: the dump is the whole screen" $?
  cmp -s "$work/shown-$depth.ppm" "$work/headless-$depth.ppm"
  check "depth $depth: presenting leaves the screen as it is" $?
  # The back window's first fill (navy, a static colour at 8 bits too), 30 pixels into
  # its client area.
  read -r _ _ _ cx cy _ _ < <(grep '^window back client' "$work/shown-$depth.txt")
  [ "$(pixel "$work/shown-$depth.ppm" $((cx + 30)) $((cy + 30)))" = "0 0 128" ]
  check "depth $depth: the back window's fill is on the screen" $?
  # The grey ramp's 33rd band (level 129 of 255) in the front window: exact at 8 bits too,
  # where its palette is realised.
  read -r _ _ _ cx cy _ _ < <(grep '^window front client' "$work/shown-$depth.txt")
  [ "$(pixel "$work/shown-$depth.ppm" $((cx + 20 + 32 * 8 + 1)) $((cy + 50)))" = "129 129 129" ]
  check "depth $depth: the palette ramp shows its exact colours" $?
done
[ "$failures" -eq 0 ]
