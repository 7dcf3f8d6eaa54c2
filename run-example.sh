#!/usr/bin/env bash
# Builds Orvanta and runs its example job on the bundled sample image: installs the
# build packages that are missing, configures and builds in build/ with all cores, then
# copies examples/sample.ppm with rqxcat and checks that the copy is identical.
# Safe to run again; works from any current directory.
set -euo pipefail
cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")"

./scripts/install-deps.sh build

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$(nproc)"

in=examples/sample.ppm
out=build/example/sample-copy.ppm
mkdir -p build/example
rm -f "$out"
build/bin/rqxcat "$in" "$out"

in_bytes=$(stat -c %s "$in")
out_bytes=$(stat -c %s "$out")
read -r width height < <(sed -n 2p "$in")
echo "example: copied $in (${width} x ${height} RGB, $in_bytes bytes) to $out ($out_bytes bytes)"
if cmp -s "$in" "$out"; then
  echo "example: the copy is identical to the original"
else
  echo "example: the copy differs from the original" >&2
  cmp "$in" "$out" >&2 || true
  exit 1
fi
