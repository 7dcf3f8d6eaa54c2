// Text on device contexts at 8 and 24 bits: where TextOut, ExtTextOut and DrawText put
// the glyphs, colours and background modes, alignment, clipping, underlines, the
// measuring calls, and a golden image of the programs' faces.

#include "platform/win/gdi_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/win/font.h"
#include "platform/win/gdi_internal.h"
#include "platform/win/surface.h"
#include "platform/win/tests/harness.h"

namespace {

using platwin::Font;

// The window test sizes its copy of the screen from these two numbers and walks all of it, so that
// buffer and the configured screen must keep the same size.
constexpr int kTextDrawScreenW = 1024, kTextDrawScreenH = 768;
// Static colours, exact at every depth.
constexpr COLORREF kPaper = RGB(255, 255, 255), kInk = RGB(0, 0, 255),
                   kBack = RGB(255, 255, 0), kTextDrawRed = RGB(255, 0, 0);

// Opens one face as a probe and turns the outcome into text: an empty string when the face opens,
// otherwise the engine's error, which the callers print as the reason for skipping.
std::string text_draw_fonts_missing() {
  std::string error;
  platwin::FontRequest r;
  r.face = "MS Sans Serif";
  return platwin::font_open(r, &error) ? "" : error;
}

// A memory DC on a bitmap of the screen's depth, cleared to white.
class Canvas {
 public:
  // The bitmap is made compatible with the screen's DC and not with dc_, because in Win32 a new
  // memory DC holds a one-by-one monochrome bitmap and would hand out a monochrome one. The canvas
  // therefore takes its depth from the screen configured at this moment, so a test has to
  // configure the screen first.
  Canvas(int width, int height) : width_(width), height_(height) {
    HDC screen = GetDC(nullptr);
    dc_ = CreateCompatibleDC(screen);
    bitmap_ = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    // The bitmap the DC came with is kept, so that the destructor can select it back before
    // deleting ours.
    old_bitmap_ = SelectObject(dc_, bitmap_);
    clear();
  }
  ~Canvas() {
    // SelectObject returns the object it displaces, which here is font_, so this one line
    // deselects the font and deletes it. GDI objects have to be out of the DC before they are
    // deleted, which is why the bitmap follows the same order and the DC goes last.
    if (font_) DeleteObject(SelectObject(dc_, old_font_));
    SelectObject(dc_, old_bitmap_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  // Paints the rows directly rather than through drawing calls, which leaves the DC's font,
  // colours, background mode and alignment as the test set them. Tests rely on this to draw
  // several times under the same settings.
  void clear() {
    PlatDc* d = plat_dc(dc_);
    // The colour is turned into the DC's own pixel form once and used for every row.
    const PlatInk ink = plat_dc_colour_ink(d, kPaper);
    for (int y = 0; y < height_; ++y) plat_dc_span(d, y, 0, width_, ink);
  }
  // Selects a new font and frees the one it replaces. As in Win32, a negative height asks for a
  // character height and a positive one for a cell height, so -11 and 12 are measured differently.
  void use_font(const char* face, int height, int weight = FW_NORMAL, bool underline = false,
                bool strike_out = false) {
    HFONT font = CreateFont(height, 0, 0, 0, weight, 0, underline, strike_out, ANSI_CHARSET, 0,
                            0, 0, 0, face);
    HGDIOBJ old = SelectObject(dc_, font);
    // On the first call the displaced object is the DC's original font, which is not ours to
    // delete and is kept for the destructor. On later calls it is the font made by the call
    // before, deleted only now that it is no longer selected.
    if (font_)
      DeleteObject(old);
    else
      old_font_ = old;
    font_ = font;
  }
  // The canvas as one character a pixel: '.' paper, '#' ink, 'b' background, '?' other.
  std::vector<std::string> picture() const {
    std::vector<std::string> rows;
    for (int y = 0; y < height_; ++y) {
      std::string row;
      for (int x = 0; x < width_; ++x) {
        // Starting from CLR_INVALID means that a pixel the call does not fill in comes out as '?'
        // instead of passing for paper.
        COLORREF c = CLR_INVALID;
        plat_dc_get_pixel(plat_dc(dc_), x, y, &c);
        // Colours are compared exactly, so this works only with colours that survive the trip
        // through the palette at 8 bits. Any blended or approximated shade shows as '?' and fails
        // the comparison.
        row += c == kPaper ? '.' : c == kInk ? '#' : c == kBack ? 'b' : '?';
      }
      rows.push_back(row);
    }
    return rows;
  }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  int width_, height_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_bitmap_ = nullptr, old_font_ = nullptr;
  HFONT font_ = nullptr;
};

// What the engine says text looks like: its glyph masks with the top of the cell at
// (x, y), drawn into a picture of '.' and '#'.
std::vector<std::string> expected_text(int width, int height, const Font& font, int x, int y,
                                       const char* text) {
  // Builds the reference picture without a DC: the pen starts at x, and each glyph's set bits land
  // at pen + left across and baseline - top down. With an ascent of 11 and y = 5 the baseline is
  // row 16, and a glyph whose top is 8 starts on row 8.
  std::vector<std::string> rows(size_t(height), std::string(size_t(width), '.'));
  int pen = x;
  const int baseline = y + font.metrics().tmAscent;
  for (char32_t c : platwin::decode_text(text)) {
    auto g = font.glyph(c);
    for (int row = 0; row < g->height; ++row)
      for (int col = 0; col < g->width; ++col) {
        // The masks hold one bit a pixel with the leftmost pixel in the highest bit, and rows lie
        // pitch bytes apart. Column 10 is in byte 1 of its row, shifted right by 5.
        if (!((g->bits[size_t(row * g->pitch + col / 8)] >> (7 - col % 8)) & 1)) continue;
        const int px = pen + g->left + col, py = baseline - g->top + row;
        // Ink beyond the edges is dropped, as it is on a canvas of the same size. This lets
        // callers pass a negative x for text that starts off the picture.
        if (px >= 0 && py >= 0 && px < width && py < height) rows[size_t(py)][size_t(px)] = '#';
      }
    // The pen moves by the advance and not by the mask's width, so a space, which has no ink,
    // still takes up room.
    pen += g->advance;
  }
  return rows;
}

// Top-left corner of the ink, or -1, -1.
POINT ink_corner(const std::vector<std::string>& picture) {
  // The two coordinates are found separately, so the corner need not be an inked pixel itself: ink
  // at (5, 1) and (3, 4) gives (3, 1).
  POINT p{-1, -1};
  for (int y = 0; y < int(picture.size()); ++y)
    for (int x = 0; x < int(picture[size_t(y)].size()); ++x)
      if (picture[size_t(y)][size_t(x)] == '#') {
        // Rows are scanned from the top, so the first ink met settles y, while x can still shrink
        // on any later row.
        if (p.y < 0) p.y = y;
        if (p.x < 0 || x < p.x) p.x = x;
      }
  return p;
}

int count(const std::vector<std::string>& picture, char c) {
  int n = 0;
  for (const std::string& row : picture)
    for (char p : row) n += p == c;
  return n;
}

// Opens the same face in the engine that a canvas selects through GDI, to compare the two. The
// result is null when the font cannot be opened, and the tests use it unchecked, so call it only
// after the skip for missing fonts.
std::shared_ptr<const Font> engine_font(const char* face, int height, int weight = FW_NORMAL) {
  platwin::FontRequest r;
  r.face = face;
  r.height = height;
  r.weight = weight;
  return platwin::font_open(r, nullptr);
}

// The test parameter is the screen's depth in bits. Canvases are created in the test bodies, after
// SetUp has configured that depth.
class TextDraw : public wintest::WinTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    plat_screen_configure(kTextDrawScreenW, kTextDrawScreenH, GetParam());
    missing_ = text_draw_fonts_missing();
  }
  std::string missing_;
};

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave only the helper and the test would carry on.
#define SKIP_WITHOUT_FONTS() \
  if (!missing_.empty()) GTEST_SKIP() << "fonts missing: " << missing_

TEST_P(TextDraw, TextOutDrawsTheGlyphsOnTheBaseline) {
  SKIP_WITHOUT_FONTS();
  Canvas canvas(120, 30);
  canvas.use_font("MS Sans Serif", -11);
  SetTextColor(canvas.dc(), kInk);
  SetBkMode(canvas.dc(), TRANSPARENT);
  // The last letter takes two bytes in UTF-8, so the length passed on is 9 bytes for 8 characters.
  // The count is in bytes, and the text also has letters that reach below the baseline.
  const char* text = "Hg Quay\xC3\xA9";
  EXPECT_EQ(TextOut(canvas.dc(), 7, 5, text, int(std::strlen(text))), 1);
  auto font = engine_font("MS Sans Serif", -11);
  // The whole canvas is compared, so a stray pixel anywhere fails as surely as a misplaced glyph.
  EXPECT_EQ(canvas.picture(), expected_text(120, 30, *font, 7, 5, text));
}

TEST_P(TextDraw, OpaqueModeFillsTheTextCell) {
  SKIP_WITHOUT_FONTS();
  Canvas canvas(100, 30);
  canvas.use_font("Arial", -13);
  SetTextColor(canvas.dc(), kInk);
  SetBkColor(canvas.dc(), kBack);
  SetBkMode(canvas.dc(), OPAQUE);
  ASSERT_EQ(TextOut(canvas.dc(), 10, 4, "Title", 5), 1);
  SIZE extent;
  ASSERT_EQ(GetTextExtentPoint32(canvas.dc(), "Title", 5, &extent), 1);
  auto font = engine_font("Arial", -13);
  const auto expected = expected_text(100, 30, *font, 10, 4, "Title");
  const auto picture = canvas.picture();
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 100; ++x) {
      // The cell is the measured extent placed at the text's origin, with the right and bottom
      // edges left out. Ties the size reported by GetTextExtentPoint32 to the area that TextOut
      // really fills.
      const bool in_cell = x >= 10 && x < 10 + extent.cx && y >= 4 && y < 4 + extent.cy;
      // Ink is looked up before the cell, so a glyph that overhangs its cell is still expected as
      // ink.
      const char want = expected[size_t(y)][size_t(x)] == '#' ? '#' : in_cell ? 'b' : '.';
      ASSERT_EQ(picture[size_t(y)][size_t(x)], want) << x << "," << y;
    }
}

TEST_P(TextDraw, AlignmentMovesTheReferencePoint) {
  SKIP_WITHOUT_FONTS();
  Canvas canvas(160, 60);
  canvas.use_font("Small Fonts", 12, FW_BOLD);
  SetTextColor(canvas.dc(), kInk);
  SetBkMode(canvas.dc(), TRANSPARENT);
  TEXTMETRIC m;
  ASSERT_EQ(GetTextMetrics(canvas.dc(), &m), 1);
  SIZE extent;
  GetTextExtentPoint32(canvas.dc(), "Overlay", 7, &extent);
  ASSERT_EQ(TextOut(canvas.dc(), 80, 30, "Overlay", 7), 1);
  // Drawn with the default alignment, left and top. The cases compare ink corners against this
  // one, so the gap between the cell's corner and the first ink cancels out and only the shift of
  // the cell remains.
  const POINT base = ink_corner(canvas.picture());

  struct Case {
    UINT align;
    int dx, dy;
  };
  // Shifts are measured from the left and top placement. Centring halves the width in whole
  // pixels, so a text 41 wide moves left by 20.
  const Case cases[] = {
      {TA_RIGHT, -extent.cx, 0},
      {TA_CENTER, -(extent.cx / 2), 0},
      {TA_BOTTOM, 0, -m.tmHeight},
      {TA_BASELINE, 0, -m.tmAscent},
      {TA_CENTER | TA_BASELINE, -(extent.cx / 2), -m.tmAscent},
  };
  for (const Case& c : cases) {
    canvas.clear();
    const UINT before = GetTextAlign(canvas.dc());
    // SetTextAlign returns the previous alignment: the default in the first round, and the
    // preceding case's value after that.
    EXPECT_EQ(SetTextAlign(canvas.dc(), c.align), before) << "the alignment it replaces";
    EXPECT_EQ(GetTextAlign(canvas.dc()), c.align);
    ASSERT_EQ(TextOut(canvas.dc(), 80, 30, "Overlay", 7), 1);
    const POINT corner = ink_corner(canvas.picture());
    EXPECT_EQ(corner.x - base.x, c.dx) << c.align;
    EXPECT_EQ(corner.y - base.y, c.dy) << c.align;
  }

  // TA_UPDATECP draws at the current position and moves it past the text.
  canvas.clear();
  SetTextAlign(canvas.dc(), TA_UPDATECP);
  plat_dc_set_position(plat_dc(canvas.dc()), POINT{3, 2});
  // The coordinates lie outside the 160 by 60 canvas, so text placed by them instead of by the
  // current position would leave nothing to see.
  ASSERT_EQ(TextOut(canvas.dc(), 999, 999, "Over", 4), 1);
  ASSERT_EQ(TextOut(canvas.dc(), 999, 999, "lay", 3), 1);
  const POINT now = plat_dc_position(plat_dc(canvas.dc()));
  // The advances of the two pieces add up to the width of the whole word, so the position ends at
  // the start plus the full extent. The vertical position does not move.
  EXPECT_EQ(now.x, 3 + extent.cx);
  EXPECT_EQ(now.y, 2);
  // The alignment is part of the DC's state: RestoreDC brings the saved one back.
  const int saved = SaveDC(canvas.dc());
  SetTextAlign(canvas.dc(), TA_RIGHT | TA_BOTTOM);
  ASSERT_TRUE(RestoreDC(canvas.dc(), saved));
  EXPECT_EQ(GetTextAlign(canvas.dc()), UINT(TA_UPDATECP));
  // With the current position out of use again, the reference below can be placed by its
  // arguments. The two pieces are still on the canvas and have to be read before it is cleared.
  SetTextAlign(canvas.dc(), TA_LEFT | TA_TOP);
  const auto joined = canvas.picture();
  canvas.clear();
  TextOut(canvas.dc(), 3, 2, "Overlay", 7);
  EXPECT_EQ(joined, canvas.picture());
}

TEST_P(TextDraw, ExtTextOutFillsAndClipsToItsRectangle) {
  SKIP_WITHOUT_FONTS();
  Canvas canvas(100, 30);
  canvas.use_font("MS Sans Serif", -11);
  SetTextColor(canvas.dc(), kInk);
  SetBkColor(canvas.dc(), kBack);
  SetBkMode(canvas.dc(), TRANSPARENT);
  // The text starts at (10, 3), so the box also cuts two columns off its left side and three rows
  // off its top.
  const RECT box{12, 6, 40, 14};  // cuts the text on the right and through its middle
  ASSERT_EQ(ExtTextOut(canvas.dc(), 10, 3, ETO_OPAQUE | ETO_CLIPPED, &box, "Spooler", 7,
                       nullptr),
            1);
  auto font = engine_font("MS Sans Serif", -11);
  const auto whole = expected_text(100, 30, *font, 10, 3, "Spooler");
  const auto picture = canvas.picture();
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 100; ++x) {
      const bool inside = x >= box.left && x < box.right && y >= box.top && y < box.bottom;
      // Although the background mode is TRANSPARENT, ETO_OPAQUE fills the box with the background
      // colour, so inside it every pixel is either ink or background. Outside, the paper stays
      // untouched.
      const char want = !inside ? '.' : whole[size_t(y)][size_t(x)] == '#' ? '#' : 'b';
      ASSERT_EQ(picture[size_t(y)][size_t(x)], want) << x << "," << y;
    }
  // Per-character spacing is refused, and so are bad arguments.
  const int dx[7] = {};
  EXPECT_EQ(ExtTextOut(canvas.dc(), 0, 0, 0, nullptr, "Spooler", 7, dx), 0);
  EXPECT_EQ(TextOut(canvas.dc(), 0, 0, "x", -1), 0);
  EXPECT_EQ(TextOut(nullptr, 0, 0, "x", 1), 0);
  EXPECT_EQ(TextOut(canvas.dc(), 0, 0, nullptr, 1), 0);
}

// DT_CALCRECT's width is the sum of the characters' advances, measured three ways.
TEST_P(TextDraw, CalcRectWidthIsTheSumOfCharacterWidths) {
  SKIP_WITHOUT_FONTS();
  // Nothing is drawn in this test, so the canvas can be smaller than the texts it measures.
  Canvas canvas(10, 10);
  struct Case {
    const char* face;
    int height, weight;
  };
  for (const Case& f : {Case{"MS Sans Serif", -11, 400}, Case{"Small Fonts", 12, 700},
                        Case{"Arial", -13, 400}, Case{"Courier", 13, 400}}) {
    canvas.use_font(f.face, f.height, f.weight);
    TEXTMETRIC m;
    ASSERT_EQ(GetTextMetrics(canvas.dc(), &m), 1);
    for (const char* text : {"Orvanta Job Spooler", "00:00:01:15", "W", "Prompt> "}) {
      // The rectangle starts out empty and away from the origin, so any width or height found
      // afterwards was put there by DT_CALCRECT.
      RECT r{5, 5, 5, 5};
      const int height = DrawText(canvas.dc(), text, -1, &r,
                                  DT_CALCRECT | DT_NOCLIP | DT_SINGLELINE);
      int sum = 0;
      for (const char* p = text; *p; ++p) {
        int w = 0;
        // The same character as first and last makes a range of one, which fills a single int.
        // Going through uint8_t keeps a byte above 127 from turning into a huge value where char
        // is signed.
        ASSERT_EQ(GetCharWidth(canvas.dc(), UINT(uint8_t(*p)), UINT(uint8_t(*p)), &w), 1);
        sum += w;
      }
      SIZE extent;
      ASSERT_EQ(GetTextExtentPoint(canvas.dc(), text, int(std::strlen(text)), &extent), 1);
      EXPECT_EQ(r.right - r.left, sum) << f.face << " " << text;
      EXPECT_EQ(extent.cx, sum) << f.face << " " << text;
      EXPECT_EQ(extent.cy, m.tmHeight);
      EXPECT_EQ(r.bottom - r.top, m.tmHeight);
      EXPECT_EQ(height, m.tmHeight);
    }
  }
  // The range includes both ends, so 'a' to 'c' fills exactly three entries. A reversed range and
  // a null buffer are refused with 0.
  int widths[3];
  ASSERT_EQ(GetCharWidth(canvas.dc(), 'a', 'c', widths), 1);
  EXPECT_EQ(GetCharWidth(canvas.dc(), 'c', 'a', widths), 0);
  EXPECT_EQ(GetCharWidth(canvas.dc(), 'a', 'c', nullptr), 0);
}

TEST_P(TextDraw, DrawTextClipsToItsRectangleUnlessNoClip) {
  SKIP_WITHOUT_FONTS();
  Canvas canvas(120, 40);
  canvas.use_font("MS Sans Serif", -11);
  SetTextColor(canvas.dc(), kInk);
  SetBkMode(canvas.dc(), TRANSPARENT);
  RECT r{20, 10, 60, 30};
  const char* text = "Orvanta Job Spooler";
  SIZE extent;
  GetTextExtentPoint32(canvas.dc(), text, int(std::strlen(text)), &extent);
  // The clipping check means something only if the text is wider than the 40 pixel box, so this is
  // asserted first.
  ASSERT_GT(extent.cx, r.right - r.left);
  const int height = DrawText(canvas.dc(), text, -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  auto font = engine_font("MS Sans Serif", -11);
  EXPECT_EQ(height, (10 + 30 - font->metrics().tmHeight) / 2 + font->metrics().tmHeight - 10);
  // Text wider than the box is still centred on it, so it starts left of the box: a width of 100
  // gives (20 + 60 - 100) / 2 = -10, and what falls off the picture is dropped.
  const auto whole = expected_text(120, 40, *font, (20 + 60 - extent.cx) / 2,
                                   (10 + 30 - font->metrics().tmHeight) / 2, text);
  const auto clipped = canvas.picture();
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 120; ++x) {
      const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
      ASSERT_EQ(clipped[size_t(y)][size_t(x)], inside ? whole[size_t(y)][size_t(x)] : '.')
          << x << "," << y;
    }
  canvas.clear();
  DrawText(canvas.dc(), text, -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOCLIP);
  // Without clipping the same layout shows in full, so the flag changes only what is cut and not
  // where the text goes.
  EXPECT_EQ(canvas.picture(), whole);
  EXPECT_EQ(DrawText(canvas.dc(), text, -1, nullptr, 0), 0);
}

TEST_P(TextDraw, UnderlinesStrikeOutsAndPrefixes) {
  SKIP_WITHOUT_FONTS();
  Canvas canvas(80, 24);
  SetTextColor(canvas.dc(), kInk);
  SetBkMode(canvas.dc(), TRANSPARENT);
  auto font = engine_font("MS Sans Serif", -11);
  const TEXTMETRIC& m = font->metrics();
  // Every text here is drawn with its cell's top at row 2, so the baseline and the two line rows
  // are counted from there.
  const int baseline = 2 + m.tmAscent;
  const int under = baseline + font->lines().underline_offset;
  const int strike = baseline + font->lines().strike_offset;
  const int width = font->text_width("File");
  // True when the row is solid ink from x0 up to but not including x1, with paper on both sides,
  // so a line that is a pixel too long fails as well as one too short. It reads columns x0 - 1 and
  // x1, which have to lie inside the picture.
  auto full_row = [&](const std::vector<std::string>& p, int y, int x0, int x1) {
    for (int x = x0; x < x1; ++x)
      if (p[size_t(y)][size_t(x)] != '#') return false;
    return p[size_t(y)][size_t(x0 - 1)] == '.' && p[size_t(y)][size_t(x1)] == '.';
  };

  canvas.use_font("MS Sans Serif", -11, FW_NORMAL, true, false);
  TextOut(canvas.dc(), 4, 2, "File", 4);
  EXPECT_TRUE(full_row(canvas.picture(), under, 4, 4 + width));

  canvas.clear();
  canvas.use_font("MS Sans Serif", -11, FW_NORMAL, false, true);
  TextOut(canvas.dc(), 4, 2, "File", 4);
  EXPECT_TRUE(full_row(canvas.picture(), strike, 4, 4 + width));

  // "&File": F is underlined, across its advance only.
  canvas.clear();
  // Back to a font without lines of its own, so an underline found below can come only from the
  // '&' prefix.
  canvas.use_font("MS Sans Serif", -11);
  RECT r{4, 2, 80, 24};
  DrawText(canvas.dc(), "&File", -1, &r, DT_SINGLELINE);
  const auto prefixed = canvas.picture();
  EXPECT_TRUE(full_row(prefixed, under, 4, 4 + font->advance('F')));
  canvas.clear();
  DrawText(canvas.dc(), "&File", -1, &r, DT_SINGLELINE | DT_NOPREFIX);
  // With DT_NOPREFIX the '&' is an ordinary character: it is drawn, takes up its advance and
  // underlines nothing.
  EXPECT_EQ(canvas.picture(), expected_text(80, 24, *font, 4, 2, "&File"));
}

TEST_P(TextDraw, MultiLineDrawTextMatchesItsLayout) {
  SKIP_WITHOUT_FONTS();
  Canvas canvas(90, 60);
  canvas.use_font("MS Sans Serif", -11);
  SetTextColor(canvas.dc(), kInk);
  SetBkMode(canvas.dc(), TRANSPARENT);
  RECT r{0, 0, 90, 60};
  const int height = DrawText(canvas.dc(), "Render the view to a file", -1, &r,
                              DT_WORDBREAK | DT_RIGHT);
  auto font = engine_font("MS Sans Serif", -11);
  // The same text, rectangle and flags go through the layout function, which supplies the line
  // positions. The test therefore checks that drawing follows the layout, not that the layout
  // itself is right.
  const auto layout = platwin::layout_text(*font, "Render the view to a file", -1, r,
                                           DT_WORDBREAK | DT_RIGHT);
  // Guards against a text that fits on one line, which would leave the wrapping untested.
  ASSERT_GE(layout.lines.size(), 2u);
  EXPECT_EQ(height, layout.result);
  std::vector<std::string> expected(60, std::string(90, '.'));
  for (const auto& line : layout.lines) {
    std::string text;
    // Narrowing each character to char loses nothing because the text is plain ASCII. Other
    // characters would have to be encoded as UTF-8 for expected_text.
    for (const auto& g : line.glyphs) text += char(g.c);
    const auto one = expected_text(90, 60, *font, line.x, line.y, text.c_str());
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 90; ++x)
        if (one[size_t(y)][size_t(x)] == '#') expected[size_t(y)][size_t(x)] = '#';
  }
  EXPECT_EQ(canvas.picture(), expected);
}

TEST_P(TextDraw, TextOnAWindowStaysInsideIt) {
  SKIP_WITHOUT_FONTS();
  // The window is 30 by 20 pixels, far too small for the text drawn on it, so the text has to be
  // cut at the window's edges.
  HWND hwnd = make(wintest::kPlainClass, WS_POPUP | WS_VISIBLE, 100, 100, 30, 20);
  ASSERT_TRUE(hwnd);
  HDC dc = GetDC(hwnd);
  SetTextColor(dc, kTextDrawRed);
  SetBkMode(dc, TRANSPARENT);
  // Drawing on a window has to change the screen's generation number, so it is read before the
  // text is drawn.
  const uint64_t before = plat_screen_generation();
  ASSERT_EQ(TextOut(dc, 2, 2, "Orvanta Job Spooler", 19), 1);
  EXPECT_NE(plat_screen_generation(), before);
  ReleaseDC(hwnd, dc);
  // One value for each screen pixel, row after row: (100, 100) is at 100 * 1024 + 100 = 102500.
  // Red sits in the high byte here, so it reads 0xFF0000, while the COLORREF for the same red is
  // 0x0000FF.
  std::vector<uint32_t> screen(size_t(kTextDrawScreenW) * kTextDrawScreenH);
  plat_screen_copy_rgb(screen.data(), kTextDrawScreenW);
  int inside = 0, outside = 0;
  for (int y = 0; y < kTextDrawScreenH; ++y)
    for (int x = 0; x < kTextDrawScreenW; ++x)
      if (screen[size_t(y) * kTextDrawScreenW + size_t(x)] == 0xFF0000) {
        const bool in = x >= 100 && x < 130 && y >= 100 && y < 120;
        (in ? inside : outside)++;
      }
  // Both counts are needed, since text that was not drawn at all would also leave nothing outside.
  EXPECT_GT(inside, 0);
  EXPECT_EQ(outside, 0);
}

TEST_P(TextDraw, MetricsAndBaseUnits) {
  SKIP_WITHOUT_FONTS();
  Canvas canvas(4, 4);
  TEXTMETRIC m;
  ASSERT_EQ(GetTextMetrics(canvas.dc(), &m), 1);  // the stock system font
  EXPECT_EQ(m.tmWeight, FW_BOLD);
  const int32_t units = GetDialogBaseUnits();
  // The height is packed in the high 16 bits and the width in the low 16. A height of 16 with a
  // width of 10 would be 16 * 65536 + 10 = 1048586.
  EXPECT_EQ(units >> 16, m.tmHeight);
  EXPECT_EQ(units & 0xFFFF, 10);
  // The dialog font's base units, from which dialog layouts are scaled.
  LOGFONT dialog;
  dialog.lfHeight = -11;
  std::strcpy(dialog.lfFaceName, "MS Sans Serif");
  const SIZE base = plat_font_base_units(dialog);
  EXPECT_EQ(base.cx, 7);  // DejaVu's letters are wider than its average glyph
  EXPECT_EQ(base.cy, 13);
  EXPECT_EQ(GetTextMetrics(nullptr, &m), 0);
  EXPECT_EQ(GetTextMetrics(canvas.dc(), nullptr), 0);
}

TEST_P(TextDraw, MissingFontsFailWithoutDrawing) {
  // This test has no skip for missing fonts, because it needs none: it points the engine at a
  // directory that does not exist and expects each call to return 0.
  Canvas canvas(40, 20);
  platwin::font_set_directory("/nonexistent-font-directory");
  SIZE extent{};
  RECT r{0, 0, 40, 20};
  TEXTMETRIC m;
  EXPECT_EQ(TextOut(canvas.dc(), 0, 0, "x", 1), 0);
  EXPECT_EQ(DrawText(canvas.dc(), "x", 1, &r, 0), 0);
  EXPECT_EQ(GetTextExtentPoint32(canvas.dc(), "x", 1, &extent), 0);
  EXPECT_EQ(GetTextMetrics(canvas.dc(), &m), 0);
  platwin::font_set_directory("");
  // All 800 pixels have to be paper still, so the failed calls left neither ink nor background
  // behind.
  EXPECT_EQ(count(canvas.picture(), '.'), 40 * 20);
}

// Runs each TextDraw test twice, once with a palette and once in true colour.
INSTANTIATE_TEST_SUITE_P(Depths, TextDraw, ::testing::Values(8, 24));

// Lines in the programs' faces, drawn at 8 bits and compared with the golden image by
// ImageMagick. A changed FreeType or DejaVu shows here first: the install scripts pin
// both to Debian's packages.
class TextGolden : public wintest::WinTest {};

TEST_F(TextGolden, ProgramFacesMatchTheGoldenImage) {
  const std::string missing = text_draw_fonts_missing();
  if (!missing.empty()) GTEST_SKIP() << "fonts missing: " << missing;
  if (access("/usr/bin/compare", X_OK) != 0) GTEST_SKIP() << "/usr/bin/compare is not installed";
  // This fixture takes no depth parameter, so the test sets the depth itself, and does so before
  // the canvas picks it up.
  plat_screen_configure(kTextDrawScreenW, kTextDrawScreenH, 8);
  Canvas canvas(200, 112);
  HDC dc = canvas.dc();
  struct Line {
    const char* face;
    int height, weight;
    bool underline;
    COLORREF text, back;
    int mode;
    UINT format;
    RECT rect;
    const char* words;
  };
  // The rectangles are strips one below another that do not overlap, and the last ends at row 112,
  // the canvas's height. No line can paint over another, so a difference in the image points to a
  // single entry.
  const Line lines[] = {
      {"MS Sans Serif", -11, FW_NORMAL, false, RGB(0, 0, 0), RGB(192, 192, 192), OPAQUE,
       DT_SINGLELINE, {2, 2, 198, 15}, "Orvanta Job Spooler"},
      {"Small Fonts", 12, FW_BOLD, false, RGB(255, 255, 255), RGB(128, 128, 128), OPAQUE,
       DT_SINGLELINE | DT_CENTER, {2, 17, 198, 28}, "Video A  Trans.  Overlay"},
      {"Arial", -13, FW_NORMAL, false, RGB(0, 0, 128), kPaper, TRANSPARENT,
       DT_SINGLELINE, {2, 30, 198, 45}, "&File  Title  Caf\xC3\xA9 20 \xE2\x82\xAC"},
      {"", 8, FW_NORMAL, false, RGB(255, 255, 255), RGB(0, 0, 128), OPAQUE,
       DT_SINGLELINE | DT_CENTER | DT_VCENTER, {2, 47, 198, 58}, "Untitled"},
      {"Courier", 13, FW_NORMAL, false, RGB(0, 0, 0), kPaper, TRANSPARENT,
       DT_SINGLELINE | DT_EXPANDTABS, {2, 60, 198, 75}, "ERS\tDEL OVR INS"},
      {"Times New Roman", -16, FW_BOLD, true, RGB(128, 0, 0), kPaper, TRANSPARENT,
       DT_SINGLELINE | DT_RIGHT, {2, 77, 198, 96}, "Times 16 bold"},
      {"System", 16, FW_BOLD, false, RGB(0, 128, 0), RGB(255, 255, 0), OPAQUE,
       DT_SINGLELINE | DT_NOPREFIX, {2, 96, 198, 112}, "System && co."},
  };
  for (const Line& l : lines) {
    canvas.use_font(l.face, l.height, l.weight, l.underline);
    SetTextColor(dc, l.text);
    SetBkColor(dc, l.back);
    SetBkMode(dc, l.mode);
    // DrawText takes a rectangle it may write to, so it gets a copy of the constant entry.
    RECT r = l.rect;
    ASSERT_GT(DrawText(dc, l.words, -1, &r, l.format), 0) << l.words;
  }
  // mkstemps replaces the X's in place, so this has to be a writable array. The 4 is the length of
  // ".ppm", which stays at the end of the name.
  char dump[] = "/tmp/orvanta-text-golden-XXXXXX.ppm";
  const int fd = mkstemps(dump, 4);
  ASSERT_GE(fd, 0);
  // Only the unique name is wanted; the image is written through the path, so the descriptor is
  // closed at once.
  close(fd);
  ASSERT_TRUE(plat_dc_dump_ppm(dc, dump));
  const std::string golden = std::string(ORVANTA_WIN_GOLDEN_DIR) + "/text_faces.png";
  // The AE metric is the number of pixels that differ. ImageMagick's compare prints it on standard
  // error, hence the redirection into the pipe, and "null:" throws the difference image away.
  const std::string command =
      "/usr/bin/compare -metric AE '" + golden + "' '" + std::string(dump) + "' null: 2>&1";
  FILE* p = popen(command.c_str(), "r");
  ASSERT_TRUE(p);
  char out[256] = {};
  const size_t n = fread(out, 1, sizeof out - 1, p);
  pclose(p);
  // The output has to be exactly "0", so an error message from the tool, for example about a
  // golden image it cannot read, fails the test too.
  EXPECT_EQ(std::string(out, n), "0") << "this run's image: " << dump;
  // The dump is removed only on a match; after a mismatch it stays at the path printed in the
  // failure.
  if (std::string(out, n) == "0") std::remove(dump);
}

}  // namespace
