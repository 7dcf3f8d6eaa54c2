#!/bin/bash
# Whole processes: imagepack writing a 256-colour Floyd-Steinberg GIF (the image pack's
# quantiser, dithering and GIF writer) against ImageMagick doing the same job, on one
# 2048 x 2048 RGB image (a plasma: many distinct colours):
#   imagepack IN OUT.gif -s 2 -8   against   convert IN -dither FloydSteinberg -colors 256 OUT.gif
# The two run in turn, best of RUNS each; prints both times and the ratio imagepack /
# convert (at most 1.0: imagepack is as fast or faster). With CPU given both run on that
# processor (never 0 or 1: those are kept for timed runs).
# usage: bench/imagepack_vs_convert.sh IMAGEPACK [RUNS] [CPU]
set -euo pipefail

imagepack=${1:?usage: $0 IMAGEPACK [RUNS] [CPU]}
runs=${2:-3}
cpu=${3:-}
convert=/usr/bin/convert
[ -x "$convert" ] || { echo "$0: $convert is missing (imagemagick)" >&2; exit 1; }
pin=()
if [ -n "$cpu" ]; then
  case "$cpu" in 0|1) echo "$0: processors 0 and 1 are kept for timed runs" >&2; exit 1 ;; esac
  pin=(taskset -c "$cpu")
fi

base=/dev/shm
[ -d "$base" ] && [ -w "$base" ] || base=${TMPDIR:-/tmp}
work=$(mktemp -d "$base/imagepack_vs_convert.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$convert" -seed 11 -size 2048x2048 plasma:fractal -depth 8 -type TrueColor "$work/in.ppm"

one_run() {
  local start end
  start=$(date +%s.%N)
  "${pin[@]}" "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

best_ours="" best_theirs=""
for ((i = 0; i < runs; ++i)); do
  t=$(one_run "$imagepack" "$work/in.ppm" "$work/ours.gif" -s 2 -8)
  if [ -z "$best_ours" ] || [ "$(echo "$t < $best_ours" | bc -l)" = 1 ]; then best_ours=$t; fi
  t=$(one_run "$convert" "$work/in.ppm" -dither FloydSteinberg -colors 256 "$work/theirs.gif")
  if [ -z "$best_theirs" ] || [ "$(echo "$t < $best_theirs" | bc -l)" = 1 ]; then best_theirs=$t; fi
done
[ -s "$work/ours.gif" ] || { echo "$0: imagepack wrote nothing" >&2; exit 1; }
ratio=$(echo "$best_ours / $best_theirs" | bc -l)
printf "2048 x 2048, 256-colour dithered GIF, best of %d: imagepack %.3f s, convert %.3f s, ratio %.2f\n" \
  "$runs" "$best_ours" "$best_theirs" "$ratio"
