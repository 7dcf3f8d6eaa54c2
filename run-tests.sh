#!/usr/bin/env bash
# Installs what the build and the tests need and checks the tree in three builds, each
# doing what only it can:
# - build-asan, with clang, AddressSanitizer and UndefinedBehaviorSanitizer (and the
#   coverage hooks of libFuzzer): every unit test, and a short libFuzzer run of every fuzz
#   target (fuzz/run.sh) built from the same libraries;
# - build-tsan: the renderers rendering with their worker threads under ThreadSanitizer;
# - build, the shipped build: every program and benchmark compiled as shipped, and the
#   tests the sanitizer run leaves out (the end-to-end comparisons with the other tools,
#   the ray tracer's scenes and probes, the example renders, and the single-precision
#   variants of the twice-built libraries' tests).
# The shipped build runs at idle priority beside the sanitizer tests, the ThreadSanitizer
# build and renders and the fuzz smoke, on the processor time they leave unused (tests
# waiting on the real clock or on a virtual display); the run waits for what its tests
# need before them, and its benchmarks compile beside those tests. At the end it prints
# the wall time of each phase. ccache is used when
# installed (its cache lives wherever ccache keeps it, outside the checkout).
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh test
jobs=$(nproc)

# Each tree compiles its libraries, programs and test programs in unity builds (eight
# files a source; the test programs' sources also share a precompiled header): most of a
# source's compile time goes to the headers it includes.
unity=(-DCMAKE_UNITY_BUILD=ON)
# Every tree links with lld (scripts/install-deps.sh test installs it) when it is there: it
# links the sanitizer tree's programs in a third of GNU ld's time.
linker=()
if command -v ld.lld >/dev/null; then
  linker=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld
          -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld)
fi

launcher=()
if command -v ccache >/dev/null; then
  # ccache caches no source that uses a precompiled header: the libraries and programs are
  # compiled without theirs (a cold run without ccache is quicker with them).
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
            -DORVANTA_CODE_HEADERS=OFF)
  # Tests find the fixtures beside their sources through __FILE__; a base_dir setting would
  # have ccache compile them under relative names.
  export CCACHE_BASEDIR=
fi

# Phase table: name, wall time and processor time of each phase, printed when the run ends
# (also on failure). The processor time is what the phase's finished child processes used
# (user and system), which on a busy machine says more than the wall time about its cost.
phase_names=()
phase_secs=()
phase_cpu=()
run_start=$SECONDS
clock_ticks=$(getconf CLK_TCK)
# Processor seconds of the waited-for children so far (fields cutime and cstime) of this
# shell, or of the (sub)shell whose process id is given.
children_cpu() {
  local stat fields
  read -r stat </proc/"${1:-$$}"/stat
  read -ra fields <<<"${stat##*) }"
  echo $(((fields[13] + fields[14]) / clock_ticks))
}
run_cpu=$(children_cpu)
current_phase="" current_start=0 current_cpu=0 passed=no
# The background phase (below) is a child of this shell too: when it ends during a phase,
# its processor time, which its own row gives, is taken out of that phase's.
phase() {
  local status=0 cpu reaped_before=no
  current_phase=$1 current_start=$SECONDS current_cpu=$(children_cpu)
  background_reaped && reaped_before=yes
  shift
  "$@" || status=$?
  cpu=$(($(children_cpu) - current_cpu))
  if [[ $reaped_before == no ]] && background_reaped; then
    cpu=$((cpu - $(background_own_cpu)))
    ((cpu >= 0)) || cpu=0
  fi
  phase_names+=("$current_phase")
  phase_secs+=($((SECONDS - current_start)))
  phase_cpu+=("$cpu")
  current_phase=""
  return "$status"
}
print_phases() {
  local i total=$((SECONDS - run_start)) total_cpu=$(($(children_cpu) - run_cpu))
  if [[ -n $current_phase ]]; then
    phase_names+=("$current_phase (unfinished)")
    phase_secs+=($((SECONDS - current_start)))
    phase_cpu+=($(($(children_cpu) - current_cpu)))
  fi
  stop_background
  echo
  echo "Phase                                                 Wall time  Processor time"
  for i in "${!phase_names[@]}"; do
    printf '%-52s %4d:%02d %10d:%02d\n' "${phase_names[$i]}" $((phase_secs[i] / 60)) \
      $((phase_secs[i] % 60)) $((phase_cpu[i] / 60)) $((phase_cpu[i] % 60))
  done
  printf '%-52s %4d:%02d %10d:%02d  (%d processors, %s)\n' "total" $((total / 60)) $((total % 60)) \
    $((total_cpu / 60)) $((total_cpu % 60)) "$jobs" \
    "$([[ $passed == yes ]] && echo passed || echo FAILED)"
}
trap print_phases EXIT

# A phase run in the background, beside the phases that follow it in the foreground, at
# idle priority: it takes only the processor time they leave unused and slows them as
# little as it can. Its output goes to a log, printed when the run waits for it;
# its row in the phase table gives its wall time from its start to its end and the
# processor time of its own commands, and the rows below it the wall time the run waited
# for it after the phases beside it (and for a step of it, wait_background_step).
background_name="" background_pid="" background_start=0 background_log="" background_printed=0
background() {
  background_name=$1 background_log=$2 background_start=$SECONDS background_printed=0
  shift 2
  mkdir -p "$(dirname "$background_log")"
  rm -f "$background_log.status"
  (
    self=$BASHPID status=0
    chrt --idle -p 0 "$self" >/dev/null 2>&1 || renice -n 19 -p "$self" >/dev/null 2>&1 || true
    "$@" >"$background_log" 2>&1 || status=$?
    echo "$status $(children_cpu "$self")" >"$background_log.status"
  ) &
  background_pid=$!
}
# Whether the background phase has ended and this shell has reaped it (its processor time
# is then among this shell's children's).
background_reaped() {
  [[ -n $background_pid && -e $background_log.status ]] && ! kill -0 "$background_pid" 2>/dev/null
}
# The processor seconds the background phase's commands used, once it has ended.
background_own_cpu() {
  local result
  read -r -a result <"$background_log.status" 2>/dev/null || result=(0 0)
  echo "${result[1]:-0}"
}
# The processes of the background phase, parents before their children.
background_tree() {
  local pids=("$background_pid") i
  for ((i = 0; i < ${#pids[@]}; i++)); do
    pids+=($(ps -o pid= --ppid "${pids[$i]}" 2>/dev/null || true))
  done
  echo "${pids[@]}"
}
# Sets the scheduling of every process of the background phase: normal (other) or idle.
background_priority() {
  local pid nice=0
  [[ $1 == idle ]] && nice=19
  for pid in $(background_tree); do
    chrt -a "--$1" -p 0 "$pid" >/dev/null 2>&1 || renice -n "$nice" -p "$pid" >/dev/null 2>&1 || true
  done
}
# Waits at normal priority until the background phase has written the file given (a step
# of its own done) or has ended, and gives its row in the phase table: the wall time the
# run waited. Then the background phase goes on at idle priority beside what follows.
wait_background_step() {
  local wait_start=$SECONDS
  background_priority other
  while [[ ! -e $1 && ! -e $background_log.status ]] && kill -0 "$background_pid" 2>/dev/null; do
    sleep 1
  done
  background_priority idle
  phase_names+=("  the run waiting for $2")
  phase_secs+=($((SECONDS - wait_start)))
  phase_cpu+=(0)
  background_printed=$(stat -c %s "$background_log")
  head -c "$background_printed" "$background_log"
  # Ended early: a failed step reports when the run waits for the rest.
  [[ -e $1 ]]
}
# Waits for the background phase at normal priority: nothing else of the run is left to
# take its processors, and at idle priority any other work on the machine would.
wait_background() {
  local wait_start=$SECONDS status=0 result
  background_priority other
  wait "$background_pid" || status=$?
  background_pid=""
  # No status written: the background shell itself was stopped.
  read -r -a result <"$background_log.status" 2>/dev/null || result=($((status ? status : 1)) 0)
  phase_names+=("$background_name" "  the run waiting for ${1:-it}")
  phase_secs+=($((SECONDS - background_start)) $((SECONDS - wait_start)))
  phase_cpu+=("${result[1]}" 0)
  tail -c "+$((background_printed + 1))" "$background_log"
  return "${result[0]}"
}
# Stops a background phase still running when the run ends early (a phase before it
# failed); its row says how long it had run.
stop_background() {
  local pids cpu_before
  [[ -n $background_pid ]] || return 0
  # The whole tree first, then the signal: a killed parent's children would be orphaned
  # out of reach.
  pids=($(background_tree))
  cpu_before=$(children_cpu)
  kill "${pids[@]}" 2>/dev/null || true
  wait "$background_pid" 2>/dev/null || true
  phase_names+=("$background_name (stopped)")
  phase_secs+=($((SECONDS - background_start)))
  phase_cpu+=($(($(children_cpu) - cpu_before)))
  background_pid=""
}

# Tests that run in the shipped build only: the end-to-end comparisons whose time goes to
# the other tools (GDAL, libtiff, ImageMagick, POV-Ray, ghostscript) and to whole renders.
# The unit tests and fuzz seeds read the same files under the sanitizers.
end_to_end='_tools$|^ray_probes$|^ray_[a-z]+_scene$|^ExampleRender\.'
# The twice-built libraries' tests run in double precision under the sanitizers (the code
# paths are the same) and in single precision ("f." variants) in the shipped build.
single_precision='^f\.'

# The sanitizer tree. Built with clang 16 (scripts/install-deps.sh test installs it; clang 14
# lacks C++20's lambda captures of structured bindings, which the tests use), it also holds
# the fuzz targets (-DORVANTA_FUZZ=ON), so that they need no tree of their own. Without
# clang 16 the sanitizer tree is built with gcc and the fuzz targets in fuzz/run.sh's
# build-fuzz with the default clang, if there is one.
sanitizer_compiler=()
fuzz_in_asan=OFF
fuzz_build=
if command -v clang++-16 >/dev/null; then
  sanitizer_compiler=(-DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16)
  fuzz_in_asan=ON
  fuzz_build=build-asan
elif command -v clang++ >/dev/null; then
  fuzz_build=build-fuzz
fi
asan_configure() {
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANTA_SANITIZE=ON \
    -DORVANTA_WHOLE_TEST_PROGRAMS=ON -DORVANTA_FUZZ="$fuzz_in_asan" -DORVANTA_BENCH=OFF \
    "${sanitizer_compiler[@]}" "${unity[@]}" "${linker[@]}" "${launcher[@]}"
}
asan_build() {
  asan_configure && cmake --build build-asan -j "$jobs"
}
# The sanitizer tree runs each GoogleTest program whole (or in shards) as one CTest entry
# (ORVANTA_WHOLE_TEST_PROGRAMS): the cases the shipped build runs are left out by
# GTEST_FILTER, the script tests by name. A failing program's output, printed whole, names
# each failed case ("[  FAILED  ]") with what it printed, and a sanitizer report follows the
# "[ RUN      ]" line of the case it stopped.
# One test more than processors: the tests on a virtual X display and those that wait on
# the real clock spend much of their time asleep (measured on two processors: a third of
# their wall time busy), and the extra one keeps the processors busy meanwhile.
sanitizer_skipped_cases='ExampleRender.*'
asan_tests() {
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    GTEST_FILTER="-$sanitizer_skipped_cases" \
    ctest --test-dir build-asan --output-on-failure --test-output-size-failed 16000000 \
    -j "$((jobs + 1))" -E "$end_to_end|$single_precision"
}
# The unit tests include the window system's demonstration: on SDL's dummy video driver
# (windemo_dummy_display) and on a virtual X display under Xvfb with xdotool clicks and
# an ImageMagick capture (windemo_xvfb_click_*, skipped when those tools are missing).

# The shipped build: every program, library and benchmark, and the test programs of the
# tests below (target shipped_checks), with line tables for debug information. The
# test-only tools of tests/support are built here only when a test below runs them: the
# programs of the tree's bin/ that the selected tests name on their command lines.
shipped_tools() {
  ctest --test-dir build -N --show-only=json-v1 -R "$end_to_end|$single_precision" |
    /usr/bin/python3 -c '
import json, os, sys
tree = os.path.realpath(sys.argv[1])
programs = set()
for test in json.load(sys.stdin)["tests"]:
    for word in test.get("command", []):
        path = os.path.realpath(word)
        if path.startswith(os.path.join(tree, "bin") + os.sep):
            programs.add(os.path.relpath(path, tree))
print("\n".join(sorted(programs)))' build
}
# The targets a Ninja target of the tree depends on, one a line.
ninja_inputs() {
  ninja -C build -t query "$1" 2>/dev/null |
    awk '/^  input:/ {inputs = 1; next} /^  outputs:/ {inputs = 0} inputs {print $NF}'
}
# The benchmarks (bench/, run by hand) are compiled last: no test runs them, so they
# compile beside the tests, on the processor time the tests leave unused (the tests of
# the spooler's queue and of the other tools wait much of theirs). The tests start once
# the rest is built (the file below is written then).
shipped_needs_built=build/shipped-needs.built
shipped_build() {
  local tools needs
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANTA_DEBUG_INFO=-g1 \
    "${unity[@]}" "${linker[@]}" "${launcher[@]}" &&
    tools=$(shipped_tools) &&
    needs=$(comm -23 <(ninja_inputs shipped_checks | sort) <(ninja_inputs bench/all | sort)) &&
    # Nothing found (Ninja's query gave no inputs) would start the tests on a tree not built.
    { [[ -n $needs ]] || { echo "run-tests.sh: no inputs of shipped_checks found in build/" >&2; false; }; } &&
    cmake --build build --target $needs $tools -j "$jobs" &&
    touch "$shipped_needs_built" &&
    cmake --build build --target shipped_checks -j "$jobs"
}
shipped_tests() {
  ctest --test-dir build --output-on-failure -j "$jobs" -R "$end_to_end|$single_precision"
}
phase "build: sanitizers (build-asan)" asan_build
rm -f "$shipped_needs_built"
background "build: shipped (build), in the background" build/shipped-build.log \
  shipped_build
phase "tests: sanitizers" asan_tests

# ThreadSanitizer: scanshade and ray, rendering a 10,000-facet scene and the example with
# one worker thread per processor; any report fails the run.
tsan_build() {
  cmake -S . -B build-tsan -G Ninja -DORVANTA_TSAN=ON -DORVANTA_BENCH=OFF "${unity[@]}" \
    "${linker[@]}" "${launcher[@]}" >/dev/null
  cmake --build build-tsan --target scanshade ray scenegen -j "$jobs"
}
phase "build: ThreadSanitizer renderers" tsan_build
phase "ThreadSanitizer renders" ./scripts/tsan-render.sh build-tsan

# Fuzz smoke: each reader of outside data gets a short libFuzzer run, so that a
# regression shows at once. Longer runs: fuzz/run.sh TARGET SECONDS.
# Targets run side by side, one a processor, each for its 3 seconds. libFuzzer runs every
# seed input before it looks at the clock (the ray tracer's seeds take about 20 seconds
# under the sanitizers, the raster readers' one to three, the others' well under one) and
# then mutates until the time is up; at 10 seconds a target the mutation was most of the
# smoke's 9 minutes of processor time.
fuzz_seconds=3
fuzz_one() {
  local target=$1 log=$fuzz_build/fuzz-logs/$1.log
  if FUZZ_BUILD=$fuzz_build ./fuzz/run.sh "$target" "$fuzz_seconds" >"$log" 2>&1; then
    echo "$target: $(awk '/ files found in /{print $2}' "$log") seed inputs," \
      "$(grep -h 'number_of_executed_units' "$log" | awk '{print $2}') runs, no fault"
  else
    cat "$log" >&2
    echo "$target: fault found (input kept in $fuzz_build/artifacts/$target/)" >&2
    return 1
  fi
}
# A subshell of its own: its wait -n waits for its own targets only, never for the shipped
# build running in the background.
fuzz_smoke() (
  mkdir -p "$fuzz_build/fuzz-logs"
  src="" running=0 failed=0
  for src in fuzz/fuzz_*.cpp; do
    if ((running == jobs)); then
      wait -n || failed=1
      running=$((running - 1))
    fi
    fuzz_one "$(basename "$src" .cpp)" &
    running=$((running + 1))
  done
  while ((running > 0)); do
    wait -n || failed=1
    running=$((running - 1))
  done
  exit "$failed"
)
if [[ -n $fuzz_build ]]; then
  phase "fuzz smoke ($fuzz_seconds s a target, builds in $fuzz_build)" fuzz_smoke
fi

wait_background_step "$shipped_needs_built" "what the shipped tests need" || wait_background
phase "tests: end-to-end and single precision" shipped_tests
wait_background "the shipped benchmarks"
passed=yes
