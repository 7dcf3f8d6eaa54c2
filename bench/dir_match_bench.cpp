// The file picker's file list against find and sort, in the same run: a directory of
// 10,000 files named with letters, digits, "-" and ".", a fifth of them ending in ".rgb"
// in some letter case, listed by dir_match_files with "*.rgb" and by
// `find DIR -maxdepth 1 -type f -iname '*.rgb' | LC_ALL=C sort -f`. The two lists are
// compared first. The benchmark's time is ours; counters give names scanned per second
// for both and the ratio of our time to the pipeline's (below 1: faster).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/peer_timing.h"
#include "forms/dirscan.h"
#include "platform/paths.h"

extern char** environ;

int qz_printf_ui(int, const char*) { return 0; }

namespace {

constexpr int kFiles = 10000;

// A directory of the benchmark's files, removed at the end.
class Files {
 public:
  Files() : dir_(plat_temp_name("dirmatch", "")) {
    std::filesystem::create_directories(dir_);
    std::mt19937 random(12345);
    const std::string chars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-.";
    const char* endings[] = {".rgb", ".RGB", ".Rgb", ".tif", ".rgbx", ".txt", "", ".bmp", ".rg", ".tIf"};
    for (int i = 0; i < kFiles; ++i) {
      std::string name;
      const int length = 3 + int(random() % 20);
      for (int k = 0; k < length; ++k) name += chars[random() % chars.size()];
      name += endings[random() % 10];
      name += "-" + std::to_string(i);  // every name its own
      if (i % 5 == 0) name += (i % 3 ? ".rgb" : ".RGB");
      std::ofstream(dir_ + "/" + name).put('x');
    }
    std::filesystem::create_directory(dir_ + "/sub.rgb");  // a directory is not listed
  }
  ~Files() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

// find | sort, each from an argument vector; the names sort prints without DIR/, or
// false when either fails.
bool find_and_sort(const std::string& dir, std::vector<std::string>* names) {
  int find_out[2], sort_out[2];
  if (pipe(find_out) != 0) return false;
  if (pipe(sort_out) != 0) return false;
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("LC_ALL=", 0) != 0) env_text.push_back(*e);
  env_text.push_back("LC_ALL=C");
  std::vector<char*> env;
  for (std::string& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  auto spawn = [&](std::vector<std::string> argv, int in, int out, pid_t* pid) {
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in >= 0) posix_spawn_file_actions_adddup2(&actions, in, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    for (int fd : {find_out[0], find_out[1], sort_out[0], sort_out[1]})
      posix_spawn_file_actions_addclose(&actions, fd);
    const int rc = posix_spawnp(pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0;
  };
  pid_t find = 0, sort = 0;
  bool ok = spawn({"find", dir, "-maxdepth", "1", "-type", "f", "-iname", "*.rgb"}, -1,
                  find_out[1], &find);
  ok = spawn({"sort", "-f"}, find_out[0], sort_out[1], &sort) && ok;
  close(find_out[0]);
  close(find_out[1]);
  close(sort_out[1]);
  std::string text;
  char buffer[65536];
  ssize_t n;
  while ((n = read(sort_out[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
  close(sort_out[0]);
  int status = 0;
  for (pid_t pid : {find, sort}) {
    if (pid > 0 && (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0))
      ok = false;
  }
  names->clear();
  const std::string prefix = dir + "/";
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    if (line.rfind(prefix, 0) != 0) return false;
    names->push_back(line.substr(prefix.size()));
    at = end + 1;
  }
  return ok;
}

void BM_DirMatchFiles(benchmark::State& state) {
  Files files;
  std::vector<std::string> theirs;
  const std::vector<std::string> ours = dir_match_files(files.dir(), "*.rgb");
  if (!find_and_sort(files.dir(), &theirs)) {
    state.SkipWithError("find or sort failed");
    return;
  }
  if (ours != theirs || ours.size() < kFiles / 5) {
    state.SkipWithError("dir_match_files and find | sort -f give different lists");
    return;
  }
  peer_timing::Totals totals;
  std::vector<std::string> listed;
  peer_timing::time_both(
      state, [&] { return dir_match_files(files.dir(), "*.rgb").size() == ours.size(); },
      [&] { return find_and_sort(files.dir(), &listed) && listed.size() == ours.size(); },
      "a list came out short", &totals);
  const double names = double(state.iterations()) * kFiles;
  state.counters["ours_names_per_s"] = benchmark::Counter(names / totals.ours);
  state.counters["find_sort_names_per_s"] = benchmark::Counter(names / totals.theirs);
  state.counters["ratio_vs_find_sort"] = benchmark::Counter(totals.ours / totals.theirs);
  state.counters["best_ratio"] = benchmark::Counter(totals.best_ratio);
  state.counters["listed"] = benchmark::Counter(double(ours.size()));
}
BENCHMARK(BM_DirMatchFiles)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
