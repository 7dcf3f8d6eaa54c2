#!/usr/bin/env bash
# Installs the Debian packages the build (argument "build"), the build and the tests
# (argument "test") or the build and the benchmarks' peers and profiler (argument "bench")
# need, and only those that are missing. Run as root.
set -euo pipefail

# libegl-dev, libgl-dev, libegl-mesa0 and libgl1-mesa-dri: OpenGL on the window system's
# windows (Mesa's llvmpipe on EGL's surfaceless platform); gmt and gmt-gshhg-low: the
# coastlines scout's world map is made from.
build_packages=(g++ cmake ninja-build pkg-config libgtest-dev libbenchmark-dev libtiff-dev libgif-dev libjpeg62-turbo-dev libsdl2-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core fonts-dejavu-extra zlib1g-dev xfonts-75dpi xfonts-100dpi xfonts-utils libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri gmt gmt-gshhg-low)
# llvm-16 holds llvm-symbolizer-16, which clang 16's sanitizer runtimes call to give the
# file and line of each frame in their reports (without it they print bare addresses).
# lld links run-tests.sh's trees, in a third of the time GNU ld takes.
test_packages=(imagemagick gdal-bin libtiff-tools netpbm icoutils ghostscript libjpeg-turbo-progs clang libclang-rt-14-dev clang-16 libclang-rt-16-dev llvm-16 lld python3-numpy python3-scipy python3-opencv python3-ezdxf python3-shapely python3-freetype python3-pil strace locales povray openssl xvfb xauth xdotool python3-ephem)
bench_packages=(povray libopencv-dev gdal-bin libtiff-tools imagemagick python3-ezdxf linux-perf bc libegl-dev libgl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri libembree-dev)

wanted=("${build_packages[@]}")
if [[ "${1:-build}" == "test" ]]; then
  wanted+=("${test_packages[@]}")
elif [[ "${1:-build}" == "bench" ]]; then
  wanted+=("${bench_packages[@]}")
fi

missing=()
for p in "${wanted[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Tests that numbers are read and written the same under a decimal-comma locale need one.
if [[ "${1:-build}" == "test" ]] && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
