#!/usr/bin/env bash
# ThreadSanitizer run of the renderers: builds scanshade, ray and scenegen with ORVANTA_TSAN
# in BUILD_DIR (default build-tsan at the repository root), writes a scene of 10,000 facets
# and renders it, the example drawing (three bands) and the coplanar scene with a
# transparent level through scanshade, and the facets, a field of spheres and tori and the
# example through ray (threaded binning and tracing), with every processor this process
# may use.
# The first report of the sanitizer ends the run with a non-zero status.
# usage: [JOBS=N] scripts/tsan-render.sh [BUILD_DIR]   (N parallel build jobs, default all)
set -euo pipefail
root="$(readlink -f "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/..")"
build="$(readlink -m "${1:-$root/build-tsan}")"

cmake -S "$root" -B "$build" -G Ninja -DORVANTA_TSAN=ON -DORVANTA_BENCH=OFF >/dev/null
cmake --build "$build" --target scanshade ray scenegen --parallel "${JOBS:-$(nproc)}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/bin/scenegen" facets 10000 "$work/facets.dgn"
cp "$root/examples/example.dgn" "$work/example.dgn"
"$build/bin/scenegen" field 400 "$work/field.dgn"
"$build/bin/scenegen" coplanar "$work/coplanar.dgn"
printf 'QZ_PL--0\n\nmaterial glass\n color 0.2 0.5 0.9\n transmit 0.5\nend\n\n' >"$work/coplanar.pal"
printf 'QZ_AS--0\n\npalette coplanar.pal\n\nassign\nglass\n2 0\n2 2\n2 4\nend\n\n' \
  >"$work/coplanar.mat"
echo "tsan-render: $(nproc) processors"

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
# renderer | design | options
for job in "scanshade facets.dgn -a" "scanshade example.dgn -A -j" "scanshade coplanar.dgn -a -j" \
           "ray facets.dgn -a -w 320 -h 240" "ray field.dgn -A -w 320 -h 240" "ray example.dgn -A"; do
  read -r renderer design options <<<"$job"
  # shellcheck disable=SC2086  # the options are separate words
  if ! (cd "$work" && ORVANTA_WINDIR="$work" "$build/bin/$renderer" -B $options "$design" out.tif \
        -o tiff,compressed >"$work/said.txt" 2>&1); then
    echo "tsan-render: $renderer rendering $design ($options) failed:" >&2
    grep -v -e '^Objects \(Loaded\|Rendered\|Binned\):' "$work/said.txt" >&2 || true
    exit 1
  fi
  if grep -q 'ThreadSanitizer' "$work/said.txt"; then
    echo "tsan-render: ThreadSanitizer reported on $renderer $design ($options):" >&2
    cat "$work/said.txt" >&2
    exit 1
  fi
  echo "tsan-render: $renderer $design ($options) rendered without a report"
done
