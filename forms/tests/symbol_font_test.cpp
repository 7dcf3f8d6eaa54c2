// The symbol font table: loading by path (once per exact path), damaged headers refused
// with nothing kept, 256 fonts at most, the inquiries, a string's bitmap worked out by
// hand (offsets, overlaps, a symbol pushed left of column 0), and drawing it on the screen
// in the text colour at 4, 8 and 24 bits.
#include "forms/symbol_font.h"

#include <string>
#include <vector>

#include "forms/tests/font_test_support.h"
#include "platform/win/surface.h"

namespace {

using fonttest::Bytes;
using fonttest::Symbol;

// 'a' inside its cell, 'b' starting two pixels left of the pen, 'A' for the baseline, 'g'
// reaching below its cell, 'c' wider than its advance, ' ' without a bitmap, '|' with
// rows of no pixels.
std::vector<Symbol> sample_symbols() {
  return {
      {'a', 1, 1, 4, 4, {"X.X", ".X."}},
      {'b', -2, 0, 3, 4, {"XX", "X."}},
      {'A', 0, 0, 5, 6, {"XXXX", "X..X", "XXXX", "X..X"}},
      {'g', 0, 2, 2, 4, {"XX", "X.", "XX", "X."}},
      {'c', 0, 0, 1, 1, {"XXX"}},
      {' ', 0, 0, 2, 4, {}},
      {'|', 0, 0, 1, 4, {"", ""}},  // two rows of no pixels
  };
}

int load_bytes(SymbolFonts& fonts, const std::string& key, const Bytes& bytes) {
  auto file = SymbolFile::memory(bytes.data(), bytes.size());
  int font = 99;
  const int result = fonts.load(key, file.get(), &font);
  EXPECT_EQ(result == 0, font >= 0);
  return result == 0 ? font : -1;
}

// A string's bitmap as rows of 'X' (ink, a 0 bit) and '.'.
std::vector<std::string> picture(const SymbolBitmap& b) {
  std::vector<std::string> rows;
  for (int y = 0; y < b.height; ++y) {
    std::string row;
    for (int x = 0; x < b.width; ++x)
      row += (b.bits[size_t(y) * size_t(b.row_bytes) + size_t(x) / 8] & (0x80 >> (x % 8))) ? '.' : 'X';
    rows.push_back(row);
  }
  return rows;
}

TEST(SymbolFontLoad, SamePathOnceOtherCaseAgain) {
  fonttest::TempDir dir;
  fonttest::write_file(dir.path("tiny.fnt"), fonttest::font_bytes(sample_symbols()));
  int first = -1, again = -1, upper = -1;
  ASSERT_EQ(Read_symbol_file(dir.path("tiny.fnt").c_str(), &first), 0);
  EXPECT_EQ(Load_symbol_file(dir.path("tiny.fnt").c_str(), &again), 0);
  EXPECT_EQ(again, first);
  // The key is the path as given: another letter case is another font (the file itself is
  // found in any case).
  ASSERT_EQ(Read_symbol_file(dir.path("TINY.FNT").c_str(), &upper), 0);
  EXPECT_NE(upper, first);
  int missing = 7;
  EXPECT_EQ(Read_symbol_file(dir.path("none.fnt").c_str(), &missing), -1);
  EXPECT_EQ(missing, -1);
}

TEST(SymbolFontLoad, LongPathsAreKeptWhole) {
  // Two paths alike in their first 79 characters name two fonts, and each loads once.
  fonttest::TempDir dir;
  const std::string deep = dir.path(std::string(90, 'd'));
  const std::string a = deep + "/a.fnt", b = deep + "/b.fnt";
  fonttest::write_file(a, fonttest::font_bytes({{'a', 0, 0, 1, 1, {"X"}}}));
  fonttest::write_file(b, fonttest::font_bytes({{'b', 0, 0, 1, 1, {"X"}}}));
  SymbolFonts fonts;
  int fa = -1, fb = -1, fa2 = -1;
  ASSERT_EQ(fonts.read(a.c_str(), &fa), 0);
  ASSERT_EQ(fonts.read(b.c_str(), &fb), 0);
  ASSERT_EQ(fonts.read(a.c_str(), &fa2), 0);
  EXPECT_NE(fa, fb);
  EXPECT_EQ(fa2, fa);
  EXPECT_NE(fonts.font(fa)->glyph_of('a'), nullptr);
  EXPECT_NE(fonts.font(fb)->glyph_of('b'), nullptr);
  EXPECT_EQ(fonts.font(2), nullptr);
}

TEST(SymbolFontLoad, DamagedHeadersAreRefusedAndNothingKept) {
  const Bytes good = fonttest::font_bytes(sample_symbols());
  const uint32_t total = uint32_t(good.size() - 8), bits_offset = plat_get_le32(&good[8]);
  auto with = [&](auto change) {
    Bytes b = good;
    change(b);
    return b;
  };
  struct Case {
    const char* name;
    Bytes file;
  };
  const std::vector<Case> cases = {
      {"not FONT", with([](Bytes& b) { b[0] = 'f'; })},
      {"header cut short", Bytes(good.begin(), good.begin() + 200)},
      {"bits offset inside the map", with([](Bytes& b) { plat_put_le32(&b[8], 259); })},
      {"bits offset past the total", with([&](Bytes& b) { plat_put_le32(&b[8], total + 1); })},
      {"total past the file", with([&](Bytes& b) { plat_put_le32(&b[4], total + 1); })},
      {"bits cut off", Bytes(good.begin(), good.end() - 1)},
      {"bitmap past the bits",
       with([&](Bytes& b) { plat_put_le16(&b[268], uint16_t(total - bits_offset - 1)); })},
      {"symbol number past the descriptors",
       with([](Bytes& b) { b[12 + 'z'] = uint8_t(sample_symbols().size() + 1); })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SymbolFonts fonts;
    EXPECT_EQ(load_bytes(fonts, "bad", c.file), -1);
    EXPECT_EQ(fonts.font(0), nullptr);
    // The place stays free for the next font.
    EXPECT_EQ(load_bytes(fonts, "good", good), 0);
  }
  // Bytes after the total are no part of the font.
  Bytes longer = good;
  longer.insert(longer.end(), {1, 2, 3});
  SymbolFonts fonts;
  EXPECT_EQ(load_bytes(fonts, "longer", longer), 0);
}

TEST(SymbolFontLoad, TableHolds256Fonts) {
  const Bytes font = fonttest::font_bytes({{'a', 0, 0, 1, 1, {"X"}}});
  SymbolFonts fonts;
  for (int i = 0; i < kSymbolFontSlots; ++i) ASSERT_EQ(load_bytes(fonts, std::to_string(i), font), i);
  EXPECT_EQ(load_bytes(fonts, "one more", font), -1);
  // A loaded path is still found.
  int found = -1;
  EXPECT_EQ(fonts.read("17", &found), 0);
  EXPECT_EQ(found, 17);
}

TEST(SymbolFontInquiries, MetricsWidthsAndBaseline) {
  SymbolFonts fonts;
  const int f = load_bytes(fonts, "sample", fonttest::font_bytes(sample_symbols()));
  int advance, cell, x, y, w, h;
  ASSERT_EQ(fonts.attr(f, 'b', &advance, &cell, &x, &y, &w, &h), 0);
  EXPECT_EQ((std::vector<int>{advance, cell, x, y, w, h}), (std::vector<int>{3, 4, -2, 0, 2, 2}));
  EXPECT_EQ(fonts.attr(f, 'z', &advance, &cell, &x, &y, &w, &h), -1);
  for (int invalid : {-1, f + 1, kSymbolFontSlots})
    EXPECT_EQ(fonts.attr(invalid, 'a', &advance, &cell, &x, &y, &w, &h), -1) << invalid;

  // The larger of advance and width per character that has a symbol: a 4, c 3, b 3.
  int width = -1;
  EXPECT_EQ(fonts.string_width(f, "azcb", 4, &width), 0);
  EXPECT_EQ(width, 10);
  EXPECT_EQ(fonts.string_width(f + 1, "a", 1, &width), -1);
  EXPECT_EQ(width, 0);

  // Tallest: 'A''s cell (6); widest: 'A''s advance (5); baseline 0 + 4.
  int height = -1, widest = -1, baseline = 0;
  EXPECT_EQ(fonts.font_size(f, &height, &widest, &baseline), 0);
  EXPECT_EQ((std::vector<int>{height, widest, baseline}), (std::vector<int>{6, 5, 4}));
  const int no_a = load_bytes(fonts, "no A", fonttest::font_bytes({{'a', 0, 0, 1, 1, {"X"}}}));
  EXPECT_EQ(fonts.font_size(no_a, &height, &widest, &baseline), 0);
  EXPECT_EQ(baseline, -1);
  EXPECT_EQ(fonts.font_size(-1, &height, &widest, &baseline), -1);
}

TEST(SymbolFontRender, StringsLaidOutByHand) {
  SymbolFonts fonts;
  const int f = load_bytes(fonts, "sample", fonttest::font_bytes(sample_symbols()));
  struct Case {
    const char* text;
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases = {
      // 'b' would start at -2: it starts at column 0; 'a' one past the pen at 3.
      {"ba", {"XX.....", "X...X.X", ".....X.", "......."}},
      // 'b' at 4 - 2 = 2 overlaps 'a'; ink is the union.
      {"ab", {"..XX...", ".XXX...", "..X....", "......."}},
      // Characters without a symbol are passed over; ' ' moves the pen only.
      {"azz a", {"..........", ".X.X...X.X", "..X.....X.", ".........."}},
      // 'c' is wider than its advance: the bitmap holds all of it.
      {"c", {"XXX"}},
      // '|' has rows but no columns.
      {"|a", {".....", "..X.X", "...X.", "....."}},
      // 'g' reaches two rows below its cell.
      {"g", {"..", "..", "XX", "X.", "XX", "X."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SymbolBitmap b;
    ASSERT_EQ(fonts.render(f, c.text, int(std::string(c.text).size()), &b), 1);
    EXPECT_EQ(b.row_bytes, (b.width + 15) / 16 * 2);
    EXPECT_EQ(picture(b), c.rows);
  }
  SymbolBitmap b;
  EXPECT_EQ(fonts.render(f, "zz", 2, &b), 0);
  EXPECT_EQ(fonts.render(f, "a", 0, &b), 0);
  EXPECT_EQ(fonts.render(f + 1, "a", 1, &b), -1);
}

class SymbolFontDraw : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { plat_screen_configure(200, 100, GetParam()); }
  void TearDown() override { plat_screen_configure(1024, 768, 8); }
};

TEST_P(SymbolFontDraw, InkTakesTheTextColourAndTheRestStays) {
  SymbolFonts fonts;
  const int f = load_bytes(fonts, "sample", fonttest::font_bytes(sample_symbols()));
  const COLORREF paper = RGB(0, 0, 255), ink = RGB(255, 0, 0), back = RGB(0, 255, 0);
  HDC dc = GetDC(nullptr);
  HBRUSH brush = CreateSolidBrush(paper);
  const RECT all{0, 0, 200, 100};
  FillRect(dc, &all, brush);
  DeleteObject(brush);
  SetTextColor(dc, ink);
  SetBkColor(dc, back);
  SetBkMode(dc, OPAQUE);
  ASSERT_EQ(fonts.draw(dc, f, 10, 20, "ba", 2), 0);
  const std::vector<std::string> want = {"XX.....", "X...X.X", ".....X.", "......."};
  for (int y = 18; y < 26; ++y) {
    for (int x = 8; x < 19; ++x) {
      const bool inside = x >= 10 && x < 17 && y >= 20 && y < 24;
      const bool is_ink = inside && want[size_t(y - 20)][size_t(x - 10)] == 'X';
      EXPECT_EQ(GetPixel(dc, x, y), is_ink ? ink : paper) << x << ", " << y;
    }
  }
  // The DC's colours are as they were.
  EXPECT_EQ(GetTextColor(dc), ink);
  EXPECT_EQ(GetBkColor(dc), back);
  EXPECT_EQ(fonts.draw(dc, f, 0, 0, "zz", 2), 0);
  EXPECT_EQ(fonts.draw(dc, f + 1, 0, 0, "a", 1), -1);
  ReleaseDC(nullptr, dc);
}

INSTANTIATE_TEST_SUITE_P(Depths, SymbolFontDraw, ::testing::Values(4, 8, 24));

}  // namespace
