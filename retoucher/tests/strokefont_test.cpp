// Stroke fonts: the reader against fixtures assembled from the file layout
// (sf_fixtures.py), names, the text transformation, the 2 x 2 coverage stamp with its
// shadow, and the built swiss742 face's "H" against PIL's rendering of the same face.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "retoucher/strokefont.h"

namespace {

std::string fixture_dir() {
  static const std::string dir = [] {
    const std::string d = ::testing::TempDir() + "sf_fixtures";
    const std::string cmd = "/usr/bin/python3 " + std::string(RETOUCHER_TEST_DIR) + "/sf_fixtures.py " + d;
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return d + "/";
  }();
  return dir;
}

StrokeFont load(const std::string& name, FontParse* result = nullptr) {
  StrokeFont f;
  const FontParse r = read_stroke_font_file(fixture_dir() + name, &f);
  if (result) *result = r;
  return f;
}

TEST(StrokeFontReader, ChecksEveryField) {
  struct Case {
    const char* file;
    FontParse result;
    bool glyph;  // glyph 'A' present
  } cases[] = {
      {"square.sf", FontParse::ok, true},     {"square256.sf", FontParse::ok, true},
      {"magic.sf", FontParse::not_font, false}, {"design0.sf", FontParse::not_font, false},
      {"short.sf", FontParse::not_font, false}, {"offset.sf", FontParse::ok, false},
      {"counts.sf", FontParse::ok, false},    {"points.sf", FontParse::ok, false},
      {"edges.sf", FontParse::ok, false},     {"bytes.sf", FontParse::ok, false},
      {"missing.sf", FontParse::cannot_open, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    FontParse r;
    const StrokeFont f = load(c.file, &r);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(f.loaded, c.result == FontParse::ok);
    EXPECT_EQ(f.glyphs['A'].present, c.glyph);
    if (c.result == FontParse::ok) {
      EXPECT_EQ(f.glyphs['A'].advance, 10);
    }
  }
  // A 128-character font has no glyph past code 127; the 256 one has.
  EXPECT_FALSE(load("square.sf").glyphs[200].present);
  EXPECT_EQ(load("square.sf").glyphs[200].advance, 0);
  EXPECT_TRUE(load("square256.sf").glyphs[200].present);
}

TEST(StrokeFontNames, ShortenSplitAndBuild) {
  const char* const shortened[][2] = {
      {"swiss742.sf", "swiss742.sf"}, {"swiss742b.sf", "swis742b.sf"},
      {"swiss742bi.sf", "swi742bi.sf"}, {"dutch801b.sf", "dutc801b.sf"},
      {"mono821bi.sf", "mon821bi.sf"}, {"mono821.sf", "mono821.sf"},
      {"abcdefghij.sf", "abcdefghij.sf"}, {"x123456789.sf", "x123456789.sf"}};
  for (const auto& c : shortened) EXPECT_EQ(shorten_font_file_name(c[0]), c[1]);
  std::string name;
  bool bold = false, italic = false;
  split_font_name("swiss742bi.sf", &name, &bold, &italic);
  EXPECT_EQ(name, "swiss742");
  EXPECT_TRUE(bold && italic);
  split_font_name("dutch801i.sf", &name, &bold, &italic);
  EXPECT_TRUE(!bold && italic && name == "dutch801");
  EXPECT_EQ(build_font_file_name("mono821", true, false), "mono821b.sf");
}

TEST(TextTransform, ScaleRotationAndSlant) {
  // Height 32 over a design size of 16: a font unit is 4 bitmap pixels.
  const TextTransform plain = make_text_transform(32, 0, 0, 16);
  int32_t x, y;
  ASSERT_TRUE(transform_text_point(plain, 10, -5, &x, &y));
  EXPECT_EQ(x, 40);
  EXPECT_EQ(y, -19);  // -20 + 0.5, truncated toward zero
  // Rotation 90: along the baseline the text runs upwards on the screen.
  const TextTransform up = make_text_transform(32, 90, 0, 16);
  ASSERT_TRUE(transform_text_point(up, 10, 0, &x, &y));
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, -39);  // -40 + 0.5, truncated toward zero
  // Slant 15: a point 10 units above the baseline moves left by sin 15 of its height.
  const TextTransform slant = make_text_transform(32, 0, 15, 16);
  ASSERT_TRUE(transform_text_point(slant, 0, -10, &x, &y));
  EXPECT_EQ(x, int32_t(std::trunc(-40 * std::sin(15 * M_PI / 180) + 0.5)));
  EXPECT_LT(x, 0);
  // Past the bitmap range: refused.
  EXPECT_FALSE(transform_text_point(make_text_transform(1e300, 0, 0, 16), 10, 10, &x, &y));
}

TEST(TextStamp, CoverageValues) {
  // k set sub-pixels over old value o with colour byte c (integer halves and quarters).
  const int c = 200, o = 40;
  EXPECT_EQ(text_coverage_value(0, c, o, false), o);
  EXPECT_EQ(text_coverage_value(1, c, o, false), o + c / 4 - o / 4);
  EXPECT_EQ(text_coverage_value(2, c, o, false), c / 2 + o / 2);
  EXPECT_EQ(text_coverage_value(3, c, o, false), c - c / 4 + o / 4);
  EXPECT_EQ(text_coverage_value(4, c, o, false), c);
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(text_coverage_value(k, c, o, true), c);
  EXPECT_EQ(text_coverage_value(0, c, o, true), o);
}

// The square glyph of the fixture font at height 32 (s = 4), stamped into 40 x 40 bands.
struct Stamped {
  std::vector<uint8_t> r, g, b;
  StampBox box;
};
Stamped stamp_square(bool bottom_up, bool shadow) {
  const StrokeFont f = load("square.sf");
  TextBitmap bm;
  EXPECT_TRUE(rasterize_text(f, make_text_transform(32, 0, 0, f.design_size), reinterpret_cast<const uint8_t*>("A"), 1, &bm));
  Stamped s;
  s.r.assign(40 * 40, 0), s.g.assign(40 * 40, 0), s.b.assign(40 * 40, 0);
  StampTarget t;
  t.planes[0] = s.r.data(), t.planes[1] = s.g.data(), t.planes[2] = s.b.data();
  t.width = t.height = 40;
  t.bottom_up = bottom_up;
  StampStyle st;
  st.colour = 0xC86400;
  st.shadow = shadow;
  st.shadow_colour = 0x102030;
  // The bitmap's top row lies at y0: place it so that the baseline is image row 30.
  const int64_t oy = bottom_up ? -bm.y1 / 2 + 9 : bm.y0 / 2 + 30;
  s.box = stamp_text(t, 5, oy, bm, st);
  return s;
}

TEST(TextStamp, GlyphShadowAndRowOrder) {
  // The square: 8 units wide and 16 tall is 32 x 64 bitmap pixels with its crossing
  // column 32 set, so 16 x 32 band pixels and a half-covered column 16.
  const Stamped s = stamp_square(false, false);
  auto at = [&](const std::vector<uint8_t>& p, int x, int y) { return int(p[size_t(y) * 40 + size_t(x)]); };
  EXPECT_EQ(at(s.r, 5, 29), 0xC8);
  EXPECT_EQ(at(s.g, 12, 20), 0x64);
  EXPECT_EQ(at(s.b, 12, 20), 0);
  EXPECT_EQ(at(s.r, 21, 20), 0xC8 / 2);  // two of four sub-pixels
  EXPECT_EQ(at(s.r, 22, 20), 0);
  EXPECT_EQ(s.box.x0, 5);
  EXPECT_EQ(s.box.x1, 21);
  // The shadow lies 3 right and 3 down as displayed; the text is written over it.
  const Stamped sh = stamp_square(false, true);
  EXPECT_EQ(at(sh.r, 5, 29), 0xC8);
  EXPECT_EQ(at(sh.r, 24, 31), 0x10 / 2);
  EXPECT_EQ(at(sh.b, 8, 31), 0x30);
  EXPECT_EQ(sh.box.x1, 24);
  // Rows running upwards: the shadow is 3 rows lower in memory, i.e. below as displayed.
  const Stamped up = stamp_square(true, true);
  int text_low = 40, shadow_low = 40;
  for (int y = 0; y < 40; ++y) {
    if (at(up.r, 6, y) == 0xC8) text_low = std::min(text_low, y);
    if (at(up.g, 23, y) == 0x20) shadow_low = std::min(shadow_low, y);
  }
  EXPECT_EQ(shadow_low, text_low - 3);
}

TEST(TextRaster, OnePointContourAndMissingGlyphs) {
  const StrokeFont f = load("square.sf");
  const TextTransform t = make_text_transform(32, 0, 0, f.design_size);
  TextBitmap bm;
  ASSERT_TRUE(rasterize_text(f, t, reinterpret_cast<const uint8_t*>("B\xC8"), 2, &bm));
  EXPECT_TRUE(std::all_of(bm.bits.begin(), bm.bits.end(), [](uint8_t v) { return v == 0; }));
  // 'C' has no glyph but moves the pen: "CA" puts the square 5 units (20 pixels) on.
  TextBitmap a, ca;
  ASSERT_TRUE(rasterize_text(f, t, reinterpret_cast<const uint8_t*>("A"), 1, &a));
  ASSERT_TRUE(rasterize_text(f, t, reinterpret_cast<const uint8_t*>("CA"), 2, &ca));
  const int row = 900;  // inside the square's rows 876 to 939
  int first_a = -1, first_ca = -1;
  for (int x = 0; x < a.width && first_a < 0; ++x) if (a.bit(x, row)) first_a = x;
  for (int x = 0; x < ca.width && first_ca < 0; ++x) if (ca.bit(x, row)) first_ca = x;
  EXPECT_EQ(first_ca - first_a, 20);
  // A height past the bitmap limit draws nothing.
  EXPECT_FALSE(rasterize_text(f, make_text_transform(1e6, 0, 0, f.design_size), reinterpret_cast<const uint8_t*>("A"), 1, &bm));
}

// The ink of the text "H" of our swiss742 at height 64 against PIL's DejaVu Sans at 64
// pixels, ink boxes aligned at their top-left corners.
TEST(TextRaster, SwissHMatchesTheFaceItCameFrom) {
  constexpr int kInk = 128;  // more than half covered, as the oracle thresholds
  StrokeFont f;
  ASSERT_EQ(read_stroke_font_file(std::string(RETOUCHER_FONT_DIR) + "swiss742.sf", &f), FontParse::ok);
  TextBitmap bm;
  ASSERT_TRUE(rasterize_text(f, make_text_transform(64, 0, 0, f.design_size), reinterpret_cast<const uint8_t*>("H"), 1, &bm));
  const int w = bm.width / 2 + 1, h = bm.height / 2 + 1;
  std::vector<uint8_t> plane(size_t(w) * size_t(h), 0);
  StampTarget t;
  t.planes[0] = t.planes[1] = t.planes[2] = plane.data();
  t.width = w, t.height = h;
  StampStyle st;
  st.colour = 0xFF;
  stamp_text(t, 0, 0, bm, st);
  int x0 = w, y0 = h, x1 = -1, y1 = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (plane[size_t(y) * size_t(w) + size_t(x)] >= kInk)
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  ASSERT_GE(x1, x0);
  const std::string cmd = "/usr/bin/python3 " + std::string(RETOUCHER_TEST_DIR) +
                          "/text_oracle.py /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf 64 H";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  int pw = 0, ph = 0;
  ASSERT_EQ(std::fscanf(p, "%d %d", &pw, &ph), 2);
  std::vector<std::string> rows(static_cast<size_t>(ph));
  char line[4096];
  for (auto& r : rows) {
    ASSERT_EQ(std::fscanf(p, "%4095s", line), 1);
    r = line;
  }
  pclose(p);
  long both = 0, either = 0;
  const int cw = std::max(pw, x1 - x0 + 1), ch = std::max(ph, y1 - y0 + 1);
  for (int y = 0; y < ch; ++y)
    for (int x = 0; x < cw; ++x) {
      const bool ours = x0 + x <= x1 && y0 + y <= y1 && plane[size_t(y0 + y) * size_t(w) + size_t(x0 + x)] >= kInk;
      const bool pil = y < ph && x < pw && rows[size_t(y)][size_t(x)] == '1';
      both += ours && pil;
      either += ours || pil;
    }
  ASSERT_GT(either, 0);
  EXPECT_GE(double(both) / double(either), 0.9) << "ours " << x1 - x0 + 1 << " x " << y1 - y0 + 1 << ", PIL " << pw << " x " << ph;
}

}  // namespace
