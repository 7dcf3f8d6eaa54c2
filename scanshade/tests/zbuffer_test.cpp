// The z-buffer band renderer: samples put straight into the band (opaque nearest wins,
// transparent fragments composited in depth order, pen-coded fragments), untouched
// pixels, buffer sizing, bands that give way when fragment memory runs out (also with
// several drawing threads), rows written through the output filter, the user's region,
// and scan converters that sample only a drawing thread's own rows.
#include <algorithm>
#include <atomic>
#include <barrier>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "commline/commline.h"
#include "qzprintf/qzprintf.h"
#include "rqx/rqx.h"
#include "tests/support/dgnwrite/dgnwrite.h"
#include "tests/support/scenegen/scenes.h"
#include "platform/sync.h"
#include "scanshade/fifo.h"
#include "scanshade/frames.h"
#include "scanshade/illum.h"
#include "scanshade/scanshade.h"
#include "scanshade/scan.h"
#include "scanshade/zbuffer.h"
#include "scanshade/tests/render_state.h"
#include "scanshade/tests/test_raster.h"
#include "util/qzvals.h"
#include "util/util.h"
#include "tests/support/said.h"

void pwrf_reset();

namespace {

void zbuffer_flat_surface(void*, float, float, float, float* u, float* v, float U[3], float V[3],
                  float normal[3]) {
  *u = *v = 0.0f;
  for (int i = 0; i < 3; ++i) U[i] = V[i] = normal[i] = 0.0f;
  U[0] = V[1] = normal[2] = 1.0f;
}

void zbuffer_identity(float m[4][4]) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] = i == j ? 1.0f : 0.0f;
}

// A material lit by the ambient level alone (QZ_ambient 1): colour x 255.
PEN_ATOM make_atom(float r, float g, float b, float transmit = 0.0f, int flags = 0) {
  PEN_ATOM atom{};
  atom.id = 1;
  SYMBOLOGY& s = atom.symbology;
  s.color[0] = r;
  s.color[1] = g;
  s.color[2] = b;
  for (real& c : s.specular_color) c = 1.0f;
  s.ambient = 1.0f;
  s.transmit = transmit;
  s.bump_id = -1;
  s.pen = -1;
  s.flags = flags;
  return atom;
}

struct Pixel {
  int r, g, b;
  bool operator==(const Pixel& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& os, const Pixel& p) {
  return os << "(" << p.r << "," << p.g << "," << p.b << ")";
}

struct ZbufferRaster {
  int width = 0, height = 0;
  std::vector<std::vector<Pixel>> rows;
};

ZbufferRaster zbuffer_read_raster(const std::string& path) {
  ZbufferRaster out;
  auto add_row = [&](int, const auto& r, const auto& g, const auto& b) {
    std::vector<Pixel> row;
    for (size_t x = 0; x < r.size(); ++x) row.push_back({r[x], g[x], b[x]});
    out.rows.push_back(row);
  };
  read_rgb_rows(path, &out.width, &out.height, add_row);
  return out;
}

// A flat primitive at one depth over columns x0..x1 of rows y0..y1, drawn the way the
// scan converter does: row after row until the band says stop.
int draw(const PEN_ATOM& atom, float depth, int x0, int x1, int y0, int y1) {
  IMAGE* im = active_view;
  zbuf_set_symbology(im, &atom);
  const float a[3] = {0, 0, depth}, b[3] = {1, 0, depth}, c[3] = {0, 1, depth};
  if (initialize_planes(im, a, b, c)) return 0;
  std::vector<float> xs, ys;
  std::string flags(x1 - x0 + 1, 'h');
  for (int y = y0; y <= y1; ++y) {
    xs.clear();
    ys.clear();
    for (int x = x0; x <= x1; ++x) {
      xs.push_back((float)x);
      ys.push_back((float)y);
    }
    if (normal_band_jitter(im, y, x0, x1, xs.data(), ys.data(), flags.data(), zbuffer_flat_surface,
                           nullptr))
      return 1;
  }
  return 0;
}

// The resolved pixel (alpha, red, green, blue) of one cell of the current band.
std::vector<int> cell(int x, int y) {
  uint8_t px[4];
  resolve_cell(active_view, zbuf_cell(active_view, y, x), x, y, px);
  return {px[0], px[1], px[2], px[3]};
}


class ZbufTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fresh_render_state("zbuf");
    // Screen and world coincide; the eye at the origin looks along +z.
    zbuffer_identity(QZ_p_toworld);
    zbuffer_identity(QZ_p_toscreen);
    zbuffer_identity(QZ_p_toeyeworld);
    std::memset(QZ_view, 0, sizeof QZ_view);
    QZ_view[0][0] = QZ_view[1][1] = QZ_view[2][2] = 1.0f;
    QZ_perspect = 0;
    QZ_brightness = 1.0f;
    QZ_ambient = 1.0f;
    QZ_bg = 0x102030;
    QZ_xsize = 8;
    QZ_ysize = 6;
    opt_aafactor = 1;
  }
  void TearDown() override {
    zbuf_reset();
    pwrf_reset();
    unsetenv("TEMP");
    qz_printf_set_batchprint(nullptr);
    reset_default_file_specs();
    opt_reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  std::string path(const char* name) const { return dir + "/" + name; }

  // Renders one frame into name; scene draws the samples of the current band.
  ZbufferRaster render(const char* name, const std::function<void()>& scene) {
    zbuf_frame_begin(path(name).c_str());
    do {
      scene();
    } while (finish_band(active_view));
    zbuf_frame_end();
    return zbuffer_read_raster(path(name));
  }

  std::string dir;
};

TEST_F(ZbufTest, BufferSizeFollowsTheMemoryGranted) {
  constexpr int64_t MiB = 1 << 20;
  const struct {
    const char* what;
    int64_t memory;
    int xsize, ysize;
    size_t size, budget;
  } cases[] = {
      // Plenty of memory: cut to 9.78 bytes a sample; half of the rest for overflow.
      {"small image", 1023 * MiB, 640, 480, 3003728,
       (size_t)(((double)(1023 * MiB / 3 * 2) - 640.0 * 480 * 9.777777778) / 2)},
      // The buffer never exceeds 32 MiB.
      {"large image", 1023 * MiB, 4000, 4000, 32 * MiB,
       (size_t)(((double)(1023 * MiB / 3 * 2) - 4000.0 * 4000 * 9.777777778) / 2)},
      // Little memory: two thirds of it, no overflow blocks.
      {"little memory", 3 * MiB, 1000, 1000, 2 * MiB, 0},
      // A tiny image still gets a row of cells, a spare cell and a fragment.
      {"one sample", 1023 * MiB, 1, 1, 56, (size_t)(((double)(1023 * MiB / 3 * 2) - 9.0) / 2)},
      {"no memory", 0, 100, 10, 848, 0},
  };
  for (const auto& c : cases) {
    size_t budget = 1;
    EXPECT_EQ(zbuf_buffer_size(c.memory, c.xsize, c.ysize, &budget), c.size) << c.what;
    EXPECT_NEAR((double)budget, (double)c.budget, 1.0) << c.what;
  }
}

TEST_F(ZbufTest, FirstFrameSizesTheBufferFromTheMachinesMemory) {
  size_t budget = 0;
  const size_t want =
      zbuf_buffer_size(inqmemory(1024 << 20) - (1 << 20), QZ_xsize, QZ_ysize, &budget);
  ZbufferRaster r = render("sized.rgb", [] {});
  EXPECT_EQ(count_heard("Allocating " + std::to_string(want) + " bytes for Image Buffer"), 1);
  // The whole image fits: one band, printed once with its first and last row.
  EXPECT_EQ(count_heard("Compute band"), 1);
  EXPECT_EQ(count_heard("Compute band 0 to 5\n"), 1);
  EXPECT_EQ(count_heard("Render time ... 0:0"), 1);
  EXPECT_EQ(r.width, 8);
  EXPECT_EQ(r.height, 6);
}

TEST_F(ZbufTest, OpaqueNearestSampleWins) {
  const PEN_ATOM red = make_atom(1, 0, 0), green = make_atom(0, 1, 0);
  const struct {
    int perspective;
    bool red_first;
    bool red_wins;
  } cases[] = {{0, true, false}, {0, false, false}, {1, true, true}, {1, false, true}};
  for (const auto& c : cases) {
    zbuf_reset();
    QZ_perspect = c.perspective;
    zbuf_frame_begin(path("opaque.rgb").c_str());
    // Red at depth 5, green at depth 3: nearer is smaller in parallel projection and
    // larger in perspective.
    if (c.red_first) draw(red, 5, 2, 2, 1, 1);
    draw(green, 3, 2, 2, 1, 1);
    if (!c.red_first) draw(red, 5, 2, 2, 1, 1);
    const std::vector<int> want = c.red_wins ? std::vector<int>{255, 255, 0, 0}
                                             : std::vector<int>{255, 0, 255, 0};
    EXPECT_EQ(cell(2, 1), want) << c.perspective << c.red_first;
    // Untouched: alpha 0 and the background word's colour.
    EXPECT_EQ(cell(3, 1), (std::vector<int>{0, 0x10, 0x20, 0x30}));
    while (finish_band(active_view)) {
    }
    zbuf_frame_end();
  }
}

TEST_F(ZbufTest, TransparentFragmentsCompositeFrontToBack) {
  QZ_bg = 0xC8C8C8;  // 200, 200, 200
  // Colour 0.5 lights to 127; transmit 0.5 gives transmission bytes 63 per lit channel.
  const PEN_ATOM red = make_atom(0.5f, 0, 0, 0.5f);
  const PEN_ATOM grey = make_atom(0.5f, 0.5f, 0.5f, 0.5f);
  const PEN_ATOM blue = make_atom(0, 0, 1);
  zbuf_frame_begin(path("glass.rgb").c_str());

  // Red glass in front of nothing: the background shows through the red channel only.
  draw(red, 4, 0, 0, 0, 0);
  EXPECT_EQ(cell(0, 0), (std::vector<int>{(int)((1 - 63.0 / 255 / 3) * 256),
                                          (int)(127 + 63.0 / 255 * 200), 0, 0}));

  // Grey glass in front of an opaque blue surface; glass behind it is hidden.
  draw(blue, 10, 1, 1, 0, 0);
  draw(grey, 5, 1, 1, 0, 0);
  draw(red, 12, 1, 1, 0, 0);
  EXPECT_EQ(cell(1, 0), (std::vector<int>{255, 127, 127, 127 + 63}));

  // Two panes give the same picture whichever is drawn first.
  draw(grey, 2, 2, 2, 0, 0);
  draw(red, 3, 2, 2, 0, 0);
  draw(red, 3, 3, 3, 0, 0);
  draw(grey, 2, 3, 3, 0, 0);
  EXPECT_EQ(cell(2, 0), cell(3, 0));

  // An opaque sample between the panes ends the list there.
  draw(grey, 2, 4, 4, 0, 0);
  draw(red, 6, 4, 4, 0, 0);
  draw(blue, 4, 4, 4, 0, 0);
  EXPECT_EQ(cell(4, 0), (std::vector<int>{255, 127, 127, 127 + 63}));
  // An opaque sample in front of every pane replaces the list.
  draw(blue, 1, 4, 4, 0, 0);
  EXPECT_EQ(cell(4, 0), (std::vector<int>{255, 0, 0, 255}));

  while (finish_band(active_view)) {
  }
  zbuf_frame_end();
}

TEST_F(ZbufTest, PenCodedSamplesBecomeFragmentLists) {
  const PEN_ATOM pen = make_atom(0, 1, 0, 0, SYMB_PENTONE_COLOR);
  const PEN_ATOM red = make_atom(1, 0, 0);
  zbuf_frame_begin(path("pen.rgb").c_str());
  draw(red, 5, 0, 0, 0, 0);
  draw(pen, 3, 0, 0, 0, 0);
  EXPECT_TRUE(std::signbit(zbuf_cell(active_view, 0, 0)->depth));
  EXPECT_EQ(cell(0, 0), (std::vector<int>{255, 0, 255, 0}));
  draw(pen, 7, 1, 1, 0, 0);  // over nothing
  EXPECT_EQ(cell(1, 0), (std::vector<int>{255, 0, 255, 0}));
  draw(red, 1, 1, 1, 0, 0);  // an opaque sample in front frees the list
  EXPECT_FALSE(std::signbit(zbuf_cell(active_view, 1, 0)->depth));
  EXPECT_EQ(cell(1, 0), (std::vector<int>{255, 255, 0, 0}));
  while (finish_band(active_view)) {
  }
  zbuf_frame_end();
}

void draw_panes(const PEN_ATOM& pane, float depth, int width, int height) {
  draw(pane, depth, 0, width - 1, 0, height - 1);
}

const PEN_ATOM& floor_atom() {
  static const PEN_ATOM atom = make_atom(0, 0, 1);
  return atom;
}
const PEN_ATOM& pane_atom(int i) {
  static const PEN_ATOM panes[3] = {make_atom(0.5f, 0, 0, 0.5f), make_atom(0, 0.5f, 0, 0.5f),
                                    make_atom(0.5f, 0.5f, 0.5f, 0.5f)};
  return panes[i];
}

TEST_F(ZbufTest, BandsGiveWayWhenFragmentMemoryRunsOut) {
  QZ_xsize = 32;
  QZ_ysize = 12;
  // Three panes over an opaque floor on every pixel; each pane is one primitive that
  // comes back with the next band when the band stops it.
  auto scene = [] {
    draw(floor_atom(), 20, 0, 31, 0, 11);
    for (int i = 0; i < 3; ++i) draw_panes(pane_atom(i), 5.0f + (float)i, 32, 12);
  };
  zbuf_use_buffer_size(1 << 20, 0);
  const ZbufferRaster want = render("roomy.rgb", scene);
  ASSERT_EQ(count_heard("Compute band"), 1);

  const struct {
    const char* what;
    size_t size, budget;
    int threads;
  } cases[] = {{"small buffer", 8192, 0, 1},
               {"small buffer, three drawing threads", 8192, 0, 3},
               {"overflow blocks", 8192, 40 * ZBUF_BLOCK_COST, 3}};
  for (const auto& c : cases) {
    said().clear();
    zbuf_use_buffer_size(c.size, c.budget);
    const ZbufferRaster got = render("tight.rgb", [&] {
      draw(floor_atom(), 20, 0, 31, 0, 11);
      if (c.threads == 1) {
        for (int i = 0; i < 3; ++i) draw_panes(pane_atom(i), 5.0f + (float)i, 32, 12);
        return;
      }
      std::vector<std::thread> workers;
      for (int i = 0; i < 3; ++i)
        workers.emplace_back([i] { draw_panes(pane_atom(i), 5.0f + (float)i, 32, 12); });
      for (auto& w : workers) w.join();
    });
    // Every row appears once, in order, as if the image had fitted in one band.
    EXPECT_EQ(got.width, 32) << c.what;
    EXPECT_EQ(got.height, 12) << c.what;
    EXPECT_EQ(got.rows, want.rows) << c.what;
    if (c.budget == 0) {
      EXPECT_GT(count_heard("Compute band"), 1) << c.what;
    }
  }
  // The composite: floor blue through three panes.
  EXPECT_NE(want.rows[5][7], (Pixel{0x10, 0x20, 0x30}));
}

// The planes a drawing thread gets are the band's as it is now: a thread keeps a copy of
// them, which must not outlive a row given up or the next band.
TEST_F(ZbufTest, ClipPlanesFollowTheBandAsItGivesWay) {
  QZ_xsize = 32;
  QZ_ysize = 12;
  // True when the planes hold rows y0..y1 of the band and cut the rows next to them.
  auto planes_are_the_band = [] {
    IMAGE* im = active_view;
    int x0, y0, x1, y1, count = 0;
    band_window(im, &x0, &y0, &x1, &y1);
    float points[4][3], normals[4][3];
    inq_clip(im, &count, points, normals);
    auto inside = [&](int row, int plane) {
      float p[3] = {(x0 + x1) / 2.0f, (float)row, 5.0f};
      QZ_screen_to_world(p);
      float d = 0;
      for (int k = 0; k < 3; ++k) d += (p[k] - points[plane][k]) * normals[plane][k];
      return d >= 0;
    };
    return count == 4 && inside(y0, 0) && !inside(y0 - 1, 0) && inside(y1, 2) &&
           !inside(y1 + 1, 2);
  };
  for (const int threads : {1, 3}) {
    said().clear();
    zbuf_use_buffer_size(8192, 0);
    int bands = 0, shrunk = 0, wrong = 0;
    render("tight.rgb", [&] {
      ++bands;
      wrong += !planes_are_the_band();  // each thread's first look at this band
      const int y1 = active_view->y1.load();
      draw(floor_atom(), 20, 0, 31, 0, 11);
      if (threads == 1) {
        for (int i = 0; i < 3; ++i) draw_panes(pane_atom(i), 5.0f + (float)i, 32, 12);
        wrong += !planes_are_the_band();
      } else {
        // Each thread looks before any of them draws and again once every thread has
        // drawn: no row is given up while a thread looks (the band's window and planes are
        // read apart, so a look during another thread's drawing could see two bands).
        std::barrier looked(threads), drawn(threads);
        std::atomic<int> wrong_here{0};
        std::vector<std::thread> workers;
        for (int i = 0; i < threads; ++i)
          workers.emplace_back([&, i] {
            wrong_here += !planes_are_the_band();
            looked.arrive_and_wait();
            draw_panes(pane_atom(i), 5.0f + (float)i, 32, 12);
            drawn.arrive_and_wait();
            wrong_here += !planes_are_the_band();
          });
        for (auto& w : workers) w.join();
        wrong += wrong_here.load();
      }
      shrunk += active_view->y1.load() < y1;
    });
    EXPECT_GT(bands, 1) << threads;
    EXPECT_GT(shrunk, 0) << threads;
    EXPECT_EQ(wrong, 0) << threads;
  }
}

TEST_F(ZbufTest, BandOfOneRowOutOfMemoryLosesSamplesNotRows) {
  // Room for one row of cells, a spare cell and two fragments; no overflow blocks.
  zbuf_use_buffer_size((8 + 1) * sizeof(ZCELL) + 2 * FRAG_SIZE_PLAIN, 0);
  const ZbufferRaster r = render("starved.rgb", [] {
    draw(floor_atom(), 20, 0, 7, 0, 5);
    for (int i = 0; i < 3; ++i) draw_panes(pane_atom(i), 5.0f + (float)i, 8, 6);
  });
  ASSERT_EQ(r.height, 6);
  EXPECT_EQ(count_heard("Compute band"), 6);
  for (int y = 0; y < 6; ++y) {
    // The first pane's first pixel took both fragments; later panes lost their samples.
    EXPECT_NE(r.rows[y][0], (Pixel{0, 0, 255})) << y;
    for (int x = 1; x < 8; ++x) EXPECT_EQ(r.rows[y][x], (Pixel{0, 0, 255})) << x << "," << y;
  }
}

// A band that gave way to a single row grows again: the rows after a few crowded ones
// are not each read in a band of their own.
TEST_F(ZbufTest, BandOfOneRowGrowsAgain) {
  QZ_xsize = 32;
  QZ_ysize = 48;
  // Sixteen panes over the floor on the first two rows only: their fragments leave room
  // for one row of them at a time, so the band gives way to a single row, and the opaque
  // rows below need no fragments.
  auto scene = [] {
    draw(floor_atom(), 20, 0, 31, 0, 47);
    for (int i = 0; i < 16; ++i) draw(pane_atom(i % 3), 5.0f + 0.1f * (float)i, 0, 31, 0, 1);
  };
  zbuf_use_buffer_size(1 << 20, 0);
  const ZbufferRaster want = render("roomy.rgb", scene);
  said().clear();
  zbuf_use_buffer_size(48 * 32 * sizeof(ZCELL) + 40 * FRAG_SIZE_PLAIN, 0);
  const ZbufferRaster got = render("tight.rgb", scene);
  EXPECT_EQ(got.rows, want.rows);
  // Row 0 alone, then bands of 2, 3, 4, 6, 9 and 13 rows and the last ten rows.
  EXPECT_EQ(count_heard("Compute band"), 8);
}

// How draw_tilted hands its samples over.
enum class Spans {
  whole,      // each row as one span
  one_each,   // each sample as a span of its own
  primitive,  // each row as one span, the primitive open (stores wait for its end)
};

// A tilted primitive over columns x0..x1 of rows y0..y1, its depth d + slope_x x +
// slope_y y, with every third sample outside it.
int draw_tilted(const PEN_ATOM& atom, float d, float slope_x, float slope_y, int x0, int x1,
                int y0, int y1, Spans spans) {
  IMAGE* im = active_view;
  zbuf_set_symbology(im, &atom);
  const float a[3] = {0, 0, d}, b[3] = {1, 0, d + slope_x}, c[3] = {0, 1, d + slope_y};
  if (initialize_planes(im, a, b, c)) return 0;
  std::optional<ZbufPrimitive> primitive;
  if (spans == Spans::primitive) primitive.emplace();
  const bool sample_by_sample = spans == Spans::one_each;
  std::vector<float> xs, ys;
  std::string flags;
  for (int y = y0; y <= y1; ++y) {
    xs.clear();
    ys.clear();
    flags.clear();
    for (int x = x0; x <= x1; ++x) {
      xs.push_back((float)x);
      ys.push_back((float)y);
      flags.push_back((x + y) % 3 == 0 ? 'm' : 'h');
    }
    if (!sample_by_sample) {
      if (normal_band_jitter(im, y, x0, x1, xs.data(), ys.data(), flags.data(), zbuffer_flat_surface,
                             nullptr))
        return 1;
      continue;
    }
    for (int k = 0; k <= x1 - x0; ++k)
      if (normal_band_jitter(im, y, x0 + k, x0 + k, &xs[k], &ys[k], &flags[k], zbuffer_flat_surface,
                             nullptr))
        return 1;
  }
  return 0;
}

// Long spans (longer than the samples shaded in one go) of opaque material over opaque
// cells, over fragment lists and past the eye, in bands that give way: the same image
// whether spans are depth-tested first and shaded together, or every sample takes the
// one-sample depth test, with spans of one sample each, and with the samples of a whole
// primitive shaded together at its end.
TEST_F(ZbufTest, SpansGiveWhatTheirSamplesGiveOneAtATime) {
  QZ_xsize = 150;
  QZ_ysize = 12;
  static const PEN_ATOM decal = make_atom(0.2f, 0.9f, 0.4f, 0.0f, SYMB_DECAL);
  static const PEN_ATOM grey = make_atom(0.6f, 0.6f, 0.6f);
  // Nearer is smaller in parallel projection and larger in perspective: there the depths
  // are mirrored, so that the panes lie in front of the floor in both.
  auto scene = [](Spans spans) {
    const float m = QZ_perspect ? -1.0f : 1.0f, o = QZ_perspect ? 40.0f : 0.0f;
    auto tilted = [&](const PEN_ATOM& atom, float d, float sx, float sy, int x0, int x1, int y0,
                      int y1) {
      draw_tilted(atom, o + m * d, m * sx, m * sy, x0, x1, y0, y1, spans);
    };
    tilted(floor_atom(), 20, 0.01f, 0.02f, 0, 149, 0, 11);
    tilted(pane_atom(0), 12, -0.02f, 0.0f, 30, 110, 2, 9);
    tilted(pane_atom(1), 14, 0.03f, -0.1f, 20, 90, 0, 11);
    // Crosses the panes and the floor; in parallel projection it lies behind the eye past
    // column 125.
    tilted(grey, 15, -0.12f, 0.05f, 0, 149, 0, 11);
    tilted(decal, 13, 0.05f, 0.0f, 5, 140, 3, 7);
  };
  const struct {
    const char* what;
    int perspective;
    size_t size;  // 0: from the machine's memory
  } cases[] = {{"parallel", 0, 0},
               {"perspective", 1, 0},
               {"parallel, bands give way", 0, 16384},
               {"perspective, bands give way", 1, 16384}};
  for (const auto& c : cases) {
    QZ_perspect = c.perspective;
    ZbufferRaster got[4];
    for (int way = 0; way < 4; ++way) {
      said().clear();
      if (c.size)
        zbuf_use_buffer_size(c.size, 0);
      else
        zbuf_reset();
      zbuf_shade_spans = way != 0;
      static const Spans kWays[4] = {Spans::whole, Spans::whole, Spans::one_each,
                                     Spans::primitive};
      got[way] = render("spans.rgb", [&] { scene(kWays[way]); });
      zbuf_shade_spans = true;
      if (c.size) {
        EXPECT_GT(count_heard("Compute band"), 1) << c.what;
      }
    }
    ASSERT_EQ(got[0].height, 12) << c.what;
    EXPECT_EQ(got[1].rows, got[0].rows) << c.what << ", whole spans";
    EXPECT_EQ(got[2].rows, got[0].rows) << c.what << ", one sample a span";
    EXPECT_EQ(got[3].rows, got[0].rows) << c.what << ", stores at the primitive's end";
  }
}

// A primitive's samples wait for its end to be stored; meanwhile another thread draws a
// nearer opaque sample into some of their cells and a transparent pane over others. The
// stores then judge each cell as it is: the nearer sample stays, and the pane's list takes
// the waiting sample behind the pane. The image is the one of the same primitives drawn
// one after the other.
TEST_F(ZbufTest, StoresAtThePrimitivesEndJudgeCellsAsTheyAreThen) {
  QZ_perspect = 0;  // nearer is smaller
  QZ_xsize = 12;
  QZ_ysize = 3;
  static const PEN_ATOM grey = make_atom(0.6f, 0.6f, 0.6f);
  static const PEN_ATOM red = make_atom(1, 0, 0);
  const auto grey_row = [](IMAGE* im) {
    std::vector<float> xs, ys;
    for (int x = 0; x < 12; ++x) xs.push_back((float)x), ys.push_back(1.0f);
    const std::string flags(12, 'h');
    normal_band_jitter(im, 1, 0, 11, xs.data(), ys.data(), flags.data(), zbuffer_flat_surface, nullptr);
  };
  const auto others = [] {
    draw(red, 10, 0, 3, 1, 1);
    draw(pane_atom(0), 12, 4, 7, 1, 1);
  };
  const ZbufferRaster want = render("after.rgb", [&] {
    draw(floor_atom(), 20, 0, 11, 0, 2);
    draw(grey, 15, 0, 11, 1, 1);
    others();
  });
  const ZbufferRaster got = render("meanwhile.rgb", [&] {
    draw(floor_atom(), 20, 0, 11, 0, 2);
    std::barrier tested(2), drawn(2);
    std::thread waiting([&] {
      IMAGE* im = active_view;
      zbuf_set_symbology(im, &grey);
      const float a[3] = {0, 0, 15}, b[3] = {1, 0, 15}, c[3] = {0, 1, 15};
      EXPECT_EQ(initialize_planes(im, a, b, c), 0);
      ZbufPrimitive primitive;
      grey_row(im);
      tested.arrive_and_wait();
      drawn.arrive_and_wait();
    });
    tested.arrive_and_wait();
    others();
    drawn.arrive_and_wait();
    waiting.join();
  });
  ASSERT_EQ(got.height, 3);
  EXPECT_EQ(got.rows, want.rows);
  EXPECT_NE(want.rows[1][0], want.rows[1][10]);  // red before grey
  EXPECT_NE(want.rows[1][5], want.rows[1][10]);  // the pane over grey
}

// The rows written are the band's cells as resolve_cell gives them, with one processor
// (the reading thread resolves) and with several (the rows are resolved by a group of
// threads, each row over its own cells): untouched, opaque and fragment-list cells, with a
// plain background and with the environment on (untouched cells then look along their
// eye rays). Alpha too: one processor leaves the last row's planes in the image record's
// lines, several leave every row's planes over the row's cells, until the frame ends.
TEST_F(ZbufTest, WrittenRowsAreTheResolvedCells) {
  // Rows are resolved four cells at a time where they can be: a width of no multiple of
  // four leaves a tail.
  constexpr int kWidth = 42, kHeight = 6;
  QZ_xsize = kWidth;
  QZ_ysize = kHeight;
  for (int processors : {1, 3}) {
    fifo_set_processor_count(processors);
    for (int environment : {0, 1}) {
      const std::string what = std::to_string(processors) + " processors, environment " +
                               std::to_string(environment);
      QZ_envir_on = environment;
      zbuf_reset();
      ASSERT_EQ(zbuf_frame_begin(path("rows.rgb").c_str()), 1);
      draw_tilted(floor_atom(), 20, 0.01f, 0.0f, 5, 30, 0, 5, Spans::whole);
      draw(pane_atom(0), 10, 10, 20, 1, 4);
      std::vector<std::vector<Pixel>> want;
      std::vector<std::vector<std::vector<int>>> resolved(kHeight);
      for (int y = 0; y < kHeight; ++y) {
        std::vector<Pixel> row;
        for (int x = 0; x < kWidth; ++x) {
          resolved[y].push_back(cell(x, y));
          row.push_back({resolved[y][x][1], resolved[y][x][2], resolved[y][x][3]});
        }
        want.push_back(row);
      }
      ASSERT_EQ(finish_band(active_view), 0) << what;  // one band
      for (int y = processors == 1 ? kHeight - 1 : 0; y < kHeight; ++y) {
        const auto* planes = processors == 1
                                 ? nullptr
                                 : reinterpret_cast<const uint8_t*>(zbuf_cell(active_view, y, 0));
        for (int x = 0; x < kWidth; ++x)
          for (int c = 0; c < 4; ++c)
            EXPECT_EQ(planes ? planes[c * kWidth + x] : active_view->lines[c].get()[x],
                      resolved[y][x][c])
                << what << ", row " << y << ", column " << x << ", plane " << c;
      }
      zbuf_frame_end();
      EXPECT_EQ(zbuffer_read_raster(path("rows.rgb")).rows, want) << what;
      EXPECT_NE(want[2][15], want[2][0]);  // the scene shows
    }
  }
  QZ_envir_on = 0;
  fifo_set_processor_count(0);
}

TEST_F(ZbufTest, SquareFacingTheCameraIsLitByTheFormula) {
  QZ_xsize = QZ_ysize = 9;
  QZ_ambient = 0.2f;
  PWRF_LIGHT light{};
  light.type_flags = PWRF_LT_VECTOR;
  light.direction[0] = 0.8f;  // cos 0.6 against the normal facing the eye
  light.direction[2] = 0.6f;
  light.red = light.green = light.blue = 1.0f;
  light.levels_lo = light.levels_hi = 0xFFFFFFFFu;
  PEN_ATOM atom = make_atom(1, 0.5f, 0.25f);
  atom.symbology.diffuse = 1.0f;
  const ZbufferRaster r = render("square.rgb", [&] {
    active_view->lights = &light;
    draw(atom, 5, 0, 8, 0, 8);
    active_view->lights = nullptr;
  });
  ASSERT_EQ(r.height, 9);
  const Pixel centre = r.rows[4][4];
  // (ambient 0.2 + diffuse 0.6) x 255 x colour.
  EXPECT_NEAR(centre.r, 204, 1);
  EXPECT_NEAR(centre.g, 102, 1);
  EXPECT_NEAR(centre.b, 51, 1);
}

TEST_F(ZbufTest, RowsGoThroughTheOutputFilter) {
  const PEN_ATOM red = make_atom(1, 0, 0);
  const struct {
    int factor, xsize, ysize;
  } cases[] = {{1, 8, 6}, {2, 16, 12}, {3, 10, 7}};
  for (const auto& c : cases) {
    zbuf_reset();
    opt_aafactor = c.factor;
    QZ_xsize = c.xsize;
    QZ_ysize = c.ysize;
    const ZbufferRaster r = render("filtered.rgb", [&] {
      draw(red, 5, active_view->x0, active_view->x1, 0, c.ysize - 1);
    });
    EXPECT_EQ(r.width, c.xsize / c.factor) << c.factor;
    EXPECT_EQ(r.height, c.ysize / c.factor) << c.factor;
    // A factor of 3 spreads the weight 16384 over 9 samples: one level may be lost.
    for (const auto& row : r.rows)
      for (const Pixel& p : row) {
        EXPECT_NEAR(p.r, 255, 1) << c.factor;
        EXPECT_EQ(p.g + p.b, 0) << c.factor;
      }
  }
}

TEST_F(ZbufTest, RegionLimitsWhatIsRendered) {
  opt_flags = OPT_XLO | OPT_XHI | OPT_YLO | OPT_YHI;
  opt_xlo = 5;  // given the wrong way round: taken as 2..5
  opt_xhi = 2;
  opt_ylo = 1;
  opt_yhi = 3;
  const PEN_ATOM red = make_atom(1, 0, 0);
  const ZbufferRaster r = render("region.rgb", [&] {
    EXPECT_EQ(active_view->x0, 2);
    EXPECT_EQ(active_view->x1, 5);
    draw(red, 5, active_view->x0, active_view->x1, 0, 5);
  });
  ASSERT_EQ(r.height, 6);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool inside = x >= 2 && x <= 5 && y >= 1 && y <= 3;
      EXPECT_EQ(r.rows[y][x], inside ? (Pixel{255, 0, 0}) : (Pixel{0x10, 0x20, 0x30}))
          << x << "," << y;
    }
}

TEST_F(ZbufTest, DesignFileViewsRenderBandByBand) {
  // A design file whose header's first view is the camera; nothing in it is drawn yet, so
  // every pixel is background, but each band clips and reads the file.
  dgnwrite::Header h;
  h.views[0].displayed = true;
  h.views[0].extent = {100000, 50000, 10000};
  const std::string design = path("plant.dgn");
  dgnwrite::Symb s;
  ASSERT_TRUE(dgnwrite::save_design(design, {dgnwrite::line(s, {0, 0, 0}, {1000, 1000, 0})}, h));
  setenv("TEMP", dir.c_str(), 1);
  const struct {
    const char* what;
    int flags;
  } cases[] = {{"one image", 0}, {"left eye", OPT_LEFT_EYE}, {"stereo pair", OPT_STEREO_PAIR}};
  for (const auto& c : cases) {
    pwrf_reset();
    zbuf_reset();
    opt_flags = c.flags;
    opt_strmrg_type = 2;
    ASSERT_EQ(QZ_view_init(design.c_str()), 1) << c.what;
    QZ_bg = 0x102030;
    const std::string out = path("plant.rgb");
    process_image(out.c_str());
    const ZbufferRaster r = zbuffer_read_raster(out);
    EXPECT_EQ(r.width, QZ_xsize) << c.what;
    EXPECT_EQ(r.height, QZ_ysize) << c.what;
    ASSERT_FALSE(r.rows.empty()) << c.what;
    if (c.flags != OPT_STEREO_PAIR) {
      EXPECT_EQ(r.rows[r.height / 2][r.width / 2], (Pixel{0x10, 0x20, 0x30})) << c.what;
    }
    // The eye images of a stereo pair are gone afterwards.
    for (const auto& e : std::filesystem::directory_iterator(dir))
      EXPECT_EQ(e.path().filename().string().rfind("tmp", 0), std::string::npos)
          << e.path() << " " << c.what;
    std::filesystem::remove(out);
  }
}

std::atomic<int> thread_starts{0};  // the band output starts threads too
bool every_other_thread_start() { return ++thread_starts % 2 == 0; }

// With two or more processors generate_image writes each band while the next one is read
// and drawn: the band's rows are resolved apart from its cells, which the next band draws
// into while the output filter takes the rows. The image must be the one of a single
// processor, which writes each band before it reads the next, for bands of the whole
// image, bands of a few rows (many of them, the last shorter, bands with nothing drawn and,
// with antialiasing, rows above the image), and fragment memory so short that bands give
// rows up (the bands after grow again, over rows that held the fragments of the band
// before).
TEST_F(ZbufTest, BandsWrittenBesideTheNextBandGiveTheImageOfOneProcessor) {
  const std::string design = path("coplanar.dgn");
  ASSERT_TRUE(scenegen::coplanar_scene().save(design));
  std::ofstream(path("coplanar.pal"), std::ios::binary)
      << "QZ_PL--0\n\nmaterial glass\n color 0.2 0.5 0.9\n ambient 0.3\n diffuse 0.6\n"
         " transmit 0.5\nend\n\nmaterial amber\n color 0.9 0.6 0.1\n ambient 0.3\n"
         " diffuse 0.6\n transmit 0.4\nend\n\n";
  std::ofstream(path("coplanar.mat"), std::ios::binary)
      << "QZ_AS--0\n\npalette " << path("coplanar.pal")
      << "\n\nassign\nglass\n2 0\n2 2\n2 4\namber\n2 1\n2 3\n2 5\nend\n\n";
  opt_aafactor = 3;
  opt_pscale = 0.1f;
  dispatch_pwrf_capture_materials();
  ASSERT_EQ(QZ_view_init(design.c_str()), 1);
  pen_table_open(design.c_str());
  ASSERT_EQ(setup_view_clipping(), 1);
  pwrf_load_geometry(QZ_pwrffile);
  pen_table_load();
  ASSERT_FALSE(heard("Could not")) << "the materials are missing";
  // Cells for rows rows of the image, a tenth more for fragments.
  const auto buffer = [](int rows) {
    return ((size_t)rows * (size_t)QZ_xsize * sizeof(ZCELL) * 10 / 9 + 64) & ~(size_t)7;
  };
  const struct {
    const char* what;
    int rows;
    size_t budget;
  } cases[] = {{"one band", QZ_ysize, 1 << 24},
               {"bands of 7 rows", 7, 1 << 24},
               {"bands giving way and growing again", 12, 0}};
  for (const auto& c : cases) {
    std::string want;
    int bands = 0;
    // With no worker (every other thread start refused: each band's first worker, not
    // the output of the band before) the reading thread draws, and resolves rows of the
    // band before first.
    const struct {
      int processors;
      bool workers;
    } runs[] = {{1, false}, {2, true}, {5, true}, {3, false}};
    for (const auto& run : runs) {
      const int processors = run.processors;
      const std::string what = std::string(c.what) + ", " + std::to_string(processors) +
                               " processors" + (run.workers ? "" : ", no worker");
      fifo_set_processor_count(processors);
      zbuf_use_buffer_size(buffer(c.rows), c.budget);
      said().clear();
      thread_starts = 0;
      if (processors > 1 && !run.workers) plat_set_thread_create_hook(every_other_thread_start);
      const std::string out = path("bands.rgb");
      const int written = generate_image(out.c_str());
      plat_set_thread_create_hook(nullptr);
      ASSERT_EQ(written, 1) << what;
      std::ifstream in(out, std::ios::binary);
      const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      ASSERT_FALSE(got.empty()) << what;
      if (processors == 1) {
        want = got;
        bands = count_heard("Compute band");
      } else {
        EXPECT_TRUE(got == want) << what << ": the images differ";
      }
    }
    if (c.rows < QZ_ysize) {
      EXPECT_GT(bands, QZ_ysize / c.rows) << c.what;
    }
    if (c.budget == 0) {
      EXPECT_GT(bands, QZ_ysize / c.rows + 1) << c.what;  // some gave rows up
    }
  }
  fifo_set_processor_count(0);
}

TEST_F(ZbufTest, BandClipPlanesKeepTheBandAndCutTheRest) {
  const std::string design = path("clip.dgn");
  dgnwrite::Symb s;
  ASSERT_TRUE(dgnwrite::save_design(design, {dgnwrite::line(s, {0, 0, 0}, {1000, 1000, 0})},
                                    dgnwrite::Header()));
  for (const char* perspective : {"0", "1"}) {
    pwrf_reset();
    zbuf_reset();
    std::ofstream(path("clip.kxa"), std::ios::binary)
        << "Name = $scout\nFrame = 0\nRefPoint = 0 0 0\nEyePoint = 0 -10 0\n"
           "TargetPoint = 0 0 0\nUpVector = 0 0 1\nTiltVector = 0 0 0\n"
           "EPtoScreenDis = 40\nSunVector = 0 0 1\nX_min = 0\nY_min = 0\nX_max = 99\n"
           "Y_max = 49\nAspect = 1\nPerspFlag = "
        << perspective
        << "\nAmbient = 0.25\nBrightness = 1\nFog = 0\nFixTarget = 0\nBasePoint = 0 0 0\n"
           "BaseXVector = 1 0 0\nBaseYVector = 0 0 1\nEndViewData\n";
    ASSERT_EQ(QZ_view_init(design.c_str()), 1);
    ASSERT_EQ(QZ_perspect, perspective[0] - '0');
    zbuf_frame_begin(path("clip.rgb").c_str());
    IMAGE* im = active_view;
    int count = 0;
    float points[4][3], normals[4][3];
    inq_clip(im, &count, points, normals);
    ASSERT_EQ(count, 4);
    // Screen points at the target's depth, taken back to the world.
    float target[3] = {0, 0, 0};
    QZ_world_to_screen(target);
    auto inside = [&](float x, float y, int plane) {
      float p[3] = {x, y, target[2]};
      QZ_screen_to_world(p);
      float d = 0;
      for (int k = 0; k < 3; ++k) d += (p[k] - points[plane][k]) * normals[plane][k];
      return d >= 0;
    };
    const float cx = (im->x0 + im->x1) / 2.0f, cy = (im->y0 + im->y1.load()) / 2.0f;
    for (int plane = 0; plane < 4; ++plane) EXPECT_TRUE(inside(cx, cy, plane)) << plane;
    EXPECT_FALSE(inside(cx, (float)im->y0 - 3, 0)) << perspective;             // top
    EXPECT_FALSE(inside((float)im->x1 + 3, cy, 1)) << perspective;             // right
    EXPECT_FALSE(inside(cx, (float)im->y1.load() + 3, 2)) << perspective;      // bottom
    EXPECT_FALSE(inside((float)im->x0 - 3, cy, 3)) << perspective;             // left

    // The depth plane of a triangle gives each sample the depth its world point projects
    // to (in perspective too, where depth is linear on the screen).
    const float v0[3] = {-2, 1, -1}, v1[3] = {3, 2, 0}, v2[3] = {0, 4, 2};
    ASSERT_EQ(initialize_planes(im, v0, v1, v2), 0);
    float centroid[3];
    for (int k = 0; k < 3; ++k) centroid[k] = (v0[k] + v1[k] + v2[k]) / 3.0f;
    QZ_world_to_screen(centroid);
    const float depth = (centroid[0] - zbt.origin_x) * zbt.depth_per_column +
                        (centroid[1] - zbt.origin_y) * zbt.depth_per_row + zbt.origin_depth;
    EXPECT_NEAR(depth, centroid[2], 1e-4f * std::fabs(centroid[2]) + 1e-6f) << perspective;
    // Edge-on: all three points on one line of sight.
    const float e0[3] = {0, 1, 0}, e1[3] = {0, 2, 0}, e2[3] = {0, 3, 0};
    EXPECT_EQ(initialize_planes(im, e0, e1, e2), 1) << perspective;

    while (finish_band(active_view)) {
    }
    zbuf_frame_end();
  }
}

TEST_F(ZbufTest, RegionBoundsAreSortedAndClamped) {
  const struct {
    int flags, xlo, xhi, ylo, yhi;
    int want[4];  // lower x, lower y, upper x, upper y
  } cases[] = {
      {0, 0, 0, 0, 0, {0, 0, 639, 479}},
      {OPT_XLO | OPT_XHI, 10, 5, 0, 0, {5, 0, 10, 479}},
      {OPT_XLO, 5000, 0, 0, 0, {639, 0, 639, 479}},
      {OPT_YLO | OPT_YHI, 0, 0, -20, 9000, {0, 0, 639, 479}},
  };
  for (const auto& c : cases) {
    opt_flags = c.flags;
    opt_xlo = c.xlo;
    opt_xhi = c.xhi;
    opt_ylo = c.ylo;
    opt_yhi = c.yhi;
    int b[4];
    filt_win_resolve(640, 480, &b[0], &b[1], &b[2], &b[3]);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(b[i], c.want[i]) << c.xlo << " " << c.xhi << " " << i;
  }
}

// An unusable region or output fails the frame with its message and hands the failure to
// the caller (the program decides to end); nothing is held and no file is left behind.
TEST_F(ZbufTest, UnusableRegionOrOutputFailsTheFrame) {
  struct Case {
    const char* what;
    int flags, xlo, xhi;
    const char* spec;   // output type, null for the default
    const char* name;   // output name in the test directory
    const char* message;
  };
  const Case cases[] = {
      {"region left of the image", OPT_XLO | OPT_XHI, -5, -10, nullptr, "region.rgb",
       "Error in user-specified window"},
      {"region right of the image", OPT_XLO | OPT_XHI, 5000, 6000, nullptr, "region.rgb",
       "Error in user-specified window"},
      {"missing directory", 0, 0, 0, nullptr, "no/such/dir/out.rgb", "for write."},
      {"type that cannot be written", 0, 0, 0, "gif,compressed", "out.gif", "for write."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    said().clear();
    opt_flags = c.flags;
    opt_xlo = c.xlo;
    opt_xhi = c.xhi;
    if (c.spec) set_default_file_specs(c.spec);
    const std::string out = path(c.name);
    if (c.flags) {
      int b[4];
      EXPECT_EQ(filt_win_resolve(640, 480, &b[0], &b[1], &b[2], &b[3]), 0);
    }
    EXPECT_EQ(zbuf_frame_begin(out.c_str()), 0);
    EXPECT_TRUE(heard(c.message));
    EXPECT_EQ(active_view, nullptr);
    zbuf_frame_end();  // nothing to release
    EXPECT_EQ(generate_image(out.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(out));
    for (const auto& e : std::filesystem::directory_iterator(dir))
      EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  }
}

// ---- A drawing thread's own rows ----

struct ZbufferSample {
  int row, column;
  float x, y;
  char flag;
  bool operator==(const ZbufferSample& o) const {
    return row == o.row && column == o.column && x == o.x && y == o.y && flag == o.flag;
  }
};

int collect_samples(void* user, int row, int first, int last, const float* xs, const float* ys,
                    const char* flags) {
  auto* out = static_cast<std::vector<ZbufferSample>*>(user);
  for (int c = first; c <= last; ++c)
    out->push_back({row, c, xs[c - first], ys[c - first], flags[c - first]});
  return 0;
}

std::vector<ZbufferSample> convert(bool jitter, const std::vector<float>& xy) {
  std::vector<ZbufferSample> out;
  const int n = (int)xy.size() / 2;
  SCAN_CONVERTER* sc = jitter ? rscan_open(0, 0, 63, 47, collect_samples, &out)
                              : pscan_open(0, 0, 63, 47, collect_samples, &out);
  if (jitter) {
    rscan_add_polygon(sc, n, xy.data());
    rscan_rasterise(sc);
    rscan_close(sc);
  } else {
    pscan_add_polygon(sc, n, xy.data());
    pscan_rasterise(sc);
    pscan_close(sc);
  }
  return out;
}

// The edges step through every row (an edge's x on a row comes from the rows before it),
// so a thread that samples only its own rows gets exactly the samples a conversion of
// every row gives there, and the threads together get each row once.
TEST(BandShare, ConvertersSampleTheirOwnRowsExactlyAsAFullConversion) {
  const std::vector<std::vector<float>> polygons = {
      {2.3f, 0.7f, 61.9f, 9.25f, 17.77f, 46.6f},                       // slanted triangle
      {30.1f, -5.5f, 31.4f, -5.0f, 33.9f, 52.2f},                      // sliver past both ends
      {5.5f, 20.2f, 60.3f, 3.3f, 40.7f, 23.1f, 58.8f, 44.4f, 9.9f, 30.3f},  // concave
      {10.0f, 12.0f, 50.0f, 12.0f, 50.0f, 13.0f, 10.0f, 13.0f},         // one row high
      {-8.5f, 25.25f, 70.5f, 24.75f, 31.0f, 47.9f},                    // past both sides
  };
  for (bool jitter : {false, true}) {
    for (size_t p = 0; p < polygons.size(); ++p) {
      SCOPED_TRACE(testing::Message() << (jitter ? "RSCAN" : "PSCAN") << " polygon " << p);
      const std::vector<ZbufferSample> full = convert(jitter, polygons[p]);
      ASSERT_FALSE(full.empty());
      for (const auto& [workers, group, first_row] : {std::tuple{2, 1, 0}, std::tuple{3, 3, 0},
                                                     std::tuple{4, 5, 7}}) {
        std::vector<ZbufferSample> together;
        for (int index = 0; index < workers; ++index) {
          band_share = BAND_SHARE{workers, index, first_row, group};
          const std::vector<ZbufferSample> own = convert(jitter, polygons[p]);
          std::vector<ZbufferSample> expected;
          for (const ZbufferSample& s : full)
            if (band_row_drawn_here(s.row)) expected.push_back(s);
          band_share = BAND_SHARE{};
          EXPECT_TRUE(own == expected) << workers << " workers, rows of " << group
                                       << ", worker " << index;
          // Rows above the band are no thread's (the band takes nothing there).
          for (const ZbufferSample& s : own)
            if (s.row >= first_row) together.push_back(s);
        }
        auto order = [](const ZbufferSample& a, const ZbufferSample& b) {
          return a.row != b.row ? a.row < b.row : a.column < b.column;
        };
        std::sort(together.begin(), together.end(), order);
        std::vector<ZbufferSample> sorted;
        for (const ZbufferSample& s : full)
          if (s.row >= first_row) sorted.push_back(s);
        std::sort(sorted.begin(), sorted.end(), order);
        EXPECT_TRUE(together == sorted) << workers << " workers, rows of " << group;
      }
    }
  }
}

}  // namespace
