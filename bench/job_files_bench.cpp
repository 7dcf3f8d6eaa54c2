// The render job form's hand-over of a frame range: one response file per frame written
// into a fresh job directory by write_response_files, against the C library's plain
// fopen/fputs/fclose of the same bytes into another (no letter-case match, no writing
// beside the name), in the same run. The benchmark's time is ours; counters give files
// per second for both and the ratio of our time to the plain writes' (below 1: faster).
// Two range lengths show whether the cost a file stays the same as the folder fills.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/peer_timing.h"
#include "jobpanel/jobs.h"
#include "platform/paths.h"

int qz_printf_ui(int, const char*) { return 0; }

namespace {

std::vector<QueuedJob> range_jobs(int frames) {
  JobQueue queue;
  JobValues v;
  v.bits = OPT_ANTIALIAS_HIGH | OPT_REGION;
  v.left = 10, v.top = 20, v.right = 300, v.bottom = 200;
  v.design = "/work/drawings/house.dgn";
  for (int n : range_frames(1, frames)) {
    v.output = frame_line(n, "/work/out", "bas");
    queue.add(v);
  }
  return queue.jobs();
}

bool plain_writes(const std::string& dir, const std::vector<QueuedJob>& jobs) {
  bool ok = true;
  for (const QueuedJob& job : jobs) {
    FILE* f = std::fopen((dir + response_name(job.name)).c_str(), "wb");
    if (!f) return false;
    for (const std::string& line : response_lines(job.values))
      ok = ok && std::fputs(line.c_str(), f) >= 0 && std::fputs("\r\n", f) >= 0;
    ok = std::fclose(f) == 0 && ok;
  }
  return ok;
}

void BM_ResponseFilesOfARange(benchmark::State& state) {
  const int frames = int(state.range(0));
  const std::vector<QueuedJob> jobs = range_jobs(frames);
  const std::string root = plat_temp_name("jobfiles", "");
  int round = 0;
  // Each side writes into a folder of its own, new at every iteration; all are removed at
  // the end, so that neither side's time holds a removal.
  auto fresh = [&](const char* side) {
    const std::string dir = root + "/" + side + std::to_string(round) + "/";
    std::filesystem::create_directories(dir);
    return dir;
  };
  std::string failed;
  peer_timing::Totals totals;
  peer_timing::time_both(
      state,
      [&] {
        ++round;
        return write_response_files(fresh("ours"), jobs, &failed);
      },
      [&] { return plain_writes(fresh("plain"), jobs); }, "a response file was not written", &totals);
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  const double files = double(state.iterations()) * frames;
  state.counters["ours_files_per_s"] = benchmark::Counter(files / totals.ours);
  state.counters["plain_files_per_s"] = benchmark::Counter(files / totals.theirs);
  state.counters["ratio_vs_plain"] = benchmark::Counter(totals.ours / totals.theirs);
  state.counters["best_ratio"] = benchmark::Counter(totals.best_ratio);
}
BENCHMARK(BM_ResponseFilesOfARange)->Arg(1000)->Arg(8000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
