// retoucher's picture window drawing against OpenCV making the same image: a 1000 x 700
// window shows a 20-megapixel colour image fitted and at zoom 2 on a 24-bit screen (the
// editor's draw_window_area through the display gamma), while OpenCV resizes the same
// pixels with nearest-neighbour sampling and maps them through the same gamma table
// (cv::resize plus cv::LUT, one thread). ratio_vs_opencv is our time over OpenCV's.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>
#include <string>

#include "bench/peer_timing.h"
#include "forms/layer.h"
#include "imgcommon/layer_extra.h"
#include "platform/win/clock.h"
#include "platform/win/surface.h"
#include "retoucher/bands.h"
#include "retoucher/colourmap.h"
#include "retoucher/render.h"
#include "retoucher/retoucher.h"
#include "retoucher/windows.h"

namespace {

constexpr int kImageW = 5477, kImageH = 3652;  // 20 megapixels
constexpr int kWindowW = 1000, kWindowH = 700;
constexpr int kScreenW = 1280, kScreenH = 1024, kDepth = 24;
constexpr uint32_t kEditorEvents = 0x6C6E;

struct Scene {
  int window = -1;
  int bands[3] = {-1, -1, -1};
  cv::Mat image;  // the same pixels, interleaved for OpenCV
  cv::Mat lut;    // the display gamma
};

Scene& scene() {
  static Scene s;
  return s;
}

uint8_t value_at(int x, int y, int c) { return uint8_t((x * (3 + c) + y * (5 + 2 * c)) >> 2); }

bool set_up_editor() {
  reset_retoucher();
  Retoucher& r = rt();
  if (Enter_tools() != 0) return false;
  r.display_mode = DM_START | DM_TC;
  r.planes = r.screen_planes = 8;
  r.screen_w = kScreenW, r.screen_h = kScreenH;
  Set_msg_field_count(4);
  Create_msg_strip();
  r.layout = compute_screen_layout(kScreenW, kScreenH, Inq_frame_width(), Inq_frame_height(),
                                   Inq_caption_height(), Inq_msg_strip_height());
  for (int b = 0; b < RT_BANDS; ++b) clear_band(b);
  r.windows[0].flags = WIN_SCREEN_FLAGS;
  r.event_mask = kEditorEvents;
  Enable_events(r.event_mask);
  init_default_gamma();
  restore_reserved_colours();
  r.tables.gamma = r.tables.default_gamma;
  set_display_colour_map();
  Scene& s = scene();
  int increment = 1;
  const std::string names[3] = {" ", " ", " "};
  if (!allocate_image_bands(kImageW, kImageH, &increment, FMT_RGB, names, &s.bands[0], &s.bands[1], &s.bands[2]))
    return false;
  s.image.create(kImageH, kImageW, CV_8UC3);
  for (int y = 0; y < kImageH; ++y)
    for (int x = 0; x < kImageW; ++x)
      for (int c = 0; c < 3; ++c) {
        const uint8_t v = value_at(x, y, c);
        r.bands[size_t(s.bands[c])].pixels[size_t(y) * kImageW + size_t(x)] = v;
        s.image.ptr<uint8_t>(y)[x * 3 + c] = v;
      }
  s.window = open_picture_window(kWindowW, kWindowH, Inq_frame_width(), Inq_caption_height());
  if (s.window < 0) return false;
  RtWindow& w = r.windows[size_t(s.window)];
  for (int c = 0; c < 3; ++c) w.bands[c] = int16_t(s.bands[c]);
  w.slice_band = -1;
  w.colour_mode = kLayerTrueColour;
  Set_win_color_mode(s.window, kLayerTrueColour);
  s.lut.create(1, 256, CV_8UC3);
  for (int v = 0; v < 256; ++v)
    for (int c = 0; c < 3; ++c) s.lut.ptr<uint8_t>(0)[v * 3 + c] = display_tables().gamma_table[size_t(v)];
  return true;
}

// One drawing of the window at a zoom, centred on the image.
bool draw_ours(double zoom) {
  Retoucher& r = rt();
  Scene& s = scene();
  RtWindow& w = r.windows[size_t(s.window)];
  w.zoom = zoom;
  w.offset_x = kImageW / 2, w.offset_y = kImageH / 2;
  r.selected = s.window;
  draw_window_area(0, 0, kWindowW - 1, kWindowH - 1);
  return true;
}

// OpenCV's image of the window: the part shown, resized with nearest sampling, through
// the gamma table.
bool draw_opencv(double zoom, cv::Mat* out) {
  const Scene& s = scene();
  const int shown_w = std::min(kImageW, int(kWindowW / zoom)), shown_h = std::min(kImageH, int(kWindowH / zoom));
  const cv::Rect part((kImageW - shown_w) / 2, (kImageH - shown_h) / 2, shown_w, shown_h);
  cv::Mat resized;
  cv::resize(s.image(part), resized, cv::Size(int(shown_w * zoom), int(shown_h * zoom)), 0, 0, cv::INTER_NEAREST);
  cv::LUT(resized, s.lut, *out);
  return !out->empty();
}

void BM_Draw(benchmark::State& state) {
  cv::setNumThreads(1);
  const double fitted = std::min(double(kWindowW) / kImageW, double(kWindowH) / kImageH);
  const double zoom = state.range(0) == 0 ? fitted : 2.0;
  cv::Mat theirs;
  peer_timing::Totals totals;
  if (!peer_timing::time_both(state, [&] { return draw_ours(zoom); }, [&] { return draw_opencv(zoom, &theirs); },
                              "a drawing failed", &totals))
    return;
  peer_timing::report_megapixels(state, totals, double(kWindowW) * kWindowH, "opencv");
  state.SetLabel(state.range(0) == 0 ? "fitted" : "zoom 2");
}
BENCHMARK(BM_Draw)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int app_main(int argc, char** argv, char**) {
  if (!set_up_editor()) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

int main(int argc, char** argv, char** envp) {
  plat_screen_configure(kScreenW, kScreenH, kDepth);
  return WinMain(argc, argv, envp);
}
