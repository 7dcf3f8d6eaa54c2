// Reading an image's files again: Re-Read into the window's own bands, detail copies of an
// area (from the bands, or from the file for subsampled bands), and the blocks a block
// descriptor file names.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qzprintf/qzprintf.h"
#include "retoucher/blockfiles.h"
#include "retoucher/readers.h"
#include "retoucher/refetch.h"
#include "retoucher/retoucher.h"
#include "retoucher/tests/editor_harness.h"
#include "retoucher/windows.h"

namespace {

using namespace editortest;

constexpr int kW = 37, kH = 23;

uint8_t channel(int x, int y, int c) {
  return uint8_t(c == 0 ? 7 * x + 3 * y : c == 1 ? 11 * y + x : 5 * (x + y) + 40);
}

std::string picture(const std::string& name) {
  Rgb img;
  img.w = kW, img.h = kH;
  img.px.resize(size_t(kW) * kH * 3);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      for (int c = 0; c < 3; ++c) img.px[(size_t(y) * kW + size_t(x)) * 3 + size_t(c)] = channel(x, y, c);
  const std::string path = scratch_dir() + "/" + name;
  EXPECT_TRUE(write_ppm(path, img));
  return path;
}

// Re-Read puts the file's pixels back into the same bands at the same increment and area,
// and marks the window modified; a window without a file kind is left alone.
TEST(Refetch, ReadsTheFileAgainIntoTheSameBands) {
  const std::string file = picture("refetch.ppm");
  const struct {
    const char* name;
    int increment;
    int area[4];
  } cases[] = {{"whole", 1, {-1, -1, -1, -1}}, {"subsampled", 2, {-1, -1, -1, -1}}, {"area", 1, {3, 2, 20, 9}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run_editor([&] {
      Retoucher& r = rt();
      r.display_mode |= DM_NEW_SESSION | DM_COLOR;
      int b[3] = {-1, -1, -1};
      ASSERT_EQ(read_rgb_file(c.increment, file, c.area[0], c.area[1], c.area[2], c.area[3], 1, &b[0], &b[1], &b[2]), 1);
      r.display_mode &= ~DM_NEW_SESSION;
      RtWindow& w = r.windows[size_t(r.active)];
      std::vector<uint8_t> read[3];
      for (int s = 0; s < 3; ++s) {
        read[s] = r.bands[size_t(b[s])].pixels;
        std::fill(r.bands[size_t(b[s])].pixels.begin(), r.bands[size_t(b[s])].pixels.end(), 0);
      }
      w.modified = 0;
      cmd_refetch_file();
      EXPECT_EQ(w.modified, 1);
      for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(w.bands[s], b[s]);
        EXPECT_EQ(r.bands[size_t(b[s])].increment, c.increment);
        EXPECT_TRUE(r.bands[size_t(b[s])].pixels == read[s]) << s;
      }
      // A band of no file kind (a detail copy) is not read.
      r.bands[size_t(b[0])].format = FMT_NONE;
      w.modified = 0;
      std::fill(r.bands[size_t(b[0])].pixels.begin(), r.bands[size_t(b[0])].pixels.end(), 9);
      cmd_refetch_file();
      EXPECT_EQ(w.modified, 0);
      EXPECT_EQ(r.bands[size_t(b[0])].pixels[0], 9);
    });
  }
}

// A detail copy of aw x ah around a file point: the source bands' pixels, clipped at the
// image's edge, or the file's pixels for a subsampled source; its data offset is the point.
TEST(Refetch, DetailCopiesTakeTheAreaAroundThePoint) {
  const std::string file = picture("detail.ppm");
  const struct {
    const char* name;
    int increment, fx, fy;
    int x0, y0, x1, y1;  // the area expected, file pixels
  } cases[] = {
      {"inside", 1, 15, 10, 10, 7, 19, 12},
      {"at the corner", 1, 1, 1, 0, 0, 5, 3},
      {"from the file", 2, 15, 10, 10, 7, 19, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run_editor([&] {
      Retoucher& r = rt();
      r.display_mode |= DM_NEW_SESSION | DM_COLOR;
      int b[3] = {-1, -1, -1};
      ASSERT_EQ(read_rgb_file(c.increment, file, -1, -1, -1, -1, 1, &b[0], &b[1], &b[2]), 1);
      r.display_mode &= ~DM_NEW_SESSION;
      const int source = r.active;
      r.bands[size_t(b[1])].band_map[0] = 77;  // a map the copy takes along
      const int detail = open_picture_window(64, 64, 10, 10);
      ASSERT_GE(detail, 0);
      r.selected = detail;
      ASSERT_EQ(copy_colour_band_area(10, 6, c.fx, c.fy, source), 1);
      const RtWindow& d = r.windows[size_t(detail)];
      EXPECT_EQ(d.offset_x, c.fx - c.x0);
      EXPECT_EQ(d.offset_y, c.fy - c.y0);
      EXPECT_EQ(d.slice_band, -1);
      for (int s = 0; s < 3; ++s) {
        ASSERT_GE(d.bands[s], 0);
        const RtBand& band = r.bands[size_t(d.bands[s])];
        ASSERT_EQ(band.size_x, c.x1 - c.x0 + 1);
        ASSERT_EQ(band.size_y, c.y1 - c.y0 + 1);
        EXPECT_NE(d.bands[s], b[s]);
        for (int y = 0; y < band.size_y; ++y)
          for (int x = 0; x < band.size_x; ++x)
            ASSERT_EQ(band.pixels[size_t(y) * size_t(band.size_x) + size_t(x)], channel(c.x0 + x, c.y0 + y, s))
                << s << " " << x << "," << y;
      }
      EXPECT_EQ(r.bands[size_t(d.bands[1])].band_map[0], 77);
    });
  }
}

std::vector<std::string>& block_warnings() {
  static std::vector<std::string> texts;
  return texts;
}

int take_block_warning(const char* text) {
  block_warnings().push_back(text);
  return 0;
}

// Each good line of a descriptor file writes its block of the first band, or of all three;
// a line of six fields, or with a corner that is no number or lies beyond any pixel
// coordinate (also once turned from world coordinates), is reported and skipped, and the
// lines after it are still written; ".world" alone on the first line is taken.
TEST(BlockFiles, WriteTheBlocksOfGoodLines) {
  const std::string file = picture("blocks.ppm");
  const std::string dir = scratch_dir() + "/blocks";
  std::filesystem::create_directories(dir);
  const struct {
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::string> written;  // files, each "name band x0 y0 x1 y1"
    std::vector<std::string> absent;
    std::vector<int> reported;  // the lines warned about
  } cases[] = {
      {"plain",
       {"3 2 12 7 " + dir + "/one.cot", "", "0 0 4 4 " + dir + "/r.cot " + dir + "/g.cot " + dir + "/b.cot",
        "1 1 2 2 " + dir + "/six.cot " + dir + "/six2.cot"},
       {dir + "/one.cot 0 3 2 12 7", dir + "/r.cot 0 0 0 4 4", dir + "/g.cot 1 0 0 4 4", dir + "/b.cot 2 0 0 4 4"},
       {dir + "/six.cot", dir + "/six2.cot"},
       {4}},
      {"world", {".world", "0 0 5 0 " + dir + "/w.cot"}, {dir + "/w.cot 0 0 0 5 0"}, {}, {}},
      {"bad corners",
       {"nan 0 4 4 " + dir + "/nan.cot", "0 0 inf 4 " + dir + "/inf.cot", "0 -inf 4 4 " + dir + "/minf.cot",
        "0 0 4 1e300 " + dir + "/huge.cot", "-3e9 0 4 4 " + dir + "/far.cot",
        "0 0 4 2147483648 " + dir + "/past.cot", "1 2 5 6 " + dir + "/after.cot",
        "0 0 36 2147483647 " + dir + "/edge.cot"},
       {dir + "/after.cot 0 1 2 5 6", dir + "/edge.cot 0 0 0 36 22"},
       {dir + "/nan.cot", dir + "/inf.cot", dir + "/minf.cot", dir + "/huge.cot", dir + "/far.cot",
        dir + "/past.cot"},
       {1, 2, 3, 4, 5, 6}},
      {"bad world corners",
       {".world", "nan 0 5 0 " + dir + "/wnan.cot", "0 0 5 -1e300 " + dir + "/whuge.cot",
        "0 0 inf 0 " + dir + "/winf.cot", "0 0 4 0 " + dir + "/wgood.cot"},
       {dir + "/wgood.cot 0 0 0 4 0"},
       {dir + "/wnan.cot", dir + "/whuge.cot", dir + "/winf.cot"},
       {2, 3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string descriptor = dir + "/" + c.name + ".blk";
    {
      std::ofstream out(descriptor);
      for (const std::string& l : c.lines) out << l << "\n";
    }
    run_editor([&] {
      Retoucher& r = rt();
      r.display_mode |= DM_NEW_SESSION | DM_COLOR;
      int b[3] = {-1, -1, -1};
      ASSERT_EQ(read_rgb_file(1, file, -1, -1, -1, -1, 1, &b[0], &b[1], &b[2]), 1);
      r.display_mode &= ~DM_NEW_SESSION;
      block_warnings().clear();
      qz_printf_set_batchprint(take_block_warning);
      EXPECT_EQ(write_cot_block_files(descriptor), 0);
      qz_printf_set_batchprint(nullptr);
      std::vector<std::string> want;
      for (int n : c.reported)
        want.push_back("syntax error on line " + std::to_string(n) + " of block descriptor file\n" +
                       c.lines[size_t(n - 1)]);
      EXPECT_EQ(block_warnings(), want);
      EXPECT_EQ(write_cot_block_files(dir + "/no_such.blk"), -1);
      for (const std::string& spec : c.written) {
        char name[512];
        int band = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        ASSERT_EQ(std::sscanf(spec.c_str(), "%511s %d %d %d %d %d", name, &band, &x0, &y0, &x1, &y1), 6);
        SCOPED_TRACE(name);
        int got = -1;
        ASSERT_EQ(read_cot_file(1, name, 0, -1, -1, -1, -1, 0, &got), 1);
        const RtBand& g = r.bands[size_t(got)];
        ASSERT_EQ(g.size_x, x1 - x0 + 1);
        ASSERT_EQ(g.size_y, y1 - y0 + 1);
        for (int y = 0; y < g.size_y; ++y)
          for (int x = 0; x < g.size_x; ++x)
            ASSERT_EQ(g.pixels[size_t(y) * size_t(g.size_x) + size_t(x)], channel(x0 + x, y0 + y, band));
      }
    });
    for (const std::string& a : c.absent) EXPECT_FALSE(std::filesystem::exists(a)) << a;
  }
}

}  // namespace
