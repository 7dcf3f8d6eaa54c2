#!/bin/sh
# Writes the viewer's world map: the centre of every map pixel, the ones GMT's low-resolution
# coastlines put on land (lakes are water, islands in them land), then the file.
# Usage: make_worldmap.sh WORLDMAP-TOOL GMT WORK-DIR OUTPUT
set -e
tool=$1 gmt=$2 work=$3 out=$4
mkdir -p "$work"
"$tool" points "$work/worldmap_points.txt"
(cd "$work" && "$gmt" gmtselect worldmap_points.txt -Dl -Ns/k/s/k/s > worldmap_land.txt)
"$tool" write "$work/worldmap_land.txt" "$out"
