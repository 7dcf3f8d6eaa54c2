// Timing our job against a peer's (libtiff, giflib ...) on the same data in one benchmark
// run, so that the ratio the counters report holds however loaded the machine is.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace peer_timing {

// Seconds of each side added up over the iterations, and the best single ratio.
struct Totals {
  double ours = 0;
  double theirs = 0;
  double best_ratio = 1e9;
};

inline double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs our job and the peer's one after the other in every iteration (the iteration's
// time is ours) and adds both to `totals`; false, the benchmark skipped with `failure`,
// after either fails.
template <typename Ours, typename Theirs>
bool time_both(benchmark::State& state, Ours ours, Theirs theirs, const char* failure, Totals* totals) {
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    bool ok = ours();
    double t = seconds_since(start);
    start = std::chrono::steady_clock::now();
    ok = theirs() && ok;
    double u = seconds_since(start);
    totals->ours += t;
    totals->theirs += u;
    totals->best_ratio = std::min(totals->best_ratio, t / u);
    state.SetIterationTime(t);
    if (!ok) {
      state.SkipWithError(failure);
      return false;
    }
  }
  return true;
}

// Both speeds in megapixels per second, their ratio (below 1: ours is faster) and the best
// single ratio, from the totals of time_both over jobs of `pixels` pixels each.
inline void report_megapixels(benchmark::State& state, const Totals& totals, double pixels,
                              const std::string& peer) {
  double mp = double(state.iterations()) * pixels / 1e6;
  state.counters["rqx_MPps"] = benchmark::Counter(mp / totals.ours);
  state.counters[peer + "_MPps"] = benchmark::Counter(mp / totals.theirs);
  state.counters["ratio_vs_" + peer] = benchmark::Counter(totals.ours / totals.theirs);
  state.counters["best_ratio"] = benchmark::Counter(totals.best_ratio);
}

}  // namespace peer_timing
