// Gadget symbols: FIsym holds the glyphs its BDF source draws under the codes the gadgets
// name; the reader refuses damaged files; scaling keeps, drops and repeats rows and
// columns after the keep-patterns and stays inside its buffer; drawing near the own size
// is the window layer's.

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "forms/fi_symbol.h"
#include "forms/symbol_font.h"
#include "forms/tests/font_test_support.h"
#include "forms/tests/layer_harness.h"

namespace {

using fonttest::Bytes;
using fonttest::Symbol;
using fonttest::TempDir;

// The glyphs of a BDF file by code: rows of '1' and '0', and the bounding box's offsets
// from the pen (x) and the baseline (y, upward).
struct BdfGlyph {
  std::vector<std::string> rows;
  int x_offset = 0, y_offset = 0;
};
std::map<int, BdfGlyph> bdf_glyphs(const std::string& path) {
  std::map<int, BdfGlyph> out;
  std::ifstream in(path);
  std::string line;
  int code = -1, width = 0, rows = 0;
  bool bitmap = false;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "ENCODING") {
      words >> code;
    } else if (key == "BBX") {
      words >> width >> rows >> out[code].x_offset >> out[code].y_offset;
    } else if (key == "BITMAP") {
      bitmap = true;
    } else if (key == "ENDCHAR") {
      bitmap = false;
    } else if (bitmap) {
      const unsigned long v = std::stoul(key, nullptr, 16);
      const int bits = int(key.size()) * 4;
      std::string row;
      for (int x = 0; x < width; ++x) row += (v >> (bits - 1 - x)) & 1 ? '1' : '0';
      out[code].rows.push_back(row);
    }
  }
  return out;
}

std::string row_of(const FI_symbol_desc& d, int y) {
  std::string row;
  const size_t bytes = (size_t(d.width) + 7) / 8;
  for (int x = 0; x < d.width; ++x) row += (d.bitmap[size_t(y) * bytes + size_t(x / 8)] >> (x % 8)) & 1 ? '1' : '0';
  return row;
}

TEST(FIsym, HoldsTheDrawnGlyphsUnderTheGadgetsCodes) {
  const auto drawn = bdf_glyphs(std::string(FORMS_SOURCE_DIR) + "/symbols/FIsym.bdf");
  const std::string path = std::string(ORVANTA_SYMBOL_DIR) + "/FIsym";
  // The line top is the highest glyph top above the baseline.
  int line_top = 0;
  for (const auto& [code, g] : drawn) line_top = std::max(line_top, g.y_offset + int(g.rows.size()));
  for (int code : {4, 5, 6, 7, 16, 19, 20, 21, 22, 30, 31, 36}) {
    ASSERT_TRUE(drawn.count(code)) << code;
    FI_symbol_desc d;
    d.index = uint8_t(code);
    ASSERT_EQ(FI_read_symbol(path.c_str(), &d), 0) << code;
    const BdfGlyph& g = drawn.at(code);
    ASSERT_EQ(d.height, g.rows.size()) << code;
    ASSERT_EQ(d.width, g.rows[0].size()) << code;
    for (int y = 0; y < d.height; ++y) EXPECT_EQ(row_of(d, y), g.rows[size_t(y)]) << code << " row " << y;
    // Offsets from the pen and down from the line top; the totals include them.
    EXPECT_EQ(d.x_offset, g.x_offset) << code;
    EXPECT_EQ(d.y_offset, line_top - g.y_offset - int(g.rows.size())) << code;
    EXPECT_EQ(d.total_width, d.x_offset + d.width) << code;
    EXPECT_EQ(d.total_height, d.y_offset + d.height) << code;
  }
  // An arrow toward low is narrow at the top (vertical) or the left (horizontal).
  FI_symbol_desc up, left;
  up.index = 5;
  left.index = 20;
  ASSERT_EQ(FI_read_symbol(path.c_str(), &up), 0);
  ASSERT_EQ(FI_read_symbol(path.c_str(), &left), 0);
  EXPECT_EQ(row_of(up, 0), "00100");
  EXPECT_EQ(row_of(up, up.height - 1), "11111");
  EXPECT_EQ(row_of(left, 2), "111");
  EXPECT_EQ(row_of(left, 0), "001");
  // The arrows fit a scroll bar's buttons, 12 pixels along the bar and the bar's width
  // less 8 across (12 in a bar of 20), with room for the button's outline.
  constexpr int kArrowRoom = 8;
  for (int code : {4, 5, 6, 7, 19, 20, 21, 22}) {
    FI_symbol_desc arrow;
    arrow.index = uint8_t(code);
    ASSERT_EQ(FI_read_symbol(path.c_str(), &arrow), 0) << code;
    EXPECT_LE(arrow.width, kArrowRoom) << code;
    EXPECT_LE(arrow.height, kArrowRoom) << code;
  }
  FI_symbol_desc none;
  none.index = 0;
  EXPECT_EQ(FI_read_symbol(path.c_str(), &none), 1);
  EXPECT_TRUE(none.bitmap.empty());
}

// A 16 x 16 symbol under code 'A' whose every pixel says where it came from: ink where
// (x + 2y) mod 3 is 0.
Symbol patterned() {
  Symbol s;
  s.code = 'A';
  s.advance = 17;
  s.cell_height = 16;
  s.x_offset = 1;
  s.y_offset = 2;
  for (int y = 0; y < 16; ++y) {
    std::string row;
    for (int x = 0; x < 16; ++x) row += (x + 2 * y) % 3 == 0 ? 'X' : '.';
    s.rows.push_back(row);
  }
  return s;
}
bool source_ink(int x, int y) { return (x + 2 * y) % 3 == 0; }

TEST(FiReadSymbol, ReadsTheRecordAndRefusesDamagedFiles) {
  TempDir dir;
  const Bytes good = fonttest::font_bytes({patterned()});
  fonttest::write_file(dir.path("good"), good);
  FI_symbol_desc d;
  d.index = 'A';
  ASSERT_EQ(FI_read_symbol(dir.path("good").c_str(), &d), 0);
  EXPECT_EQ(d.width, 16);
  EXPECT_EQ(d.height, 16);
  EXPECT_EQ(d.total_width, 17);
  EXPECT_EQ(d.total_height, 18);
  EXPECT_EQ(d.metrics[0], 17);
  EXPECT_EQ(d.metrics[1], 16);
  EXPECT_EQ(row_of(d, 1), "0100100100100100");
  int w = 0, h = 0;
  FI_symbol_size(d, 1.5, 0.5, &w, &h);
  EXPECT_EQ(w, 25);
  EXPECT_EQ(h, 9);

  const size_t map_a = symfont::kMapAt + 'A';
  const size_t record = symfont::kDescriptorsAt;
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
  } cases[] = {
      {"another magic", [](Bytes& b) { b[0] = 'P'; }},
      {"the header cut short", [](Bytes& b) { b.resize(200); }},
      {"a map entry past the records", [&](Bytes& b) { b[map_a] = 2; }},
      {"a bitmap past the bits", [&](Bytes& b) { b[record + 1] = 0x01; }},
      {"rows past the bits", [&](Bytes& b) { b[record + symfont::kDescHeightAt] = 200; }},
      {"a total past the file", [](Bytes& b) { b.resize(b.size() - 3); }},
      {"bits before the records", [](Bytes& b) { b[symfont::kBitsOffsetAt] = 4; b[symfont::kBitsOffsetAt + 1] = 1; }},
  };
  for (const Case& c : cases) {
    Bytes bytes = good;
    c.damage(bytes);
    fonttest::write_file(dir.path("bad"), bytes);
    ASSERT_FALSE(d.bitmap.empty());
    EXPECT_EQ(FI_read_symbol(dir.path("bad").c_str(), &d), 1) << c.what;
    EXPECT_TRUE(d.bitmap.empty()) << c.what;
    ASSERT_EQ(FI_read_symbol(dir.path("good").c_str(), &d), 0);
  }
  d.index = 'B';  // not mapped
  EXPECT_EQ(FI_read_symbol(dir.path("good").c_str(), &d), 1);
  EXPECT_EQ(FI_read_symbol(dir.path("missing").c_str(), &d), 1);
}

TEST(FiScaledSymbol, PatternsKeepDropAndRepeatRowsAndColumns) {
  TempDir dir;
  fonttest::write_file(dir.path("pattern"), fonttest::font_bytes({patterned()}));
  FI_symbol_desc d;
  d.index = 'A';
  ASSERT_EQ(FI_read_symbol(dir.path("pattern").c_str(), &d), 0);
  // Which source column (row) each output one comes from, written out by hand.
  const std::vector<int> every_second = {0, 2, 4, 6, 8, 10, 12, 14};
  const std::vector<int> second_doubled = {0, 0, 1, 2, 2, 3, 4, 4, 5, 6, 6, 7,
                                           8, 8, 9, 10, 10, 11, 12, 12, 13, 14, 14, 15};
  std::vector<int> all(16), one_in_15 = {7};
  for (int i = 0; i < 16; ++i) all[size_t(i)] = i;
  struct Case {
    double sx, sy;
    std::vector<int> columns, rows;
  } cases[] = {
      {0.5, 0.5, every_second, every_second},    // pattern "10"
      {1.5, 1.0, second_doubled, all},           // 1.0 grows by nothing
      {0.05, 1.05, one_in_15, all},              // a fraction below 0.1 adds nothing
      {1.0, 0.5, all, every_second},
  };
  for (const Case& c : cases) {
    FI_scaled_symbol s;
    ASSERT_TRUE(FI_build_scaled_symbol(d, c.sx, c.sy, &s));
    ASSERT_EQ(s.width, int(c.columns.size())) << c.sx;
    ASSERT_EQ(s.height, int(c.rows.size())) << c.sy;
    int wrong = 0;
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) {
        const bool ink = (s.bits[size_t(y * s.row_bytes + x / 8)] >> (x % 8)) & 1;
        wrong += ink != source_ink(c.columns[size_t(x)], c.rows[size_t(y)]);
      }
    EXPECT_EQ(wrong, 0) << c.sx << " x " << c.sy;
  }
}

TEST(FiScaledSymbol, LargeFactorsComeDownUntilTheBitmapFits) {
  TempDir dir;
  Symbol big;
  big.code = 'B';
  big.advance = 32;
  big.cell_height = 32;
  big.rows.assign(32, std::string(32, 'X'));
  fonttest::write_file(dir.path("f"), fonttest::font_bytes({patterned(), big}));
  struct Case {
    unsigned char code;
    double sx, sy;
  } cases[] = {{'B', 40, 40}, {'A', 59.11, 17.17}, {'A', 1e300, 2}, {'A', 3, 1.0 / 0.0},
               {'B', 40, 0.3}, {'A', 0.0, 0.0}, {'A', -2, 5}};
  for (const Case& c : cases) {
    FI_symbol_desc d;
    d.index = c.code;
    ASSERT_EQ(FI_read_symbol(dir.path("f").c_str(), &d), 0);
    FI_scaled_symbol s;
    ASSERT_TRUE(FI_build_scaled_symbol(d, c.sx, c.sy, &s));
    EXPECT_LE(size_t(s.row_bytes) * size_t(s.height), size_t(kSymbolBufferBytes)) << c.sx << " " << c.sy;
    EXPECT_EQ(s.row_bytes, (s.width + 7) / 8);
    if (c.sx >= 1 && c.sx < 1e6) {
      // Only a growing factor comes down, in steps of 0.1, and no further than needed:
      // one step less would not have fitted.
      EXPECT_LE(s.sx, c.sx);
      EXPECT_GE(s.width, int(s.sx) * d.width);
    }
  }
  // 40 on 32 x 32 of all ink: the factor that fits, every pixel ink.
  FI_symbol_desc d;
  d.index = 'B';
  ASSERT_EQ(FI_read_symbol(dir.path("f").c_str(), &d), 0);
  FI_scaled_symbol s;
  ASSERT_TRUE(FI_build_scaled_symbol(d, 40, 40, &s));
  // At 16.1 (16 and "0000010000") 515 columns of 65 bytes by 515 rows overflow; at 16.0
  // (15.99..., 15 and "11111111110111111111" after the steps) 510 of 64 by 510 fit.
  EXPECT_NEAR(s.sx, 16.0, 1e-6);
  EXPECT_EQ(s.width, 510);
  EXPECT_EQ(s.height, 510);
  FI_scaled_symbol more;
  FI_symbol_desc copy = d;
  ASSERT_TRUE(FI_build_scaled_symbol(copy, s.sx + 0.1, s.sy + 0.1, &more));
  EXPECT_LT(more.sx, s.sx + 0.1);  // a step up is reduced again
  int ink = 0;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) ink += (s.bits[size_t(y * s.row_bytes + x / 8)] >> (x % 8)) & 1;
  EXPECT_EQ(ink, s.width * s.height);
}

TEST(FiFitSymbol, ReferencesOfZeroOrLessKeepTheFactorOne) {
  struct Case {
    double ref_w, ref_h, sx, sy;
  } cases[] = {{40, 20, 1.5, 2.5}, {0, 20, 1, 2.5}, {40, -3, 1.5, 1}, {0, 0, 1, 1}};
  for (const Case& c : cases) {
    double sx = 0, sy = 0;
    FI_fit_symbol_factors(10, 20, 70.9, 70.2, c.ref_w, c.ref_h, &sx, &sy);
    EXPECT_DOUBLE_EQ(sx, c.sx);
    EXPECT_DOUBLE_EQ(sy, c.sy);
  }
}

class FiDrawSymbol : public layertest::LayerTest {};

TEST_F(FiDrawSymbol, NearItsOwnSizeTheLayerDrawsItElseTheScaledBitmap) {
  TempDir dir;
  fonttest::write_file(dir.path("pattern"), fonttest::font_bytes({patterned()}));
  run([&] {
    ASSERT_EQ(Enter_tools(), 0);
    int w = 0;
    Create_win(0, 40, 40, 167, 103, &w);
    Display_win(w);
    int slot = -1;
    ASSERT_EQ(Read_symbol_file(dir.path("pattern").c_str(), &slot), 0);
    FI_symbol_desc d;
    d.index = 'A';
    ASSERT_EQ(FI_read_symbol(dir.path("pattern").c_str(), &d), 0);
    Set_fg_index(w, 7);
    // 0.97: as Draw_symbol_string draws the character (its offsets included).
    ASSERT_EQ(FI_draw_symbol(w, 10, 10, slot, d, 0.97, 0.97), 0);
    const char code = 'A';
    ASSERT_EQ(Draw_symbol_string(w, slot, 60, 10, &code, 1), 0);
    // 0.5: an 8 x 8 bitmap at the corner.
    ASSERT_EQ(FI_draw_symbol(w, 10, 40, slot, d, 0.5, 0.5), 0);
    const std::vector<uint32_t> px = layertest::screen_pixels();
    const POINT o = layertest::origin_of(w);
    auto at = [&](int x, int y) { return layertest::screen_pixel(px, o.x + x, o.y + y); };
    int wrong = 0;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) wrong += at(10 + x, 10 + y) != at(60 + x, 10 + y);
    EXPECT_EQ(wrong, 0);
    wrong = 0;
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 12; ++x) {
        const bool inside = x < 8 && y < 8;
        const bool ink = inside && source_ink(2 * x, 2 * y);
        wrong += at(10 + x, 40 + y) != (ink ? 0xFFFFFFu : 0u);
      }
    EXPECT_EQ(wrong, 0);
    // No bitmap: nothing drawn.
    FI_symbol_desc none;
    EXPECT_EQ(FI_draw_symbol(w, 10, 40, slot, none, 2, 2), -1);
  });
}

}  // namespace
