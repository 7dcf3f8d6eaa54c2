// RGB_put_block of a 1280 x 1024 image on a screen of that size, in the 8-bit mode (the
// 6 x 6 x 6 cube) and the 15-bit mode (5 bits a component), against ImageMagick's ordered
// dither of the same image to 6 and 32 levels a component (-ordered-dither o4x4,6 and
// o4x4,32) on one thread, timed with its own -bench in the same run. The benchmark's
// time is RGB_put_block's; counters give both per-frame times in milliseconds and their
// ratio (below 1: ours is faster). The peer's frame includes reading its image.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/child_process.h"
#include "bench/layer_program.h"
#include "bench/peer_timing.h"
#include "forms/layer.h"
#include "forms/rgb.h"
#include "platform/win/surface.h"

namespace {

constexpr int kWidth = 1280, kHeight = 1024;
constexpr int kPeerFrames = 10;

// A smooth image with some texture, as three planes.
struct Image {
  std::vector<uint8_t> red, green, blue;
  Image() : red(size_t(kWidth) * kHeight), green(red.size()), blue(red.size()) {
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const size_t k = size_t(y) * kWidth + size_t(x);
        red[k] = uint8_t(x * 255 / (kWidth - 1));
        green[k] = uint8_t(y * 255 / (kHeight - 1));
        blue[k] = uint8_t((x ^ y) & 0xFF);
      }
  }
};
const Image& image() {
  static const Image i;
  return i;
}

// The image as a PPM for the peer.
std::string peer_image() {
  static std::string path;
  if (!path.empty()) return path;
  char name[] = "/tmp/rgb_bench_XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return {};
  close(fd);
  FILE* f = std::fopen(name, "wb");
  if (!f) return {};
  std::fprintf(f, "P6\n%d %d\n255\n", kWidth, kHeight);
  const Image& i = image();
  for (size_t k = 0; k < i.red.size(); ++k) {
    const uint8_t p[3] = {i.red[k], i.green[k], i.blue[k]};
    std::fwrite(p, 1, 3, f);
  }
  std::fclose(f);
  path = name;
  return path;
}

// Seconds a frame of ImageMagick's dither takes on one thread; -1 when it cannot be run.
double peer_frame(const std::string& levels) {
  const std::string in = peer_image();
  std::string text;
  if (in.empty() ||
      !child_process::output({"/usr/bin/convert", "-bench", std::to_string(kPeerFrames), in,
                              "-ordered-dither", "o4x4," + levels, "null:"},
                             &text))
    return -1;
  // "Performance[1]: 10i 4.413ips ..."
  const size_t at = text.find("Performance[1]:");
  if (at == std::string::npos) return -1;
  const size_t i = text.find("i ", at);
  if (i == std::string::npos) return -1;
  const double ips = std::atof(text.c_str() + i + 2);
  return ips > 0 ? 1.0 / ips : -1;
}

void BM_RgbPutBlock(benchmark::State& state) {
  const int depth = int(state.range(0));
  const std::string levels = depth == 8 ? "6" : "32";
  plat_screen_configure(kWidth, kHeight, depth);
  double ours = 0;
  bool drawn = true;
  layer_program::run("rgb_bench", [&] {
    if (Enter_tools() != 0) return;
    int w = 0;
    Create_win_ex(0, 0, "Image", 0, 0, kWidth - 1, kHeight - 1, &w);
    Display_win(w);
    RGB_init(w, depth);
    RGB_win_init(w);
    const Image& i = image();
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      drawn = RGB_put_block(w, 0, kWidth - 1, 0, kHeight - 1, i.red.data(), i.green.data(),
                            i.blue.data(), kWidth) == 0 && drawn;
      const double t = peer_timing::seconds_since(start);
      ours += t;
      state.SetIterationTime(t);
    }
  });
  if (!drawn || RGB_mode() != depth) {
    state.SkipWithError("RGB_put_block did not draw in the mode");
    return;
  }
  const double theirs = peer_frame(levels);
  if (theirs <= 0) {
    state.SkipWithError("/usr/bin/convert -bench did not run (imagemagick)");
    return;
  }
  const double frame = ours / double(state.iterations());
  state.counters["ours_ms_per_frame"] = benchmark::Counter(frame * 1e3);
  state.counters["magick_ms_per_frame"] = benchmark::Counter(theirs * 1e3);
  state.counters["ratio_vs_magick"] = benchmark::Counter(frame / theirs);
}
BENCHMARK(BM_RgbPutBlock)->Arg(8)->Arg(15)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
