#!/bin/bash
# Whole processes: rqxcat (the raster file library's copy tool) against libtiff's tiffcp on
# the same 4096 x 4096 RGB images, a noisy one (plasma) and a smooth one (a gradient):
#   LZW coding:   rqxcat -s 1 -c compressed IN OUT     against  tiffcp -c lzw IN OUT
#   LZW decoding: rqxcat -s 1 -c uncompressed LZW OUT  against  tiffcp -c none LZW OUT
# Best of several runs each, on one processor; prints the times and the ratio rqxcat /
# tiffcp (below 1: rqxcat is faster).
# usage: bench/rqxcat_vs_tiffcp.sh RQXCAT [RUNS] [CPU]
# The work directory is on /dev/shm when it exists, so that both tools measure their own
# work rather than the disk (rqxcat puts a finished file in place with a flush to disk).
# Needs ImageMagick (/usr/bin/convert) and libtiff-tools (tiffcp).
set -euo pipefail

rqxcat=${1:?usage: $0 RQXCAT [RUNS] [CPU]}
runs=${2:-5}
cpu=${3:-0}
for tool in /usr/bin/convert tiffcp; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is missing" >&2; exit 1; }
done

base=/dev/shm
[ -d "$base" ] && [ -w "$base" ] || base=${TMPDIR:-/tmp}
work=$(mktemp -d "$base/rqxcat_vs_tiffcp.XXXXXX")
trap 'rm -rf "$work"' EXIT

/usr/bin/convert -seed 7 -size 4096x4096 plasma:fractal -depth 8 -type TrueColor -compress None "$work/noisy.tif"
/usr/bin/convert -size 4096x4096 gradient:navy-orange -depth 8 -type TrueColor -compress None "$work/smooth.tif"

# Best wall time in seconds of "$@" over $runs runs.
best() {
  local best=""
  for ((i = 0; i < runs; ++i)); do
    local start end t
    start=$(date +%s.%N)
    taskset -c "$cpu" "$@" >/dev/null
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  printf '%.3f' "$best"
}

printf '%-8s %-7s %10s %10s %8s\n' image job rqxcat_s tiffcp_s ratio
for image in noisy smooth; do
  in="$work/$image.tif"
  lzw="$work/$image-lzw.tif"
  tiffcp -c lzw "$in" "$lzw"
  ours=$(best "$rqxcat" -s 1 -c compressed "$in" "$work/out.tif")
  theirs=$(best tiffcp -c lzw "$in" "$work/out2.tif")
  printf '%-8s %-7s %10s %10s %8.2f\n' "$image" encode "$ours" "$theirs" "$(echo "$ours / $theirs" | bc -l)"
  ours=$(best "$rqxcat" -s 1 -c uncompressed "$lzw" "$work/out.tif")
  theirs=$(best tiffcp -c none "$lzw" "$work/out2.tif")
  printf '%-8s %-7s %10s %10s %8.2f\n' "$image" decode "$ours" "$theirs" "$(echo "$ours / $theirs" | bc -l)"
done
