#!/usr/bin/env bash
# Installs what the build and the tests need, builds everything twice (once with
# AddressSanitizer and UndefinedBehaviorSanitizer, once as shipped), runs every test in
# the shipped build and all but the end-to-end tool comparisons in the other, renders
# with the renderers' worker threads under ThreadSanitizer, and gives every fuzz target a
# short run (fuzz/run.sh) with clang. The shipped build's test summary is the last thing
# printed.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh test
jobs=$(nproc)

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANTA_SANITIZE=ON -DORVANTA_BENCH=OFF
cmake --build build-asan -j "$jobs"
# The sanitizer run leaves out the end-to-end comparisons whose time goes to the other
# tools (GDAL, libtiff, ImageMagick, POV-Ray, ghostscript) and to whole renders; the
# shipped build below runs them, and the unit tests and fuzz seeds read the same files
# under the sanitizers.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" \
  -E '_tools$|^ray_probes$|^ray_[a-z]+_scene$|^ExampleRender\.'

# ThreadSanitizer: scanshade and ray, rendering a 10,000-facet scene and the example with
# one worker thread per processor; any report fails the run.
./scripts/tsan-render.sh build-tsan

# Fuzz smoke: each reader of outside data gets a short libFuzzer run, so that a
# regression shows at once. Longer runs: fuzz/run.sh TARGET SECONDS.
if command -v clang++ >/dev/null; then
  mkdir -p build-fuzz
  for src in fuzz/fuzz_*.cpp; do
    target=$(basename "$src" .cpp)
    log=build-fuzz/$target.log
    if ./fuzz/run.sh "$target" 10 >"$log" 2>&1; then
      echo "$target: $(grep -h 'number_of_executed_units' "$log" | awk '{print $2}') runs, no fault"
    else
      cat "$log" >&2
      echo "$target: fault found (input kept in build-fuzz/artifacts/$target/)" >&2
      exit 1
    fi
  done
fi

# Both test runs include the window system's demonstration: on SDL's dummy video driver
# (windemo_dummy_display) and on a virtual X display under xvfb-run with xdotool clicks and
# an ImageMagick capture (windemo_xvfb_click_*, skipped when those tools are missing).
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
