#!/usr/bin/env bash
# Builds Orvanta and runs its example job: installs the build packages that are missing,
# configures and builds in build/ with all cores, then renders the example drawing
# examples/example.dgn with scanshade into out/example.tif and says where the image is.
# Safe to run again; works from any current directory.
set -euo pipefail
cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")"

./scripts/install-deps.sh build

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$(nproc)"

in=examples/example.dgn
out=out/example.tif
log=out/example.log
mkdir -p out
rm -f "$out"
# -B: a batch run (no window waits for the user). The output type key names the
# compression too: a bare "tiff" is no key and would give the default format. The
# renderer works in the design file's directory, so the output is named in full.
if ! build/bin/scanshade -B "$in" "$PWD/$out" -o tiff,compressed >"$log" 2>&1; then
  echo "example: scanshade failed to render $in; its messages:" >&2
  cat "$log" >&2
  exit 1
fi
if [[ ! -s "$out" ]]; then
  echo "example: scanshade wrote no image to $out; its messages:" >&2
  cat "$log" >&2
  exit 1
fi

echo "example: rendered $in ($(stat -c %s "$in") bytes) with scanshade"
if command -v tiffinfo >/dev/null 2>&1; then
  info="$(tiffinfo "$out" 2>/dev/null || true)"
  size="$(grep -m1 'Image Width' <<<"$info" || true)"
  if [[ -n "$size" ]]; then echo "example: tiffinfo: ${size#"${size%%[! ]*}"}"; fi
fi
echo "example: the image is $(readlink -f "$out") ($(stat -c %s "$out") bytes); messages in $log"
