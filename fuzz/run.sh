#!/usr/bin/env bash
# fuzz/run.sh TARGET SECONDS [JOBS]: builds the libFuzzer target TARGET (fuzz_rqx,
# fuzz_dgn, ...) with clang in build-fuzz/ and runs it for SECONDS, starting from seeds
# gathered from the sample files (copied to a scratch corpus, never into the
# repository). Inputs that crash, leak or take over a second are left in
# build-fuzz/artifacts/TARGET/. Exit status non-zero when the fuzzer found a fault.
set -euo pipefail
cd "$(dirname "$0")/.."

target=${1:?usage: fuzz/run.sh TARGET SECONDS}
seconds=${2:?usage: fuzz/run.sh TARGET SECONDS}
testdata=$(cd .. && pwd)/shared/testdata

if [[ ! -f build-fuzz/build.ninja ]]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORVANTA_FUZZ=ON -DORVANTA_BENCH=OFF >/dev/null
fi
cmake --build build-fuzz --target "$target" >/dev/null

corpus=$(mktemp -d "${TMPDIR:-/tmp}/${target}_corpus.XXXXXX")
trap 'rm -rf "$corpus"' EXIT
seed_dirs=()
case "$target" in
  fuzz_rqx) seed_dirs=(examples "$testdata"/tiff "$testdata"/misc-raster "$testdata"/cals
                       "$testdata"/nitf "$testdata"/usgsdem) ;;
  fuzz_dgn) seed_dirs=("$testdata"/dgn) ;;
  fuzz_kxa)
    # A view file with one view, a parameter list, photo-match points, a design-file
    # section with levels and a light.
    cat >"$corpus/view.kxa" <<'KXA'
Name = $scout
Frame = 0
RefPoint = 0 0 0
EyePoint = 0 -10 0
TargetPoint = 0 0 0
UpVector = 0 0 1
TiltVector = 0 0 0
EPtoScreenDis = 5
SunVector = 0 0 1
X_min = 0
Y_min = 0
X_max = 99
Y_max = 49
Aspect = 1
PerspFlag = 1
Ambient = 0.25
Brightness = 1
Fog = 0
FixTarget = 0
BasePoint = 0 0 0
BaseXVector = 1 0 0
BaseYVector = 0 0 1
EndViewData
DGN = design.dgn
LogicalName = design.dgn
LevelV0 = ffffffff ffffffff
LevelV1 = ffffffff ffffffff
LevelV2 = ffffffff ffffffff
EndDgnData
KXA
    ;;
esac
for d in "${seed_dirs[@]}"; do
  [[ -d "$d" ]] || continue
  # Small files only: the fuzzer works on inputs of a few kilobytes.
  find "$d" -type f -size -256k -print0 | while IFS= read -r -d '' f; do
    cp "$f" "$corpus/$(sha1sum "$f" | cut -c1-16)"
  done
done

artifacts=build-fuzz/artifacts/$target
mkdir -p "$artifacts"
ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
  "build-fuzz/bin/$target" "$corpus" -max_total_time="$seconds" -timeout=1 \
  -rss_limit_mb=2048 -malloc_limit_mb=512 -max_len=65536 -print_final_stats=1 \
  -artifact_prefix="$artifacts/" -close_fd_mask=1 ${3:+-jobs="$3" -workers="$3"}
