#!/usr/bin/env bash
# End to end: scanshade renders the rolling-surface drawing (200,000 3DFACE triangles,
# written by bench/rolling_surface.py) at 1024 x 768 into an uncompressed TIFF, and
# POV-Ray renders the same triangles (one mesh2, parse included) with the same camera and
# coverage; each the best wall time of several runs, then the ratio.
#   bench/render_vs_povray.sh [RUNS]        (default 3; needs povray and python3-ezdxf:
#                                           scripts/install-deps.sh bench)
# Environment: SCANSHADE (default build/bin/scanshade), TRIANGLES (default 200000),
# BENCH_DIR (keeps the scene files there between runs; default a temporary directory).
set -euo pipefail
root="$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.." && pwd)"
runs="${1:-3}"
scanshade="${SCANSHADE:-$root/build/bin/scanshade}"
triangles="${TRIANGLES:-200000}"
for tool in povray python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool: scripts/install-deps.sh bench" >&2; exit 1; }
done
[[ -x "$scanshade" ]] || { echo "no scanshade at $scanshade: build first" >&2; exit 1; }

if [[ -n "${BENCH_DIR:-}" ]]; then
  dir="$BENCH_DIR"
  mkdir -p "$dir"
else
  dir="$(mktemp -d)"
  trap 'rm -rf "$dir"' EXIT
fi
dxf="$dir/surface-$triangles.dxf"
pov="$dir/surface-$triangles.pov"
[[ -s "$dxf" ]] || /usr/bin/python3 "$root/bench/rolling_surface.py" dxf "$dxf" "$triangles"
[[ -s "$pov" ]] || /usr/bin/python3 "$root/bench/rolling_surface.py" pov "$pov" "$triangles"

# best wall time in seconds of running the command $runs times
best() {
  local best_s="" s start end
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s.%N)
    "$@" >"$dir/run.log" 2>&1 || { echo "failed: $*" >&2; cat "$dir/run.log" >&2; exit 1; }
    end=$(date +%s.%N)
    s=$(echo "$end - $start" | bc -l)
    if [[ -z "$best_s" ]] || (($(echo "$s < $best_s" | bc -l))); then best_s=$s; fi
  done
  echo "$best_s"
}

ours=$(best "$scanshade" -B "$dxf" "$dir/scanshade.tif" -o tiff,uncompressed)
theirs=$(best povray "+I$pov" "+O$dir/povray.png" +W1024 +H768 -D -V -GA +FN)
printf 'triangles=%d scanshade_s=%.3f povray_s=%.3f ratio_scanshade_vs_povray=%.3f\n' \
  "$triangles" "$ours" "$theirs" "$(echo "$ours / $theirs" | bc -l)"
