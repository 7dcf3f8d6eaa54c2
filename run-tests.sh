#!/usr/bin/env bash
# Installs what the build and the tests need, builds everything twice (once with
# AddressSanitizer and UndefinedBehaviorSanitizer, once as shipped) and runs every test
# in both builds. The shipped build's test summary is the last thing printed.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh test
jobs=$(nproc)

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANTA_SANITIZE=ON -DORVANTA_BENCH=OFF
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
