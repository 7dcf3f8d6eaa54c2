// Sequential line reads through the raster file library's file back ends (stdio stream,
// file handle, memory-mapped view), made the way format modules make them: through the
// I/O slots of a GFILE record. Reports MB/s for 4096-pixel RGB lines and 1000-byte lines
// over one 64 MiB temporary file, created once and removed at exit.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "rqx/rqx_module.h"

namespace {

constexpr int64_t kFileBytes = 64ll << 20;
constexpr int64_t kRgbLine = 4096 * 3;
constexpr int64_t kShortLine = 1000;

std::string g_path;

bool make_file(const std::string& path) {
  FILE* f = plat_fopen(path.c_str(), "wb");
  if (!f) return false;
  std::vector<unsigned char> block(1 << 20);
  uint32_t x = 12345;
  for (int64_t written = 0; written < kFileBytes; written += block.size()) {
    for (unsigned char& b : block) {
      x = x * 1664525u + 1013904223u;
      b = static_cast<unsigned char>(x >> 24);
    }
    if (std::fwrite(block.data(), 1, block.size(), f) != block.size()) {
      std::fclose(f);
      return false;
    }
  }
  return std::fclose(f) == 0;
}

enum class Backend { kStdio, kWin, kMmap };

// A record on the back end with the file open for reading, or null.
GFILE* open_record(Backend backend) {
  GFILE* file = RQX_new_record();
  if (!file) return nullptr;
  file->open_mode = RQX_MODE_READ;
  if (backend == Backend::kStdio) {
    RQX_setup_stdio_funcs(file);
    file->file = RQX_stdio_fopen(g_path.c_str(), "rb");
  } else {
    RQX_setup_WIN_funcs(file);
    file->file = RQX_WIN_fopen(g_path.c_str(), "rb");
  }
  if (file->file && backend == Backend::kMmap && RQX_mmap_exec(file, 1) != 0) {
    file->fclose(file->file);
    file->file = nullptr;
  }
  if (!file->file) {
    RQX_free_record(file);
    return nullptr;
  }
  return file;
}

void close_record(GFILE* file) {
  if (file->mmap) RQX_mmap_cleanup(file);
  file->fclose(file->file);
  file->file = nullptr;
  RQX_free_record(file);
}

void read_lines(benchmark::State& state, Backend backend) {
  const size_t line = static_cast<size_t>(state.range(0));
  GFILE* file = open_record(backend);
  if (!file) {
    state.SkipWithError("cannot open the temporary file on this back end");
    return;
  }
  std::vector<unsigned char> buffer(line);
  for (auto _ : state) {
    if (file->fread(buffer.data(), line, 1, file->file) != 1) {
      // End of the file: start again from the top, as a reader of the next image would.
      file->fseek(file->file, 0, 0);
      if (file->fread(buffer.data(), line, 1, file->file) != 1) {
        state.SkipWithError("read failed");
        break;
      }
    }
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(line));
  close_record(file);
}

}  // namespace

int main(int argc, char** argv) {
  const struct {
    const char* name;
    Backend backend;
  } backends[] = {{"stdio", Backend::kStdio}, {"WIN", Backend::kWin}, {"mmap", Backend::kMmap}};
  for (const auto& b : backends)
    benchmark::RegisterBenchmark(b.name, read_lines, b.backend)
        ->ArgName("line_bytes")
        ->Arg(kRgbLine)
        ->Arg(kShortLine);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  g_path = plat_temp_name("rqx_bench_", ".dat");
  if (!make_file(g_path)) {
    std::fprintf(stderr, "rqx_bench: cannot write %s\n", g_path.c_str());
    std::remove(g_path.c_str());
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::remove(g_path.c_str());
  return 0;
}
