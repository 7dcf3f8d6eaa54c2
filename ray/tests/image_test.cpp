// The image loop: colour packing, the antialiasing decisions and the re-sampling on a
// small synthetic scene, the statistics line, the same image from one thread and from
// many, and a kill in the middle of an image.
#include "ray/image.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "commline/commline.h"
#include "pen/pen.h"
#include "platform/sync.h"
#include "platform/tests/scratch.h"
#include "ray/binning.h"
#include "ray/camera.h"
#include "ray/grid.h"
#include "ray/lights.h"
#include "ray/options.h"
#include "ray/ray.h"
#include "ray/tests/mos_support.h"
#include "ray/tests/ray_reset.h"
#include "ray/workers.h"
#include "scanshade/tests/test_raster.h"
#include "tests/support/dgnwrite/dgnwrite.h"
#include "tests/support/kxa_view.h"
#include "util/qzvals.h"

namespace {

// ---- Painted boxes: test boxes that shade to a colour of their own ----

std::map<const mos_object*, std::array<double, 3>> paint;

// A kill in the middle of an image: the illumination that reaches `kill_at` asks for the
// kill and holds its pixel until the kill has closed the tracing gate.
std::atomic<int> illuminations{0};
std::atomic<int> kill_at{-1};
std::atomic<bool> kill_wanted{false};
std::atomic<int> kill_row{-1};  // the row being traced (its antialiasing pass, too) then

void painted_illuminate(mos_object* self, double colour[3], const double*, const double*,
                        mos_hit*) {
  const std::array<double, 3>& c = paint.at(self);
  for (int k = 0; k < 3; ++k) colour[k] = c[k];
  if (++illuminations == kill_at.load()) {
    kill_row = patter_y;
    kill_wanted = true;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!tracing_gate_closed() && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

mos_object* painted_box(std::array<double, 3> lo, std::array<double, 3> hi,
                        std::array<double, 3> colour) {
  mos_object* box = make_test_box(lo.data(), hi.data());
  paint[box] = colour;
  return box;
}

constexpr int kWidth = 64, kHeight = 48;
constexpr uint32_t kBackground = 0x102030;

struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
  bool operator==(const Image& o) const {
    return width == o.width && height == o.height && pixels == o.pixels;
  }
};

Image read_image(const std::string& path) {
  Image im;
  int w = 0, h = 0;
  if (read_rgb_rows(path, &w, &h, [&](int, const auto& r, const auto& g, const auto& b) {
        for (size_t x = 0; x < r.size(); ++x)
          im.pixels.push_back(uint32_t(r[x]) << 16 | uint32_t(g[x]) << 8 | b[x]);
      })) {
    im.width = w;
    im.height = h;
  }
  return im;
}

std::string hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%06X", v);
  return text;
}

// A view along +y from (0, -10, 0) at the origin with z up, 64 x 48 pixels and the eye 40
// pixels from the screen: at y = 0 it sees x in [-8, 8] and z in [-6, 6]. No sun, so no
// lights, and brightness 1: the exposure scale is 1. The scene: a wall, boxes of colours
// that differ from it by more and by less than the thresholds, and a grey-shaded triangle.
class ImageTest : public testing::Test {
 protected:
  void SetUp() override {
    register_test_classes();
    mos_register(MOS_ILLUMINATE, TEST_BOX_CLASS, 0, &painted_illuminate);
    reset_ray_run();
    ASSERT_TRUE(set_default_file_specs("tiff,uncompressed"));
    illuminations = 0;
    kill_at = -1;
    kill_wanted = false;

    const std::string design = dir_ / "scene.dgn";
    dgnwrite::Symb symbology;
    ASSERT_TRUE(dgnwrite::save_design(design, {dgnwrite::line(symbology, {0, 0, 0}, {10, 10, 0})}));
    std::ofstream(dir_ / "scene.kxa", std::ios::binary)
        << kxa_view_block("$scout", {{"EPtoScreenDis", "40"},
                                     {"X_max", std::to_string(kWidth - 1)},
                                     {"Y_max", std::to_string(kHeight - 1)},
                                     {"SunVector", "0 0 0"}})
        << "EndViewData\n";
    ASSERT_EQ(locate_start_view(design.c_str()), 1);
    ASSERT_EQ(ray_image.width, kWidth);
    ray_design.background = kBackground;

    const double lo[3] = {-25, -15, -25}, hi[3] = {25, 10, 25};
    ASSERT_EQ(ray_create_scene(lo, hi), 1);
    keep_grid(scene_root);
  }

  void TearDown() override { reset_ray_run(); }

  void build_scene() {
    painted_box({-20, 5, -20}, {20, 6, 20}, {40, 60, 200});  // the wall
    painted_box({-5, 0, -3}, {-1, 1, 3}, {250, 20, 20});     // far from the wall
    painted_box({1, 2, -1}, {4, 3, 4}, {20, 250, 60});
    painted_box({-2, -1, -5}, {0.5, 0, -4}, {60, 80, 220});  // 20 a channel from it
    painted_box({5, 1, -6}, {6, 2, 6}, {16, 32, 48});        // packs to the reserved colour
    const double a[3] = {-7, 3, 5}, b[3] = {-3, 3, 1}, c[3] = {-7, 4, 0};
    mos_link_object(scene_root, make_test_triangle(a, b, c));
    for (const auto& [object, colour] : paint)
      mos_link_object(scene_root, const_cast<mos_object*>(object));
    ray_preprocess_scene();
  }

  // Renders the window into a file of the scratch directory and reads it back.
  Image render(const std::string& name, int x0 = 0, int y0 = 0, int x1 = kWidth - 1,
               int y1 = kHeight - 1) {
    EXPECT_EQ(trace_image((dir_ / name).c_str(), x0, y0, x1, y1), 1) << name;
    return read_image(dir_ / name);
  }

  ScratchDir dir_;
};

TEST_F(ImageTest, PackingScalesKeepsTheHueAndClampsEachChannel) {
  struct Case {
    double brightness;
    double r, g, b;
    uint32_t packed;
  } cases[] = {
      {1.0, 600, 300, 0, 0xFF7F00},        // the brightest channel brought to 255
      {1.0, 100.9, 0.5, 255.0, 0x6400FF},  // truncated
      {4.0, 30, 60, 90, 0x55AAFF},         // scaled first, then brought back
      {1.0, -5, 10, 300, 0x0008FF},        // a negative channel is 0, not borrowed bits
      {1.0, -1e9, -0.5, -300, 0x000000},   // all negative
      {1.0, NAN, 1, 2, 0x000102},          // undefined
      {0.0, 200, 200, 200, 0x000000},      // no brightness: the lowest scale
  };
  for (const Case& c : cases) {
    ray_camera.brightness = c.brightness;
    ray_set_light_list(nullptr);
    set_exposure_scale();
    EXPECT_EQ(hex(pack_colour(c.r, c.g, c.b)), hex(c.packed))
        << c.r << " " << c.g << " " << c.b << " x " << c.brightness;
  }
  ray_camera.brightness = 0.0;
  set_exposure_scale();
  EXPECT_EQ(ray_exposure_scale(), 1e-11);
}

TEST_F(ImageTest, ColoursDifferWhenAChannelGapPassesItsThreshold) {
  struct Case {
    int threshold[3];
    uint32_t a, b;
    int differ;
  } cases[] = {
      {{30, 30, 30}, 0x102030, 0x102030, 0},
      {{30, 30, 30}, 0x102030, 0x2E2030, 0},  // a gap of 30 is not more than 30
      {{30, 30, 30}, 0x102030, 0x2F2030, 1},
      {{30, 30, 30}, 0x2F2030, 0x102030, 1},  // either way round
      {{30, 30, 30}, 0x102030, 0x10203F, 0},
      {{30, 30, 30}, 0x102030, 0x102050, 1},   // blue
      {{255, 0, 255}, 0x0000FF, 0xFF0000, 0},  // red and blue cannot differ enough
      {{255, 0, 255}, 0x000000, 0x000100, 1},
      {{255, 255, 255}, 0xFFFFFF, 0x000000, 0},  // off: nothing differs
  };
  for (const Case& c : cases) {
    for (int k = 0; k < 3; ++k) ray_opt.opt_aa_threshold[k] = c.threshold[k];
    EXPECT_EQ(colours_differ(c.a, c.b), c.differ) << hex(c.a) << " " << hex(c.b);
  }
}

TEST(ImageStatistics, LineGivesTheShareInHundredthsWithoutOverflow) {
  struct Case {
    int64_t resampled, samples;
    const char* line;
  } cases[] = {
      {0, 3072, "Antialiasing   0/3072   0.00%\n"},
      {1, 3, "Antialiasing   1/3   33.33%\n"},
      {2, 3, "Antialiasing   2/3   66.66%\n"},
      {3072, 3072, "Antialiasing   3072/3072   100.00%\n"},
      // n x 10000 passes 32 bits from 214749 re-sampled pixels on.
      {250000, 1000000, "Antialiasing   250000/1000000   25.00%\n"},
      {3000000000LL, 4000000000LL, "Antialiasing   3000000000/4000000000   75.00%\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(antialiasing_statistics(c.resampled, c.samples), c.line);
}

// The antialiased image against the rule, pixel by pixel: a pixel is re-sampled exactly
// when its first-pass colour differs from a neighbour in its own row, in the row above as
// written (antialiased) or in the row below as first traced; a re-sampled pixel is the
// mean of its first-pass colour and eight samples a third of a pixel away; every other
// pixel keeps its first-pass colour.
TEST_F(ImageTest, AntialiasingResamplesExactlyThePixelsThatDifferFromANeighbour) {
  build_scene();
  const Image first = render("first.tif");
  ASSERT_EQ(first.width, kWidth);
  ASSERT_EQ(trace_image_statistics().resampled, 0);

  ray_opt.opt_flags |= RAY_ANTIALIAS;
  for (int& t : ray_opt.opt_aa_threshold) t = RAY_AA_HIGHRES;
  message_capture said;
  const Image out = render("aa.tif");
  ASSERT_EQ(out.width, kWidth);
  const trace_statistics counts = trace_image_statistics();
  EXPECT_EQ(counts.samples, kWidth * kHeight);
  EXPECT_NE(said.text().find(antialiasing_statistics(counts.resampled, counts.samples)),
            std::string::npos)
      << said.text();

  auto differs_around = [](uint32_t c, const Image& im, int x, int y, bool itself) {
    return (itself && colours_differ(c, im.at(x, y))) ||
           (x > 0 && colours_differ(c, im.at(x - 1, y))) ||
           (x < kWidth - 1 && colours_differ(c, im.at(x + 1, y)));
  };
  int64_t resampled = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t c = first.at(x, y);
      const bool differs = differs_around(c, first, x, y, false) ||
                           (y > 0 && differs_around(c, out, x, y - 1, true)) ||
                           (y < kHeight - 1 && differs_around(c, first, x, y + 1, true));
      uint32_t expected = c;
      if (differs) {
        ++resampled;
        uint32_t sums[3] = {0, 0, 0};
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            uint32_t s = c;
            if (dx || dy) trace_pixel_sample(&s, x + dx / 3.0, y + dy / 3.0);
            for (int k = 0; k < 3; ++k) sums[k] += (s >> (16 - 8 * k)) & 0xFF;
          }
        expected = (sums[0] / 9) << 16 | (sums[1] / 9) << 8 | sums[2] / 9;
      }
      ASSERT_EQ(hex(out.at(x, y)), hex(expected)) << "pixel " << x << ", " << y;
    }
  EXPECT_EQ(counts.resampled, resampled);
  // The scene has edges of both kinds: some pixels were re-sampled, most were not, and the
  // box 20 a channel from the wall made none of its own.
  EXPECT_GT(resampled, 50);
  EXPECT_LT(resampled, kWidth * kHeight / 2);
}

TEST_F(ImageTest, TracedColourEqualToTheReservedOneIsFlippedAndMissesKeepIt) {
  build_scene();
  const Image im = render("reserved.tif");
  // The box painted in the reserved colour stands at the right of the image; the wall
  // fills the view, so no pixel of it may carry the reserved colour.
  EXPECT_EQ(hex(im.at(52, kHeight / 2)), hex(kBackground ^ 1));
  for (uint32_t p : im.pixels) ASSERT_NE(hex(p), hex(kBackground));
}

TEST_F(ImageTest, EmptySceneIsBackgroundAndNothingIsResampled) {
  ray_preprocess_scene();
  ray_opt.opt_flags |= RAY_ANTIALIAS;
  for (int& t : ray_opt.opt_aa_threshold) t = RAY_AA_HIGHRES;
  message_capture said;
  const Image im = render("empty.tif");
  ASSERT_EQ(im.width, kWidth);
  for (uint32_t p : im.pixels) ASSERT_EQ(hex(p), hex(kBackground));
  EXPECT_NE(said.text().find("Warning: No lights.\n"), std::string::npos);
  EXPECT_NE(said.text().find("Antialiasing   0/3072   0.00%\n"), std::string::npos) << said.text();
}

// Worker threads change nothing in the image: antialiased, over the whole image, a single
// column (every worker but one finds nothing to do), a single row (written by the end of
// the image alone) and with the output filter (whose input window is wider than the
// image); and when no worker can be started the calling thread does the work.
TEST_F(ImageTest, OneThreadAndManyWorkersWriteTheSameImage) {
  build_scene();
  if (plat_processor_count() < 2)
    std::printf("one processor: the workers' path is not taken here\n");
  struct Window {
    const char* name;
    int x0, y0, x1, y1;
    bool filter;
  } windows[] = {{"whole", 0, 0, kWidth - 1, kHeight - 1, false},
                 {"column", 5, 0, 5, kHeight - 1, false},
                 {"row", 0, 3, kWidth - 1, 3, false},
                 {"corner", 40, 30, 63, 47, false},
                 {"filtered", 0, 0, kWidth - 1, kHeight - 1, true}};
  ray_opt.opt_flags |= RAY_ANTIALIAS;
  for (int& t : ray_opt.opt_aa_threshold) t = RAY_AA_HIGHRES;
  for (const Window& w : windows) {
    SCOPED_TRACE(w.name);
    if (w.filter) ray_opt.opt_flags |= RAY_FILTER;
    ray_opt.opt_thread_tracing = 0;
    const Image serial = render(std::string(w.name) + "-serial.tif", w.x0, w.y0, w.x1, w.y1);
    const trace_statistics serial_counts = trace_image_statistics();
    ray_opt.opt_thread_tracing = 1;
    ray_opt.opt_threads_factor = 3;
    const Image threaded = render(std::string(w.name) + "-threads.tif", w.x0, w.y0, w.x1, w.y1);
    const trace_statistics threaded_counts = trace_image_statistics();
    plat_set_thread_create_hook([] { return false; });
    const Image no_workers = render(std::string(w.name) + "-none.tif", w.x0, w.y0, w.x1, w.y1);
    plat_set_thread_create_hook(nullptr);
    ASSERT_EQ(serial.width, kWidth);
    EXPECT_TRUE(serial == threaded);
    EXPECT_TRUE(serial == no_workers);
    EXPECT_EQ(serial_counts.samples, threaded_counts.samples);
    EXPECT_EQ(serial_counts.resampled, threaded_counts.resampled);
    const int64_t window = int64_t(w.x1 - w.x0 + 1) * (w.y1 - w.y0 + 1);
    if (w.filter)
      EXPECT_GT(serial_counts.samples, window);
    else
      EXPECT_EQ(serial_counts.samples, window);
    ray_opt.opt_flags &= ~RAY_FILTER;
  }
}

// A kill in the middle of the image, from a thread of its own as the dialog's kill comes:
// the render gives up, and the file holds the rows finished before the kill as the whole
// render writes them, the row that was current, and background below.
TEST_F(ImageTest, KillWritesTheRowsFinishedAndClosesTheImage) {
  build_scene();
  ray_opt.opt_flags |= RAY_ANTIALIAS;
  for (int& t : ray_opt.opt_aa_threshold) t = RAY_AA_HIGHRES;
  const Image whole = render("whole.tif");
  ASSERT_EQ(whole.width, kWidth);
  for (int tracing : {0, 1}) {
    SCOPED_TRACE(tracing ? "workers" : "one thread");
    ray_opt.opt_thread_tracing = tracing;
    ray_opt.opt_threads_factor = 2;
    illuminations = 0;
    kill_wanted = false;
    kill_at = kWidth * 20;  // about row 18, after the antialiasing's extra samples
    std::thread killer([] {
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!kill_wanted && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      trace_image_abort();
    });
    const std::string name = dir_ / (tracing ? "killed-threads.tif" : "killed.tif");
    EXPECT_EQ(trace_image(name.c_str(), 0, 0, kWidth - 1, kHeight - 1), 0);
    killer.join();
    kill_at = -1;
    const Image killed = read_image(name);
    ASSERT_EQ(killed.width, kWidth) << "the killed image was not written whole";
    int last = -1;  // the last row that was traced (the wall fills the view)
    for (int y = 0; y < kHeight; ++y)
      if (killed.at(0, y) != kBackground) last = y;
    // The row before the one being traced is the current row, which the kill writes.
    EXPECT_EQ(last, kill_row - 1);
    EXPECT_GT(last, 3);
    EXPECT_LT(last, kHeight - 4);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        if (y < last)
          ASSERT_EQ(hex(killed.at(x, y)), hex(whole.at(x, y))) << x << ", " << y;
        else if (y == last)
          ASSERT_NE(killed.at(x, y), kBackground) << x << ", " << y;
        else
          ASSERT_EQ(hex(killed.at(x, y)), hex(kBackground)) << x << ", " << y;
      }
  }
  // Between images a kill has nothing to write.
  trace_image_abort();
  EXPECT_TRUE(render("after.tif") == whole);
}

}  // namespace
