// retoucher's filters and rotation against OpenCV on the same 20-megapixel grey image in one
// run, both on one thread: Sobel (ours in one pass, OpenCV's dx and dy passes and the same
// combination of their magnitudes), 9 x 9 smoothing (cv::blur) and a 30-degree rotation by
// cubic convolution with parameter -0.75 (cv::warpAffine, INTER_CUBIC, the same output
// grid). ratio_vs_opencv is our time over OpenCV's.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/peer_timing.h"
#include "forms/layer.h"
#include "platform/win/surface.h"
#include "retoucher/filters.h"
#include "retoucher/geomfit.h"
#include "retoucher/retoucher.h"
#include "retoucher/warp.h"

namespace {

constexpr int kImageW = 5477, kImageH = 3652;  // 20 megapixels
constexpr int kScreenW = 1280, kScreenH = 1024, kDepth = 24;
constexpr int kSmoothing = 9;
constexpr double kDegrees = 30.0, kCubic = -0.75;

// State that set_up fills once and all three benchmarks then share. They only read the image,
// table and grid, while each one overwrites `out`, so nothing in `out` outlasts the benchmark that
// wrote it.
struct FilterScene {
  cv::Mat image;  // the band's pixels, shared with OpenCV
  std::vector<uint8_t> out;
  int16_t identity[256];
  // The rotation: inverse coefficients and the output grid.
  double inverse[6] = {};
  // Limits of the rotated image in output coordinates, taken at pixel centres, then the size of
  // the grid laid over them.
  double row_min = 0, row_max = 0, col_min = 0, col_max = 0;
  int rows = 0, columns = 0;
};

FilterScene& filter_scene() {
  static FilterScene s;
  return s;
}

// Must succeed before any benchmark runs: the image, the rotation and the size of `out` all come
// from here. The order inside matters too, as the corners need `forward`, the grid size needs the
// corners, and `out` needs the grid size.
bool set_up() {
  reset_retoucher();
  if (Enter_tools() != 0) return false;
  Set_msg_field_count(4);
  Create_msg_strip();
  FilterScene& s = filter_scene();
  s.image.create(kImageH, kImageW, CV_8UC1);
  // Values stay between 128 - 60 + 0 = 68 and 128 + 60 + 31 = 219, so the cast to a byte never
  // wraps.
  for (int y = 0; y < kImageH; ++y)
    for (int x = 0; x < kImageW; ++x)
      s.image.ptr<uint8_t>(y)[x] = uint8_t(128 + 60 * std::sin(x / 37.0) * std::cos(y / 23.0) + ((x * 7 + y * 13) & 31));
  for (int i = 0; i < 256; ++i) s.identity[i] = int16_t(i);
  double forward[6];
  // The factor turns degrees into radians: 30 becomes about 0.5236.
  if (load_trans(0, 0, 1, 1, kDegrees * 0.0174532925199433, 0, forward, s.inverse) != 0) return false;
  double R[4], C[4];
  // Pixel centres lie at half coordinates, so the corner centres run from 0.5 to 3651.5 down and
  // to 5476.5 across. A rotated rectangle's extremes are at its corners, so these four points give
  // the whole bounding box.
  eval_corners(0.5, 0.5, kImageH - 0.5, kImageW - 0.5, 1, forward, R, C);
  s.row_min = std::min({R[0], R[1], R[2], R[3]}), s.row_max = std::max({R[0], R[1], R[2], R[3]});
  s.col_min = std::min({C[0], C[1], C[2], C[3]}), s.col_max = std::max({C[0], C[1], C[2], C[3]});
  if (!warp_output_size(s.col_min, s.row_min, s.col_max, s.row_max, 1, 1, &s.rows, &s.columns)) return false;
  // One buffer serves every filter, so it takes the larger need: the filters write about 20
  // million pixels, the rotation's bounding box holds nearly twice that.
  s.out.resize(std::max(size_t(kImageW) * kImageH, size_t(s.rows) * size_t(s.columns)));
  return true;
}

void BM_Sobel(benchmark::State& state) {
  cv::setNumThreads(1);
  FilterScene& s = filter_scene();
  cv::Mat gx, gy, ax, ay, m, theirs;
  peer_timing::Totals totals;
  peer_timing::time_both(
      state, [&] { return sobel_l(s.image.data, s.out.data(), kImageH, kImageW, s.identity) == 0; },
      [&] {
        // Derivatives of bytes under the 3 x 3 kernel reach 1020 either way, hence the signed
        // 16-bit results. The final scale of 0.25 brings 1020 back to 255.
        cv::Sobel(s.image, gx, CV_16S, 1, 0, 3);
        cv::Sobel(s.image, gy, CV_16S, 0, 1, 3);
        ax = cv::abs(gx);
        ay = cv::abs(gy);
        cv::max(ax, ay, m);
        m.convertTo(theirs, CV_8U, 0.25);
        return !theirs.empty();
      },
      "a filter failed", &totals);
  peer_timing::report_megapixels(state, totals, double(kImageW) * kImageH, "opencv");
}
BENCHMARK(BM_Sobel)->Name("Sobel")->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Smoothing(benchmark::State& state) {
  cv::setNumThreads(1);
  FilterScene& s = filter_scene();
  // Kept outside the timed lambda so that OpenCV allocates the result once and reuses it in later
  // iterations.
  cv::Mat theirs;
  peer_timing::Totals totals;
  peer_timing::time_both(
      state, [&] { return smoothing_l(s.image.data, s.out.data(), kImageH, kImageW, kSmoothing, kSmoothing) == 0; },
      [&] {
        cv::blur(s.image, theirs, cv::Size(kSmoothing, kSmoothing));
        return !theirs.empty();
      },
      "a filter failed", &totals);
  peer_timing::report_megapixels(state, totals, double(kImageW) * kImageH, "opencv");
}
BENCHMARK(BM_Smoothing)->Name("Smoothing")->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Rotate(benchmark::State& state) {
  cv::setNumThreads(1);
  FilterScene& s = filter_scene();
  const double* b = s.inverse;
  const double sr = (s.row_max - s.row_min) / (s.rows - 1), sc = (s.col_max - s.col_min) / (s.columns - 1);
  // Maps an output pixel index to a source pixel index. Column x stands for col_min + x * sc and
  // row y for row_min + y * sr, which go through the inverse coefficients. Subtracting 0.5 moves
  // from centres at half coordinates to OpenCV's whole ones, so source coordinate 0.5 is index 0.
  const cv::Mat M = (cv::Mat_<double>(2, 3) << b[5] * sc, b[4] * sr, b[3] + b[4] * s.row_min + b[5] * s.col_min - 0.5,
                     b[2] * sc, b[1] * sr, b[0] + b[1] * s.row_min + b[2] * s.col_min - 0.5);
  cv::Mat theirs;
  peer_timing::Totals totals;
  peer_timing::time_both(
      state,
      [&] {
        return dwarp_it(s.image.data, s.out.data(), kImageH, kImageW, s.col_min, s.row_min, s.col_max, s.row_max, 1,
                        1, s.inverse, 1, WARP_CUBIC, kCubic, WARP_BYTES) == 0;
      },
      [&] {
        // WARP_INVERSE_MAP makes OpenCV use M as it stands, output to source; without it M would
        // be inverted first.
        cv::warpAffine(s.image, theirs, M, cv::Size(s.columns, s.rows), cv::INTER_CUBIC | cv::WARP_INVERSE_MAP,
                       cv::BORDER_CONSTANT, cv::Scalar(0));
        return !theirs.empty();
      },
      "a rotation failed", &totals);
  // The rate counts output pixels, not the image's, since the work follows the output grid.
  peer_timing::report_megapixels(state, totals, double(s.rows) * s.columns, "opencv");
}
BENCHMARK(BM_Rotate)->Name("Rotate")->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int app_main(int argc, char** argv, char**) {
  if (!set_up()) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

int main(int argc, char** argv, char** envp) {
  plat_screen_configure(kScreenW, kScreenH, kDepth);
  return WinMain(argc, argv, envp);
}
