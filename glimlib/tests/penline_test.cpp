// Pen lines and the run-length writer: the bytes of skips and groups worked out by hand
// from the format, the layers and rows records go to, and every sample read back at its
// column by the decoder, also from lines too long for one record.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "glimlib/glim.h"

extern std::string glim_test_said;

namespace {

using Bytes = std::vector<uint8_t>;

struct Sample {
  int r, g, b, u, v;
};

GLIMRLE_LAYER layer_of(int first, const std::vector<Sample>& samples) {
  GLIMRLE_RUN run{first, first + (int)samples.size() - 1, {}};
  for (const Sample& s : samples)
    run.samples.push_back({(uint8_t)s.r, (uint8_t)s.g, (uint8_t)s.b, (uint16_t)s.u, (uint16_t)s.v});
  return {run};
}

std::vector<Sample> grey_ramp(const std::vector<int>& u, int grey, int v) {
  std::vector<Sample> out;
  for (int x : u) out.push_back({grey, grey, grey, x, v});
  return out;
}

Bytes colours(int n) {  // n distinct non-grey colours, three bytes each
  Bytes out;
  for (int i = 0; i < n; ++i) out.insert(out.end(), {(uint8_t)(i + 1), (uint8_t)(2 * i + 5), 9});
  return out;
}

std::vector<Sample> coloured(int n) {
  std::vector<Sample> out;
  for (int i = 0; i < n; ++i) out.push_back({i + 1, 2 * i + 5, 9, 0, 0});
  return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(PenLine, BytesOfSkipsAndGroups) {
  const struct {
    const char* what;
    int kind, first;
    std::vector<Sample> samples;
    Bytes line;
  } cases[] = {
      {"gap 127", 0, 127, {{10, 10, 10, 0, 0}}, {0xFF, 0x1D, 10, 0}},
      {"gap 128", 0, 128, {{10, 10, 10, 0, 0}}, {0x80, 0x7F, 0x1D, 10, 0}},
      {"gap 256", 0, 256, {{10, 10, 10, 0, 0}}, {0x80, 0xFF, 0x1D, 10, 0}},
      {"gap 300", 0, 300, {{10, 10, 10, 0, 0}}, {0x80, 0xFF, 0xAC, 0x1D, 10, 0}},
      {"seven samples: count in the header", 0, 0, coloured(7), cat({{0x71}, colours(7), {0}})},
      {"eight samples: count in the next byte", 0, 0, coloured(8), cat({{0x01, 7}, colours(8), {0}})},
      {"colour pen: no texture even on a ramp", 0, 0, grey_ramp({0, 10, 20}, 4, 0), {0x3D, 4, 0}},
      {"pattern pen, two samples: raw u and v", 1, 0, grey_ramp({1000, 2000}, 50, 5),
       {0x2F, 50, 0xE8, 0x03, 0x05, 0x00, 0xD0, 0x07, 0x05, 0x00, 0}},
      {"straight ramp: second differences of 0", 1, 0, grey_ramp({100, 200, 300, 400, 500}, 9, 0x1234),
       {0x5E, 9, 0x00, 0x12, 0x00, 0x12, 0x64, 0x34, 0xC8, 0x34, 0, 0, 0, 0, 0, 0, 0}},
      {"a jump breaks the ramp into two groups", 1, 0, grey_ramp({0, 10, 20, 30, 40, 300, 310, 320}, 7, 0),
       {0x5E, 7, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0,
        0x3E, 7, 1, 0, 1, 0, 0x2C, 0, 0x36, 0, 0, 0, 0}},
      {"one sample of a pattern pen", 1, 3, {{1, 2, 3, 0x0102, 0x0304}},
       {0x83, 0x17, 1, 2, 3, 0x02, 0x01, 0x04, 0x03, 0}},
  };
  for (const auto& c : cases) {
    const GLIM_LINES lines = compressed_pen_line0(layer_of(c.first, c.samples), c.kind);
    ASSERT_EQ(lines.size(), 1u) << c.what;
    EXPECT_EQ(lines[0], c.line) << c.what;
  }
}

// Samples of one row written through a run-length writer and read back by column.
struct Captured {
  int pen, kind, row;
  Bytes line;
};
void capture(void* context, int pen, int kind, int row, GLIM_LINES& lines) {
  auto* out = static_cast<std::vector<Captured>*>(context);
  for (auto& line : lines) out->push_back({pen, kind, row, std::move(line)});
}

TEST(RunLengthWriter, LayersRowsAndIgnoredPens) {
  std::vector<Captured> got;
  GLIMRLE* w = glimrle_open(capture, &got);
  ASSERT_NE(w, nullptr);
  glimrle_define_pen(w, 4, 0);
  glimrle_define_pen(w, 2, 1);
  w->column = 3;
  EXPECT_EQ(glimrle_pen_pnt(w, 4, 10, 10, 10, 0, 0), 1);
  EXPECT_EQ(glimrle_pen_pnt(w, 4, 20, 20, 20, 0, 0), 1);  // the same column again: a layer
  EXPECT_EQ(glimrle_pen_pnt(w, 2, 1, 2, 3, 7, 8), 1);
  EXPECT_EQ(glimrle_pen_pnt(w, 5, 1, 1, 1, 0, 0), 0);    // undefined
  EXPECT_EQ(glimrle_pen_pnt(w, 240, 1, 1, 1, 0, 0), 0);  // no such pen
  glimrle_yadd(w, 5);
  EXPECT_EQ(w->column, 0);
  w->column = 1;
  glimrle_pen_pnt(w, 4, 30, 30, 30, 0, 0);
  glimrle_close(w);
  ASSERT_EQ(got.size(), 4u);
  // Pens in increasing order, the layers of a pen in the order they were opened.
  EXPECT_EQ(std::make_tuple(got[0].pen, got[0].kind, got[0].row), std::make_tuple(2, 1, 0));
  EXPECT_EQ(std::make_tuple(got[1].pen, got[1].kind, got[1].row), std::make_tuple(4, 0, 0));
  EXPECT_EQ(got[1].line, (Bytes{0x83, 0x1D, 10, 0}));
  EXPECT_EQ(got[2].line, (Bytes{0x83, 0x1D, 20, 0}));
  EXPECT_EQ(std::make_tuple(got[3].pen, got[3].row), std::make_tuple(4, 5));
  EXPECT_EQ(got[3].line, (Bytes{0x81, 0x1D, 30, 0}));
}

// Reads every column of the lines back and checks that each sample written comes back
// once, at its own column, with its colour and (for pattern pens) texture coordinates.
// Rows too long for one record are read back at every 13th column and around the
// place where the first record ends (each look-up decodes the line from its start).
void expect_read_back(const std::vector<Captured>& got, int kind,
                      std::map<int, std::vector<Sample>> columns, const char* what) {
  std::map<int, std::vector<Sample>> seen;
  int widest = 0;
  for (const auto& [x, s] : columns) widest = std::max(widest, x);
  auto checked = [widest](int x) { return widest < 5000 || x % 13 == 0 || (x >= 9000 && x < 9700); };
  std::erase_if(columns, [&](const auto& entry) { return !checked(entry.first); });
  for (const Captured& c : got) {
    EXPECT_LE(c.line.size(), GLIM_MAX_LINE) << what;
    for (int x = 0; x <= widest + 2; ++x) {
      if (!checked(x)) continue;
      int r = -1, g = -1, b = -1, u = -1, v = -1;
      if (cpen_at_x(c.line.data(), c.line.size(), x, &r, &g, &b, &u, &v)) {
        seen[x].push_back({r, g, b, u, v});
      } else {
        EXPECT_EQ(std::make_tuple(r, u, v), std::make_tuple(-1, 0, 0)) << what << " x " << x;
      }
    }
  }
  ASSERT_EQ(seen.size(), columns.size()) << what;
  // A column touched twice has its samples in two layers; which comes first follows the
  // layers, not the order of writing.
  auto key = [kind](const Sample& s) {
    return std::make_tuple(s.r, s.g, s.b, kind ? s.u : 0, kind ? s.v : 0);
  };
  for (auto& [x, want] : columns) {
    std::vector<std::tuple<int, int, int, int, int>> a, e;
    for (const Sample& s : seen[x]) a.push_back(std::make_tuple(s.r, s.g, s.b, s.u, s.v));
    for (const Sample& s : want) e.push_back(key(s));
    std::sort(a.begin(), a.end());
    std::sort(e.begin(), e.end());
    EXPECT_EQ(a, e) << what << " x " << x;
  }
}

TEST(RunLengthWriter, EverySampleDecodesAtItsColumn) {
  // Rows of one pen: ramps with jumps, grey and coloured stretches, gaps, doubled columns
  // (a second layer), runs longer than a group, and a row too long for one record.
  const struct {
    const char* what;
    int kind, width;
    int seed;
  } cases[] = {
      {"pattern pen, short row", 1, 40, 1},
      {"pattern pen, long row", 1, 2000, 2},
      {"colour pen", 0, 900, 3},
      {"pattern pen, row longer than a record", 1, 10000, 4},
  };
  for (const auto& c : cases) {
    std::vector<Captured> got;
    GLIMRLE* w = glimrle_open(capture, &got);
    glimrle_define_pen(w, 7, c.kind);
    std::map<int, std::vector<Sample>> columns;
    uint32_t x = (uint32_t)c.seed;
    auto rnd = [&x](uint32_t n) {
      x = x * 1103515245u + 12345u;
      return (int)((x >> 16) % n);
    };
    int u = rnd(60000), du = rnd(200) - 100, v = rnd(60000), dv = 3;
    Sample colour{rnd(256), rnd(256), rnd(256), 0, 0};
    for (int col = 0; col < c.width; ++col) {
      w->column = col;
      if (c.width < 5000 && rnd(10) == 0) continue;  // a gap
      const int r = rnd(20);
      if (r == 0) du = rnd(2000) - 1000;  // a jump in the ramp
      if (r == 1) colour = {rnd(256), rnd(256), rnd(256), 0, 0};
      if (r == 2) colour.g = colour.b = colour.r;  // grey
      if (c.width >= 5000) colour = {rnd(256), rnd(256), rnd(256), 0, 0}, du = rnd(60000);
      u = (u + du) & 0xFFFF;
      v = (v + dv + rnd(3)) & 0xFFFF;
      Sample s{colour.r, colour.g, colour.b, u, v};
      glimrle_pen_pnt(w, 7, s.r, s.g, s.b, s.u, s.v);
      columns[col].push_back(s);
      if (c.width < 5000 && rnd(15) == 0) {  // the pen touches the pixel again
        Sample t{s.b, s.r, s.g, (u * 3) & 0xFFFF, v ^ 0x55};
        glimrle_pen_pnt(w, 7, t.r, t.g, t.b, t.u, t.v);
        columns[col].push_back(t);
      }
    }
    glimrle_close(w);
    if (c.width >= 5000) {
      EXPECT_GT(got.size(), 1u) << c.what;
    }
    expect_read_back(got, c.kind, columns, c.what);
  }
}

TEST(RunLengthWriter, RowsPastTheRecordsRangeAreRefused) {
  std::vector<Captured> got;
  GLIMRLE* w = glimrle_open(capture, &got);
  glimrle_define_pen(w, 0, 0);
  glimrle_yadd(w, GLIM_MAX_ROW);
  EXPECT_EQ(glimrle_pen_pnt(w, 0, 1, 1, 1, 0, 0), 1);
  glimrle_yinc(w);
  glim_test_said.clear();
  EXPECT_EQ(glimrle_pen_pnt(w, 0, 1, 1, 1, 0, 0), 0);
  EXPECT_EQ(glimrle_pen_pnt(w, 0, 1, 1, 1, 0, 0), 0);
  EXPECT_EQ(glim_test_said,
            "Pen-coded rows above 65535 cannot be stored; row 65536 and later left out.\n");
  w->column = GLIM_MAX_COLUMN + 1;
  glimrle_close(w);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].row, GLIM_MAX_ROW);
}

TEST(PenLineDecoder, BrokenLinesGiveNoSample) {
  const struct {
    const char* what;
    Bytes line;
    int x;
  } cases[] = {
      {"cut inside a group", {0x5E, 9, 0x00, 0x12, 0x00}, 0},
      {"cut inside a skip", {0x80}, 0},
      {"mode 0", {0x10, 5, 0}, 0},
      {"past the end", {0x1D, 5, 0}, 1},
      {"inside a skip", {0x85, 0x1D, 5, 0}, 4},
      {"no closing 0", {0x81}, 1},
  };
  for (const auto& c : cases) {
    int r = 7, g = 7, b = 7, u = 9, v = 9;
    EXPECT_EQ(cpen_at_x(c.line.data(), c.line.size(), c.x, &r, &g, &b, &u, &v), 0) << c.what;
    EXPECT_EQ(std::make_tuple(r, g, b, u, v), std::make_tuple(7, 7, 7, 0, 0)) << c.what;
  }
}

}  // namespace
