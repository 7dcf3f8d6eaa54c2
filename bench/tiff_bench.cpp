// TIFF writing and reading of a 4096 x 4096 RGB image with LZW and PackBits, through the
// library and through libtiff on the same pixels in the same run, 8 rows a strip for
// both. The benchmark's time is the library's; counters give MB/s of pixel data (3 bytes
// a pixel) for both and the ratio of the library's time to libtiff's (below 1: faster).
// libtiff is linked into this benchmark only. Files go to temporary names.
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "rqx/rqx.h"

namespace {

constexpr int kSize = 4096;
constexpr int kRowsPerStrip = 8;

// A smooth gradient with flat areas, the kind of picture a renderer writes, as band rows
// and as interleaved rows.
struct Image {
  std::vector<unsigned char> r, g, b, rgb;
};

const Image& image() {
  static const Image img = [] {
    Image m;
    size_t n = size_t(kSize) * kSize;
    m.r.resize(n);
    m.g.resize(n);
    m.b.resize(n);
    m.rgb.resize(3 * n);
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        size_t i = size_t(y) * kSize + size_t(x);
        bool flat = (x / 512 + y / 512) % 2 == 0;
        m.r[i] = flat ? 40 : uint8_t(x >> 4);
        m.g[i] = flat ? 90 : uint8_t((x + y) >> 5);
        m.b[i] = flat ? 200 : uint8_t(y >> 4);
        m.rgb[3 * i] = m.r[i];
        m.rgb[3 * i + 1] = m.g[i];
        m.rgb[3 * i + 2] = m.b[i];
      }
    return m;
  }();
  return img;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool write_ours(const std::string& path, int compression) {
  GFILE* f = rqx_open_w(path.c_str());
  if (!f) return false;
  int32_t standard = 1, width = kSize, height = kSize, type = 28, rps = kRowsPerStrip;
  rqx_set_hdr_data(f, RQX_HDR_STANDARD, &standard);
  rqx_set_hdr_data(f, RQX_HDR_WIDTH, &width);
  rqx_set_hdr_data(f, RQX_HDR_HEIGHT, &height);
  rqx_set_hdr_data(f, RQX_HDR_DATA_TYPE, &type);
  rqx_set_hdr_data(f, RQX_HDR_COMPRESSION, &compression);
  rqx_set_hdr_data(f, RQX_HDR_ROWS_PER_STRIP, &rps);
  const Image& m = image();
  bool ok = true;
  for (int y = 0; y < kSize && ok; ++y) {
    size_t at = size_t(y) * kSize;
    ok = rqx_put_rgb_line(f, const_cast<unsigned char*>(&m.r[at]), const_cast<unsigned char*>(&m.g[at]),
                          const_cast<unsigned char*>(&m.b[at])) == 0;
  }
  rqx_close(f);
  int32_t status = 0;
  rqx_get_env(RQX_ENV_LAST_STATUS, &status);
  return ok && status == 0;
}

bool write_libtiff(const std::string& path, int compression) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (!t) return false;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kSize);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, kSize);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kRowsPerStrip);
  const Image& m = image();
  bool ok = true;
  for (int y = 0; y < kSize && ok; ++y)
    ok = TIFFWriteScanline(t, const_cast<unsigned char*>(&m.rgb[size_t(y) * 3 * kSize]), uint32_t(y), 0) == 1;
  TIFFClose(t);
  return ok;
}

bool read_ours(const std::string& path, std::vector<unsigned char>& row) {
  GFILE* f = rqx_open_r(path.c_str());
  if (!f) return false;
  bool ok = true;
  for (int y = 0; y < kSize && ok; ++y) ok = rqx_get_interleaved_line(f, row.data()) == 0;
  benchmark::DoNotOptimize(row.data());
  rqx_close(f);
  return ok;
}

bool read_libtiff(const std::string& path, std::vector<unsigned char>& row) {
  TIFF* t = TIFFOpen(path.c_str(), "r");
  if (!t) return false;
  bool ok = true;
  for (int y = 0; y < kSize && ok; ++y) ok = TIFFReadScanline(t, row.data(), uint32_t(y), 0) == 1;
  benchmark::DoNotOptimize(row.data());
  TIFFClose(t);
  return ok;
}

void report(benchmark::State& state, double ours, double theirs) {
  double mb = double(state.iterations()) * kSize * kSize * 3 / 1e6;
  state.counters["rqx_MBps"] = benchmark::Counter(mb / ours);
  state.counters["libtiff_MBps"] = benchmark::Counter(mb / theirs);
  state.counters["time_vs_libtiff"] = benchmark::Counter(ours / theirs);
  state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 3);
}

// range(0): TIFF compression code (5 LZW, 32773 PackBits).
void encode(benchmark::State& state) {
  int compression = int(state.range(0));
  std::string ours_path = plat_temp_name("tiff_bench_", ".tif");
  std::string their_path = plat_temp_name("tiff_bench_lt_", ".tif");
  image();
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    bool ok = write_ours(ours_path, compression);
    double t = seconds_since(start);
    ours += t;
    start = std::chrono::steady_clock::now();
    ok = write_libtiff(their_path, compression) && ok;
    theirs += seconds_since(start);
    state.SetIterationTime(t);
    if (!ok) {
      state.SkipWithError("writing failed");
      break;
    }
  }
  std::remove(ours_path.c_str());
  std::remove(their_path.c_str());
  report(state, ours, theirs);
}

// Both readers read the same file, written by libtiff.
void decode(benchmark::State& state) {
  int compression = int(state.range(0));
  std::string path = plat_temp_name("tiff_bench_", ".tif");
  if (!write_libtiff(path, compression)) {
    state.SkipWithError("writing the file to read failed");
    std::remove(path.c_str());
    return;
  }
  std::vector<unsigned char> row(size_t(kSize) * 4);
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    bool ok = read_ours(path, row);
    double t = seconds_since(start);
    ours += t;
    start = std::chrono::steady_clock::now();
    ok = read_libtiff(path, row) && ok;
    theirs += seconds_since(start);
    state.SetIterationTime(t);
    if (!ok) {
      state.SkipWithError("reading failed");
      break;
    }
  }
  std::remove(path.c_str());
  report(state, ours, theirs);
}

BENCHMARK(encode)->ArgName("compression")->Arg(5)->Arg(32773)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(decode)->ArgName("compression")->Arg(5)->Arg(32773)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
