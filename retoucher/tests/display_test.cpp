// The display: the colour model's tables for 8-bit grey and colour screens, gamma, the
// dither levels and reserved colours; the pixel writers at 24 bits against the sampling
// rule (zoom replication, a block entering left of the rectangle, a quarter-turned band
// against pamflip), run-length 1-bit data decoded within its length and drawn as its
// bitmap, the 2-byte and true-colour writer choice, and the 4-bit grey slots.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "forms/layer.h"
#include "imgcommon/layer_extra.h"
#include "retoucher/colourmap.h"
#include "retoucher/display.h"
#include "retoucher/histogram.h"
#include "retoucher/retoucher.h"
#include "retoucher/tests/editor_harness.h"

namespace {

using namespace editortest;

TEST(ColourModel, GammaTables) {
  run_editor([] {
    DisplayTables& t = display_tables();
    EXPECT_EQ(t.gamma22[128], 186);
    t.gamma = 1.0;
    set_display_colour_map();
    for (int v = 0; v < 256; ++v) ASSERT_EQ(t.gamma_table[size_t(v)], v);
    t.gamma = 2.2;
    set_display_colour_map();
    EXPECT_EQ(t.gamma_table[128], 186);
    // A gamma outside 1.0 .. 2.2 is held to it.
    t.gamma = 0.5;
    apply_gamma();
    EXPECT_EQ(t.gamma, 1.0);
    t.gamma = 7.0;
    apply_gamma();
    EXPECT_EQ(t.gamma, t.default_gamma);
    int r = -1, g = -1, b = -1;
    EXPECT_EQ(get_reserved_colour(15, &r, &g, &b), 0);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(get_reserved_colour(4, &r, &g, &b), 1);
    EXPECT_EQ(r << 16 | g << 8 | b, 0xFFFF00);
    int packed = 0;
    EXPECT_EQ(get_reserved_colour(12, &packed, nullptr, nullptr), 1);
    EXPECT_EQ(packed, 0xDD0000);
  });
}

TEST(ColourModel, EightPlaneTables) {
  run_editor(
      [] {
        Retoucher& r = rt();
        DisplayTables& t = display_tables();
        // Grey: 15 reserved colours, 224 greys at slots 31..254, white at 255.
        r.display_mode &= ~DM_COLOR;
        t.cached_planes = -1;
        set_display_colour_map();
        ASSERT_EQ(t.vlt_count, 240);
        for (int j = 0; j < 15; ++j) {
          EXPECT_EQ(t.vlt[size_t(j)].slot, j);
          EXPECT_EQ(uint32_t(t.vlt[size_t(j)].red >> 8) << 16 | uint32_t(t.vlt[size_t(j)].green >> 8) << 8 |
                        uint32_t(t.vlt[size_t(j)].blue >> 8),
                    reserved_colour(j));
        }
        for (int s = 31; s <= 254; ++s) EXPECT_EQ(t.vlt[size_t(15 + s - 31)].slot, s);
        EXPECT_EQ(t.vlt[239].slot, 255);
        EXPECT_EQ(t.vlt[239].red, 0xFF00);
        for (int k : {0, 1, 2, 128, 255}) EXPECT_EQ(t.grey_index[size_t(k)], 224 * k / 256 + 31);
        // Colour: 216 cube colours and the 15 reserved ones; slots 1..14 hold exactly the
        // reserved colours and slot 0 black.
        r.display_mode |= DM_COLOR;
        set_display_colour_map();
        ASSERT_EQ(t.vlt_count, 231);
        EXPECT_EQ(t.levels, 6);
        EXPECT_EQ(t.vlt[0].red | t.vlt[0].green | t.vlt[0].blue, 0);
        for (int j = 1; j < 15; ++j) {
          const Vlt_entry& e = t.vlt[size_t(j)];
          EXPECT_EQ(uint32_t(e.red >> 8) << 16 | uint32_t(e.green >> 8) << 8 | uint32_t(e.blue >> 8),
                    reserved_colour(j))
              << j;
        }
        // Every matrix position dithers 0 to level 0 and 255 to the top level; the cube
        // code of a pure colour finds a slot holding it.
        for (int p = 0; p < 16; ++p) {
          EXPECT_EQ(t.dither[size_t(p)][0], 0);
          EXPECT_EQ(t.dither[size_t(p)][255], t.levels - 1);
        }
        const int slot = dither_pixel(0, 0, 255, 0, 0);
        EXPECT_EQ(t.vlt[size_t(slot)].red, 0xFF00);
        EXPECT_EQ(t.vlt[size_t(slot)].green | t.vlt[size_t(slot)].blue, 0);
        // The dither level table follows the threshold rule: a value halfway between two
        // levels takes the upper one at half the positions.
        int upper = 0;
        for (int p = 0; p < 16; ++p) upper += t.dither[size_t(p)][128];
        const int g = int(5 * 16 * std::pow(128 / 255.0, 1 / 2.2) + 0.5);
        int want = 0;
        for (int p = 0; p < 16; ++p)
          want += ((g - 1) & 15) >= kDitherThreshold[p] ? ((g - 1) >> 4) + 1 : (g - 1) >> 4;
        EXPECT_EQ(upper, want);
      },
      8);
}

// A window of the layer and the editor's record for it.
int picture_window(int mode) {
  int w = -1;
  Create_win_ex(kWinSizingFrame | kWinCaption, 0, "test", 10, 40, 209, 199, &w);
  Display_win(w);
  if (mode) Set_win_color_mode(w, mode);
  return w;
}

uint32_t window_pixel(const Rgb& screen, int window, int x, int y) {
  POINT p{x, y};
  ClientToScreen(Inq_win_hwnd(window), &p);
  return uint32_t(screen.at(p.x, p.y, 0)) << 16 | uint32_t(screen.at(p.x, p.y, 1)) << 8 | screen.at(p.x, p.y, 2);
}

// The source pixel a screen pixel shows: the inverse of the matrix at the pixel moved up
// and left by the writers' corner nudge, floored.
bool sampled(const double m[16], int X, int Y, int w, int h, int* u, int* v) {
  const double x = X - 0.001, y = Y - 0.001;
  const double a = m[0] - x * m[12], b = m[1] - x * m[13], c = x * m[15] - m[3];
  const double d = m[4] - y * m[12], e = m[5] - y * m[13], f = y * m[15] - m[7];
  const double det = a * e - b * d;
  const double sx = (c * e - b * f) / det, sy = (a * f - c * d) / det;
  *u = int(std::floor(sx)), *v = int(std::floor(sy));
  return *u >= 0 && *u < w && *v >= 0 && *v < h;
}

TEST(Writers, TrueColourFollowsTheSamplingRule) {
  const int W = 7, H = 5;
  uint8_t src[W * H];
  for (int i = 0; i < W * H; ++i) src[i] = uint8_t(i * 7);
  uint16_t map[256];
  for (int i = 0; i < 256; ++i) map[i] = uint16_t(255 - i);
  struct Case {
    const char* name;
    double m[16];
  } cases[] = {
      {"zoom 2", {2, 0, 0, 20, 0, 2, 0, 30, 0, 0, 1, 0, 0, 0, 0, 1}},
      {"zoom 3 left of the rectangle", {3, 0, 0, -4, 0, 3, 0, 2, 0, 0, 1, 0, 0, 0, 0, 1}},
      // 40 rows: a source row's repeats go to the window in two blocks of rows.
      {"zoom 8 past 32 rows", {8, 0, 0, 5, 0, 8, 0, 20, 0, 0, 1, 0, 0, 0, 0, 1}},
      {"half", {0.5, 0, 0, 10.3, 0, 0.5, 0, 10.7, 0, 0, 1, 0, 0, 0, 0, 1}},
      {"quarter turn", {0, 1, 0, 40, -1, 0, 0, 60, 0, 0, 1, 0, 0, 0, 0, 1}},
      {"quarter turn zoom 3", {0, 3, 0, 40, -3, 0, 0, 80, 0, 0, 1, 0, 0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run_editor([&] {
      const int w = picture_window(kLayerTrueColour);
      Set_fg_color(w, 0, 0x563412);  // 0x00BBGGRR in a true-colour window
      Fill_rect(w, 0, 0, 199, 159);
      display_setup(w, 0, 0, 99, 99, RT_MODE_TRUE_COLOUR, W, H, 8, map, nullptr, nullptr, c.m);
      EXPECT_EQ(display_record(w)->writer, c.m[0] > 0 ? Writer::write_true_colour : Writer::write_true_colour_turned);
      DrawRequest q;
      q.data = src, q.width = W, q.height = H, q.stride = W;
      display_write(w, &q);
      const Rgb screen = screen_rgb();
      int drawn = 0;
      for (int Y = 0; Y < 110; ++Y)
        for (int X = 0; X < 110; ++X) {
          int u = 0, v = 0;
          const bool in = X <= 99 && Y <= 99 && sampled(c.m, X, Y, W, H, &u, &v);
          const uint32_t want = in ? 0x010101u * uint32_t(map[src[v * W + u]]) : 0x123456u;
          ASSERT_EQ(window_pixel(screen, w, X, Y), want) << X << "," << Y;
          drawn += in;
        }
      EXPECT_GT(drawn, 0);
    });
  }
}

TEST(Writers, QuarterTurnEqualsPamflip) {
  const int W = 9, H = 6;
  Rgb pic;
  pic.w = W, pic.h = H;
  for (int i = 0; i < W * H; ++i) pic.px.insert(pic.px.end(), {uint8_t(i * 4), uint8_t(255 - i * 3), uint8_t(i * 11)});
  const std::string src = scratch_dir() + "/turn.ppm", want = scratch_dir() + "/turn_r90.ppm";
  ASSERT_TRUE(write_ppm(src, pic));
  ASSERT_EQ(std::system(("/usr/bin/pamflip -r90 '" + src + "' > '" + want + "'").c_str()), 0);
  Rgb rotated;
  ASSERT_TRUE(read_ppm(want, &rotated));
  run_editor([&] {
    const int w = picture_window(kLayerTrueColour);
    std::vector<uint8_t> planes[3];
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < W * H; ++i) planes[c].push_back(pic.px[size_t(i) * 3 + size_t(c)]);
    uint16_t identity[256];
    for (int i = 0; i < 256; ++i) identity[i] = uint16_t(i);
    // Source column steps down the screen from the bottom: x goes to y = 50 + W - x.
    const double m[16] = {0, 1, 0, 30, -1, 0, 0, 50 + W, 0, 0, 1, 0, 0, 0, 0, 1};
    display_setup(w, 0, 0, 99, 99, RT_MODE_TRUE_COLOUR, W, H, 24, identity, identity, identity, m);
    EXPECT_EQ(display_record(w)->writer, Writer::write_rgb_pixels_turned);
    DrawRequest q[3];
    for (int c = 0; c < 3; ++c) {
      q[c].data = planes[c].data(), q[c].width = W, q[c].height = H, q[c].stride = W;
      if (c < 2) q[c].next = &q[c + 1];
    }
    display_write(w, &q[0]);
    const Rgb screen = screen_rgb();
    // The corner (0, W) of the source lies at screen (30, 50); the pixel it starts is the
    // one after the corner on both axes.
    for (int y = 0; y < rotated.h; ++y)
      for (int x = 0; x < rotated.w; ++x) {
        const uint32_t want_px = uint32_t(rotated.at(x, y, 0)) << 16 | uint32_t(rotated.at(x, y, 1)) << 8 | rotated.at(x, y, 2);
        ASSERT_EQ(window_pixel(screen, w, 31 + x, 51 + y), want_px) << x << "," << y;
      }
  });
}

// Run-length words as the data holds them (16-bit little-endian).
std::vector<uint8_t> run_words(std::initializer_list<int> words) {
  std::vector<uint8_t> out;
  for (int w : words) out.push_back(uint8_t(w & 0xFF)), out.push_back(uint8_t(w >> 8 & 0xFF));
  return out;
}

// The set pixels of a 16-bit-word bitmap row as a string of 0 and 1.
std::string bitmap_row(const std::vector<uint16_t>& bits, int stride, int row, int width) {
  std::string s;
  for (int x = 0; x < width; ++x) s += (bits[size_t(row * stride / 16 + x / 16)] >> (15 - x % 16) & 1) ? '1' : '0';
  return s;
}

TEST(Writers, RunLengthRowsDecodeWithinTheirData) {
  const int W = 20, H = 2, S = 32;
  struct Case {
    const char* name;
    bool tagged;
    std::vector<uint8_t> data;
    bool good;
    const char* row0;
    const char* row1;
  };
  const Case cases[] = {
      {"plain rows", false, run_words({3, 5, 12, 0, 4, 16}), true, "00011111000000000000", "11110000000000000000"},
      {"a run past the row", false, run_words({3, 5, 12, 10, 11}), false, "00011111000000000000",
       "00000000000000000000"},
      {"data ending inside a row", false, run_words({3, 5, 12, 2}), false, "00011111000000000000",
       "00000000000000000000"},
      {"tagged lines in any order", true,
       run_words({0x5900, 4, 11, 2, 1, 3, 0x5900, 5, 10, 0, 0, 2, 18, 0}), true, "11000000000000000000",
       "00011100000000000000"},
      {"a line past the rows ends them", true, run_words({0x5900, 3, 12, 0, 5, 0x5900, 3, 10, 0, 20}), true,
       "00000000000000000000", "00000000000000000000"},
      {"a record past the data", true, run_words({0x5900, 3, 10, 0, 0, 0x5900, 9, 11, 0}), false,
       "00000000000000000000", "00000000000000000000"},
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> bits(size_t(S / 16 * H), 0);
    const bool good = c.tagged ? unpack_tagged_bit_runs(c.data.data(), int64_t(c.data.size()), 10, W, H, S, bits.data())
                               : unpack_bit_runs(c.data.data(), int64_t(c.data.size()), W, H, S, bits.data());
    EXPECT_EQ(good, c.good) << c.name;
    EXPECT_EQ(bitmap_row(bits, S, 0, W), c.row0) << c.name;
    EXPECT_EQ(bitmap_row(bits, S, 1, W), c.row1) << c.name;
  }
}

TEST(Writers, RunLengthRequestsDrawTheirBitmap) {
  run_editor([] {
    const int w = picture_window(kLayerTrueColour);
    const int W = 20, H = 3;
    // Rows: 4 off, 6 on, 10 off; 0 off, 20 on; 19 off, 1 on.
    const std::vector<uint8_t> runs = run_words({4, 6, 10, 0, 20, 19, 1});
    std::vector<uint8_t> bitmap(size_t(H) * 4, 0);  // rows of 32 pixels, first pixel the top bit
    auto set = [&](int x, int y) {
      uint16_t word = uint16_t(bitmap[size_t(y * 4 + x / 16 * 2)] | bitmap[size_t(y * 4 + x / 16 * 2 + 1)] << 8);
      word |= uint16_t(0x8000u >> (x % 16));
      std::memcpy(&bitmap[size_t(y * 4 + x / 16 * 2)], &word, 2);
    };
    for (int x = 4; x < 10; ++x) set(x, 0);
    for (int x = 0; x < 20; ++x) set(x, 1);
    set(19, 2);
    const double zoom2[16] = {2, 0, 0, 5, 0, 2, 0, 7, 0, 0, 1, 0, 0, 0, 0, 1};
    const double turned[16] = {0, 1, 0, 30, -1, 0, 0, 30 + W, 0, 0, 1, 0, 0, 0, 0, 1};
    for (const double* m : {zoom2, turned}) {
      Rgb shown[2];
      for (int pass = 0; pass < 2; ++pass) {
        Set_fg_color(w, 0, 0);
        Fill_rect(w, 0, 0, 99, 99);
        display_setup(w, 0, 0, 99, 99, RT_MODE_TRUE_COLOUR, W, H, 1, nullptr, nullptr, nullptr, m);
        Set_fg_color(w, 0, 0xFFFFFF);
        DrawRequest q;
        q.width = W, q.height = H, q.stride = W, q.value = 1;
        if (pass == 0) {
          q.data = runs.data(), q.bytes = int64_t(runs.size()), q.options = RT_REQ_RUNS;
        } else {
          q.data = bitmap.data(), q.bytes = int64_t(bitmap.size());
        }
        display_write(w, &q);
        shown[pass] = screen_rgb();
      }
      long lit = 0;
      for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
          ASSERT_EQ(window_pixel(shown[0], w, x, y), window_pixel(shown[1], w, x, y)) << x << "," << y;
          lit += window_pixel(shown[0], w, x, y) != 0;
        }
      EXPECT_GT(lit, 0);
    }
    // Without a length nothing is decoded, so nothing is drawn.
    Set_fg_color(w, 0, 0);
    Fill_rect(w, 0, 0, 99, 99);
    display_setup(w, 0, 0, 99, 99, RT_MODE_TRUE_COLOUR, W, H, 1, nullptr, nullptr, nullptr, zoom2);
    Set_fg_color(w, 0, 0xFFFFFF);
    DrawRequest q;
    q.width = W, q.height = H, q.stride = W, q.data = runs.data(), q.options = RT_REQ_RUNS;
    display_write(w, &q);
    const Rgb none = screen_rgb();
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) ASSERT_EQ(window_pixel(none, w, x, y), 0u) << x << "," << y;
  });
}

TEST(Writers, ModesChooseTheirWriters) {
  run_editor(
      [] {
        const int w = picture_window(0);
        const double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        uint16_t map[256] = {};
        display_setup(w, 0, 0, 9, 9, 0x1FF, 4, 4, 8, map, nullptr, nullptr, m);
        EXPECT_EQ(display_record(w)->writer, Writer::write_index16);
        display_setup(w, 0, 0, 9, 9, 0xFF, 4, 4, 8, map, nullptr, nullptr, m);
        EXPECT_EQ(display_record(w)->writer, Writer::write_index);
        display_setup(w, 0, 0, 9, 9, 0xFF, 4, 4, 1, nullptr, nullptr, nullptr, m);
        EXPECT_EQ(display_record(w)->writer, Writer::write_bits);
        // A record id above 0xFF names an extra record drawing into its low byte's window.
        EXPECT_EQ(display_record(0x300 | w), display_record(0x300));
        EXPECT_NE(display_record(0x300), display_record(w));
        EXPECT_EQ(display_record_window(0x300 | w), w);
        // A singular matrix leaves the empty writer.
        const double flat[16] = {1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        display_setup(w, 0, 0, 9, 9, 0xFF, 4, 4, 8, map, nullptr, nullptr, flat);
        EXPECT_EQ(display_record(w)->writer, Writer::write_empty);
      },
      8);
}

TEST(Writers, FourPlaneGreyUsesTheFourGreySlots) {
  run_editor(
      [] {
        Retoucher& r = rt();
        r.display_mode &= ~DM_COLOR;
        display_tables().cached_planes = -1;
        set_display_colour_map();
        EXPECT_TRUE(display_tables().grey_dither);
        for (int y = 0; y < 4; ++y)
          for (int x = 0; x < 4; ++x)
            for (int v : {0, 40, 128, 200, 255}) {
              const int s = dither_grey_pixel(x, y, v);
              EXPECT_TRUE(s == 0 || s == 2 || s == 5 || s == 7) << s;
            }
        EXPECT_EQ(dither_grey_pixel(1, 2, 0), 0);
        EXPECT_EQ(dither_grey_pixel(3, 1, 255), 7);
      },
      4);
}

}  // namespace

namespace {

TEST(Histograms, StepsCountsAndTiles) {
  run_editor([] {
    Retoucher& r = rt();
    const struct {
      int w, h, step;
    } steps[] = {{199, 200, 1}, {400, 400, 2}, {600, 600, 3}, {800, 800, 4}, {1000, 1000, 5}, {5000, 5000, 5}};
    for (const auto& c : steps) EXPECT_EQ(histogram_sampling_step(c.w, c.h), c.step) << c.w;
    r.hist_increment = 3;
    EXPECT_EQ(histogram_sampling_step(10, 10), 3);
    r.hist_increment = 0;
    // A band of 5 x 4 counted over an area reaching past it and starting left of it.
    RtBand& b = r.bands[0];
    b.bytes = 20, b.size_x = 5, b.size_y = 4;
    b.pixels.assign(20, 0);
    for (int i = 0; i < 20; ++i) b.pixels[size_t(i)] = uint8_t(i % 3);
    for (int v = 0; v < 256; ++v) b.band_map[size_t(v)] = int16_t(v == 2 ? 0 : v);
    collect_band_histogram(0, -3, -1, 40, 40);
    EXPECT_EQ(b.histogram[0], 7);
    EXPECT_EQ(b.histogram[1], 7);
    EXPECT_EQ(b.histogram[2], 6);
    EXPECT_EQ(b.mapped_histogram[0], 13);
    EXPECT_EQ(b.mapped_histogram[2], 0);
    // x0 above x1 counts nothing.
    collect_band_histogram(0, 4, 0, 1, 3);
    EXPECT_EQ(b.histogram[0] + b.histogram[1] + b.histogram[2], 0);
    // A tile of the tile store at (4, 4), its rows 2^code bytes apart, counted on the step-2
    // grid of the area (2, 1) - (9, 9): columns 4, 6, 8 and rows 5, 7, 9.
    b.format = FMT_TILED;
    r.hist_area[0] = 2, r.hist_area[1] = 1, r.hist_area[2] = 9, r.hist_area[3] = 9;
    r.hist_step = 2;
    b.histogram.fill(0);
    std::vector<uint8_t> tile(size_t(1) << (r.tile_code + 3), 0);
    const int stride = 1 << r.tile_code;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) tile[size_t(y * stride + x)] = uint8_t(10 * (y + 4) + (x + 4));
    DrawRequest q;
    q.data = tile.data(), q.x = 4, q.y = 4, q.width = 8, q.height = 8;
    EXPECT_EQ(count_tile_histogram(0, &q), 0);
    int total = 0;
    for (int v = 0; v < 256; ++v) total += b.histogram[size_t(v)];
    EXPECT_EQ(total, 9);
    for (int y : {5, 7, 9})
      for (int x : {4, 6, 8}) EXPECT_EQ(b.histogram[size_t(10 * y + x)], 1) << x << "," << y;
  });
}

}  // namespace
