#!/bin/bash
# Whole processes: rqxcat (the raster file library's copy tool) against libtiff's tiffcp on
# the same 4096 x 4096 RGB images, a noisy one (plasma) and a smooth one (a gradient):
#   LZW coding:        rqxcat -s 1 -c compressed IN OUT          against  tiffcp -c lzw IN OUT
#   LZW decoding:      rqxcat -s 1 -c uncompressed LZW OUT       against  tiffcp -c none LZW OUT
#   PackBits decoding: rqxcat -s 1 -c uncompressed PACKBITS OUT  against  tiffcp -c none PACKBITS OUT
# and PackBits both ways on bilevel images made from the two (the library writes PackBits
# for bilevel run-length data; an error-diffused one and a thresholded one):
#   bilevel encoding:  rqxcat -s 1 -c compressed IN OUT          against  tiffcp -c packbits IN OUT
#   bilevel decoding:  rqxcat -s 1 -c uncompressed PACKBITS OUT  against  tiffcp -c none PACKBITS OUT
# The two tools run in turn, best of several runs each, on one processor (taking turns
# keeps a change in the machine's load from favouring one of them); prints the times and
# the ratio rqxcat / tiffcp (below 1: rqxcat is faster).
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
/usr/bin/convert "$work/noisy.tif" -colorspace Gray -dither FloydSteinberg -type Bilevel -depth 1 -compress None \
  "$work/bilevel-noisy.tif"
/usr/bin/convert "$work/smooth.tif" -colorspace Gray -threshold 50% -type Bilevel -depth 1 -compress None \
  "$work/bilevel-smooth.tif"

# Wall time in seconds of one run of "$@".
one_run() {
  local start end
  start=$(date +%s.%N)
  taskset -c "$cpu" "$@" >/dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

# Runs rqxcat's job (the words before --) and tiffcp's (the words after) in turn, $runs
# times, and prints the best time of each and the ratio.
compare() {
  local image=$1 job=$2
  shift 2
  local ours=() theirs=()
  while [ "$1" != -- ]; do ours+=("$1"); shift; done
  shift
  theirs=("$@")
  local best_ours="" best_theirs="" t
  for ((i = 0; i < runs; ++i)); do
    t=$(one_run "${ours[@]}")
    if [ -z "$best_ours" ] || [ "$(echo "$t < $best_ours" | bc -l)" = 1 ]; then best_ours=$t; fi
    t=$(one_run "${theirs[@]}")
    if [ -z "$best_theirs" ] || [ "$(echo "$t < $best_theirs" | bc -l)" = 1 ]; then best_theirs=$t; fi
  done
  printf '%-8s %-15s %10.3f %10.3f %8.2f\n' "$image" "$job" "$best_ours" "$best_theirs" \
    "$(echo "$best_ours / $best_theirs" | bc -l)"
}

printf '%-8s %-15s %10s %10s %8s\n' image job rqxcat_s tiffcp_s ratio
for image in noisy smooth; do
  in="$work/$image.tif"
  lzw="$work/$image-lzw.tif"
  packbits="$work/$image-packbits.tif"
  tiffcp -c lzw "$in" "$lzw"
  tiffcp -c packbits "$in" "$packbits"
  compare "$image" encode "$rqxcat" -s 1 -c compressed "$in" "$work/out.tif" -- tiffcp -c lzw "$in" "$work/out2.tif"
  compare "$image" decode "$rqxcat" -s 1 -c uncompressed "$lzw" "$work/out.tif" -- tiffcp -c none "$lzw" "$work/out2.tif"
  compare "$image" packbits-decode "$rqxcat" -s 1 -c uncompressed "$packbits" "$work/out.tif" -- \
    tiffcp -c none "$packbits" "$work/out2.tif"
done
for image in noisy smooth; do
  in="$work/bilevel-$image.tif"
  packbits="$work/bilevel-$image-packbits.tif"
  tiffcp -c packbits "$in" "$packbits"
  compare "bi-$image" packbits-encode "$rqxcat" -s 1 -c compressed "$in" "$work/out.tif" -- \
    tiffcp -c packbits "$in" "$work/out2.tif"
  compare "bi-$image" packbits-decode "$rqxcat" -s 1 -c uncompressed "$packbits" "$work/out.tif" -- \
    tiffcp -c none "$packbits" "$work/out2.tif"
done
