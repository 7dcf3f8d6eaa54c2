// Line writing and reading of the maker's format for a 4096 x 4096 RGB image, as band
// lines in byte runs (data type 27) and as interleaved bytes (data type 28). Reports MB/s
// of pixel data (3 bytes a pixel). The image is a smooth gradient with flat areas, the
// kind of picture a renderer writes; files go to a temporary name removed afterwards.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "rqx/rqx.h"

namespace {

constexpr int kSize = 4096;

struct Planes {
  std::vector<unsigned char> r, g, b;
};

Planes line_of(int y) {
  Planes p{std::vector<unsigned char>(kSize), std::vector<unsigned char>(kSize), std::vector<unsigned char>(kSize)};
  for (int x = 0; x < kSize; ++x) {
    bool flat = (x / 512 + y / 512) % 2 == 0;
    p.r[size_t(x)] = flat ? 40 : uint8_t(x >> 4);
    p.g[size_t(x)] = flat ? 90 : uint8_t((x + y) >> 5);
    p.b[size_t(x)] = flat ? 200 : uint8_t(y >> 4);
  }
  return p;
}

const std::vector<Planes>& image() {
  static const std::vector<Planes> lines = [] {
    std::vector<Planes> v;
    for (int y = 0; y < kSize; ++y) v.push_back(line_of(y));
    return v;
  }();
  return lines;
}

bool write_image(const std::string& path, int type) {
  GFILE* f = rqx_open_w(path.c_str());
  if (!f) return false;
  int32_t values[3] = {kSize, kSize, type};
  for (int id = 1; id <= 3; ++id) rqx_set_hdr_data(f, id, &values[id - 1]);
  bool ok = true;
  for (const Planes& p : image()) {
    void* planes[3] = {const_cast<unsigned char*>(p.r.data()), const_cast<unsigned char*>(p.g.data()),
                       const_cast<unsigned char*>(p.b.data())};
    if (rqx_put_multiband_line(f, 3, planes) != 0) {
      ok = false;
      break;
    }
  }
  rqx_close(f);
  int32_t status = 0;
  rqx_get_env(RQX_ENV_LAST_STATUS, &status);
  return ok && status == 0;
}

void write_lines(benchmark::State& state) {
  int type = int(state.range(0));
  std::string path = plat_temp_name("calv_bench_", ".calv");
  image();
  for (auto _ : state) {
    if (!write_image(path, type)) {
      state.SkipWithError("writing failed");
      break;
    }
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 3);
}

void read_lines(benchmark::State& state) {
  int type = int(state.range(0));
  std::string path = plat_temp_name("calv_bench_", ".calv");
  if (!write_image(path, type)) {
    state.SkipWithError("writing the file to read failed");
    std::remove(path.c_str());
    return;
  }
  std::vector<unsigned char> r(kSize), g(kSize), b(kSize);
  for (auto _ : state) {
    GFILE* f = rqx_open_r(path.c_str());
    if (!f) {
      state.SkipWithError("open failed");
      break;
    }
    for (int y = 0; y < kSize; ++y)
      if (rqx_get_rgb_line(f, r.data(), g.data(), b.data()) != 0) {
        state.SkipWithError("read failed");
        break;
      }
    benchmark::DoNotOptimize(r.data());
    rqx_close(f);
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 3);
}

BENCHMARK(write_lines)->ArgName("data_type")->Arg(27)->Arg(28)->Unit(benchmark::kMillisecond);
BENCHMARK(read_lines)->ArgName("data_type")->Arg(27)->Arg(28)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
