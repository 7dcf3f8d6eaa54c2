// TIFF LZW and PackBits on a 4096 x 4096 RGB image, against libtiff on the same pixels in
// the same run, 8 rows a strip for both, on two pictures: a smooth gradient with flat
// areas (what a renderer writes) and a noisy one (random detail over a gradient, the
// worst case for both codings).
// - codec_*: the library's coder and decoder on the strips in memory, against libtiff
//   coding and decoding the same strips through a TIFF kept in memory (both decoders
//   decode the strips libtiff coded).
// - encode / decode: whole files through the library's line calls and libtiff's scanline
//   calls (files go to temporary names in /dev/shm when it exists, so that both measure
//   their own work: the library flushes a finished file to disk, libtiff does not).
// The benchmark's time is the library's; counters give MB/s of pixel data (3 bytes a
// pixel) for both and the ratio of the library's time to libtiff's (below 1: faster).
// libtiff is linked into this benchmark only.
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/libtiff_memory.h"
#include "platform/paths.h"
#include "rqx/rqx.h"
#include "rqx/rqx_module.h"
#include "bench/peer_timing.h"

namespace {

constexpr int kSize = 4096;
constexpr int kRowsPerStrip = 8;
constexpr size_t kRowBytes = size_t(kSize) * 3;
constexpr size_t kStripBytes = kRowBytes * kRowsPerStrip;
constexpr int kStrips = kSize / kRowsPerStrip;

enum Picture { kSmooth = 0, kNoisy = 1 };
const char* const kPictureNames[] = {"smooth", "noisy"};

// The picture as band rows and as interleaved rows.
struct Image {
  std::vector<unsigned char> r, g, b, rgb;
};

Image make_image(Picture picture) {
  Image m;
  size_t n = size_t(kSize) * kSize;
  m.r.resize(n);
  m.g.resize(n);
  m.b.resize(n);
  m.rgb.resize(3 * n);
  uint32_t noise = 2463534242u;
  auto next_noise = [&noise] {
    noise ^= noise << 13;
    noise ^= noise >> 17;
    noise ^= noise << 5;
    return noise;
  };
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      size_t i = size_t(y) * kSize + size_t(x);
      if (picture == kSmooth) {
        bool flat = (x / 512 + y / 512) % 2 == 0;
        m.r[i] = flat ? 40 : uint8_t(x >> 4);
        m.g[i] = flat ? 90 : uint8_t((x + y) >> 5);
        m.b[i] = flat ? 200 : uint8_t(y >> 4);
      } else {
        uint32_t v = next_noise();
        m.r[i] = uint8_t((x >> 4) + (v & 63));
        m.g[i] = uint8_t(((x + y) >> 5) + ((v >> 8) & 63));
        m.b[i] = uint8_t((y >> 4) + ((v >> 16) & 63));
      }
      m.rgb[3 * i] = m.r[i];
      m.rgb[3 * i + 1] = m.g[i];
      m.rgb[3 * i + 2] = m.b[i];
    }
  return m;
}

const Image& image(Picture picture) {
  static const Image smooth = make_image(kSmooth);
  static const Image noisy = make_image(kNoisy);
  return picture == kSmooth ? smooth : noisy;
}

void report(benchmark::State& state, double ours, double theirs) {
  double mb = double(state.iterations()) * kSize * kSize * 3 / 1e6;
  state.counters["rqx_MBps"] = benchmark::Counter(mb / ours);
  state.counters["libtiff_MBps"] = benchmark::Counter(mb / theirs);
  state.counters["time_vs_libtiff"] = benchmark::Counter(ours / theirs);
  state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 3);
  state.SetLabel(kPictureNames[state.range(1)]);
}

// Coded strips one after another.
struct Coded {
  std::vector<unsigned char> bytes;
  std::vector<size_t> starts;  // strip s is bytes [starts[s], starts[s + 1])
};

// Runs the library's job and libtiff's one after the other in every iteration (the
// iteration's time is the library's) and reports both; false after a failure.
template <typename Ours, typename Theirs>
bool time_both(benchmark::State& state, Ours ours, Theirs theirs, const char* failure) {
  peer_timing::Totals totals;
  if (!peer_timing::time_both(state, ours, theirs, failure, &totals)) return false;
  report(state, totals.ours, totals.theirs);
  return true;
}

using libtiff_memory::MemoryFile;
using libtiff_memory::open_memory;

void set_layout(TIFF* t, int compression) {
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kSize);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, kSize);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kRowsPerStrip);
}

// Codes every strip with libtiff into m; false on a failure.
bool libtiff_code_strips(MemoryFile& m, const Image& img, int compression) {
  m.bytes.clear();
  TIFF* t = open_memory(m, "w");
  if (!t) return false;
  set_layout(t, compression);
  bool ok = true;
  for (int s = 0; s < kStrips && ok; ++s)
    ok = TIFFWriteEncodedStrip(t, uint32_t(s), const_cast<unsigned char*>(&img.rgb[size_t(s) * kStripBytes]),
                               tmsize_t(kStripBytes)) == tmsize_t(kStripBytes);
  TIFFClose(t);
  return ok;
}

// The coded strips libtiff wrote into m, as they are stored.
bool libtiff_raw_strips(MemoryFile& m, Coded& out) {
  TIFF* t = open_memory(m, "r");
  if (!t) return false;
  out.bytes.clear();
  out.starts.assign(1, 0);
  bool ok = true;
  for (int s = 0; s < kStrips && ok; ++s) {
    tmsize_t n = tmsize_t(TIFFRawStripSize(t, uint32_t(s)));
    out.bytes.resize(out.starts.back() + size_t(n));
    ok = n > 0 && TIFFReadRawStrip(t, uint32_t(s), &out.bytes[out.starts.back()], n) == n;
    out.starts.push_back(out.bytes.size());
  }
  TIFFClose(t);
  return ok;
}

bool libtiff_decode_strips(MemoryFile& m, std::vector<unsigned char>& strip) {
  TIFF* t = open_memory(m, "r");
  if (!t) return false;
  bool ok = true;
  for (int s = 0; s < kStrips && ok; ++s)
    ok = TIFFReadEncodedStrip(t, uint32_t(s), strip.data(), tmsize_t(kStripBytes)) == tmsize_t(kStripBytes);
  benchmark::DoNotOptimize(strip.data());
  TIFFClose(t);
  return ok;
}

// ---- The library's codecs on the same strips ---------------------------------------------

// The output buffer of rqx_code_strips, sized (and its pages touched) before the timing.
void make_room(Coded& out) { out.bytes.resize(size_t(kStrips) * (2 * kStripBytes + 64)); }

bool rqx_code_strips(const Image& img, int compression, Coded& out, GLZWENC* state, GFILE* f) {
  out.starts.assign(1, 0);
  size_t at = 0;
  for (int s = 0; s < kStrips; ++s) {
    const unsigned char* strip = &img.rgb[size_t(s) * kStripBytes];
    if (compression == COMPRESSION_LZW) {
      at += RQX_tif_lzw(strip, &out.bytes[at], out.bytes.size() - at, kStripBytes, state, f);
    } else {
      for (int r = 0; r < kRowsPerStrip; ++r)
        at += RQX_packBits(strip + size_t(r) * kRowBytes, &out.bytes[at], out.bytes.size() - at, kRowBytes, f);
    }
    if (f->status) return false;
    out.starts.push_back(at);
  }
  return true;
}

bool rqx_decode_strips(const Coded& in, int compression, std::vector<unsigned char>& strip, GFILE* f) {
  for (int s = 0; s < kStrips; ++s) {
    const unsigned char* src = &in.bytes[in.starts[size_t(s)]];
    size_t n = in.starts[size_t(s) + 1] - in.starts[size_t(s)];
    if (compression == COMPRESSION_LZW) {
      if (!RQX_un_lzw(src, n, strip.data(), 8, kStripBytes, f)) return false;
    } else {
      size_t used = 0;
      for (int r = 0; r < kRowsPerStrip; ++r)
        used += RQX_unpackBits(src + used, n - used, strip.data() + size_t(r) * kRowBytes, kRowBytes, f);
      if (f->status) return false;
    }
  }
  benchmark::DoNotOptimize(strip.data());
  return true;
}

// range(0): TIFF compression code (5 LZW, 32773 PackBits); range(1): picture.
void codec_encode(benchmark::State& state) {
  int compression = int(state.range(0));
  const Image& img = image(Picture(state.range(1)));
  GFILE* f = RQX_new_record();
  GLZWENC lzw{};
  Coded coded;
  make_room(coded);
  MemoryFile theirs_file;
  theirs_file.bytes.reserve(coded.bytes.size());
  auto ours = [&] { return rqx_code_strips(img, compression, coded, &lzw, f); };
  auto theirs = [&] { return libtiff_code_strips(theirs_file, img, compression); };
  bool ok = time_both(state, ours, theirs, "coding failed");
  if (ok) state.counters["rqx_coded_MB"] = benchmark::Counter(double(coded.starts.back()) / 1e6);
  RQX_tif_lzw_release(&lzw);
  RQX_free_record(f);
}

void codec_decode(benchmark::State& state) {
  int compression = int(state.range(0));
  const Image& img = image(Picture(state.range(1)));
  GFILE* f = RQX_new_record();
  Coded coded;
  MemoryFile theirs_file;
  std::vector<unsigned char> strip(kStripBytes);
  // Both decoders decode the strips libtiff coded.
  if (!libtiff_code_strips(theirs_file, img, compression) || !libtiff_raw_strips(theirs_file, coded)) {
    state.SkipWithError("coding the strips to decode failed");
  } else {
    auto ours = [&] { return rqx_decode_strips(coded, compression, strip, f); };
    auto theirs = [&] { return libtiff_decode_strips(theirs_file, strip); };
    time_both(state, ours, theirs, "decoding failed");
  }
  RQX_free_record(f);
}

// ---- Whole files -------------------------------------------------------------------------

// A temporary name in memory (/dev/shm) when the machine has one, else in the temporary
// directory.
std::string whole_file_name(const char* prefix) {
  static const bool shm = plat_path_exists("/dev/shm/.");
  std::string name = plat_temp_name(prefix, ".tif");
  if (!shm) return name;
  return "/dev/shm/" + name.substr(name.find_last_of('/') + 1);
}

bool write_ours(const std::string& path, int compression, const Image& m) {
  GFILE* f = rqx_open_w(path.c_str());
  if (!f) return false;
  int32_t standard = 1, width = kSize, height = kSize, type = 28, rps = kRowsPerStrip;
  rqx_set_hdr_data(f, RQX_HDR_STANDARD, &standard);
  rqx_set_hdr_data(f, RQX_HDR_WIDTH, &width);
  rqx_set_hdr_data(f, RQX_HDR_HEIGHT, &height);
  rqx_set_hdr_data(f, RQX_HDR_DATA_TYPE, &type);
  rqx_set_hdr_data(f, RQX_HDR_COMPRESSION, &compression);
  rqx_set_hdr_data(f, RQX_HDR_ROWS_PER_STRIP, &rps);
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

bool write_libtiff(const std::string& path, int compression, const Image& m) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (!t) return false;
  set_layout(t, compression);
  bool ok = true;
  for (int y = 0; y < kSize && ok; ++y)
    ok = TIFFWriteScanline(t, const_cast<unsigned char*>(&m.rgb[size_t(y) * kRowBytes]), uint32_t(y), 0) == 1;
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

void encode(benchmark::State& state) {
  int compression = int(state.range(0));
  const Image& img = image(Picture(state.range(1)));
  std::string ours_path = whole_file_name("tiff_bench_");
  std::string their_path = whole_file_name("tiff_bench_lt_");
  auto ours = [&] { return write_ours(ours_path, compression, img); };
  auto theirs = [&] { return write_libtiff(their_path, compression, img); };
  time_both(state, ours, theirs, "writing failed");
  std::remove(ours_path.c_str());
  std::remove(their_path.c_str());
}

// Both readers read the same file, written by libtiff.
void decode(benchmark::State& state) {
  int compression = int(state.range(0));
  std::string path = whole_file_name("tiff_bench_");
  if (!write_libtiff(path, compression, image(Picture(state.range(1))))) {
    state.SkipWithError("writing the file to read failed");
    std::remove(path.c_str());
    return;
  }
  std::vector<unsigned char> row(size_t(kSize) * 4);
  auto ours = [&] { return read_ours(path, row); };
  auto theirs = [&] { return read_libtiff(path, row); };
  time_both(state, ours, theirs, "reading failed");
  std::remove(path.c_str());
}

void cases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"compression", "picture"});
  for (int compression : {COMPRESSION_LZW, COMPRESSION_PACKBITS})
    for (int picture : {kSmooth, kNoisy}) b->Args({compression, picture});
  b->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(codec_encode)->Apply(cases);
BENCHMARK(codec_decode)->Apply(cases);
BENCHMARK(encode)->Apply(cases);
BENCHMARK(decode)->Apply(cases);

}  // namespace

BENCHMARK_MAIN();
