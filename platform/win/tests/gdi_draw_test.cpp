// A drawing script on a window of the emulated screen at 8 and 24 bits: every
// primitive's pixels are compared with what docs/rasterisation.md says they are (end
// points left out, right and bottom edges exclusive, pens, brushes and their patterns,
// mix modes, clipping).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/gdi.h"
#include "platform/win/raster.h"
#include "platform/win/surface.h"
#include "platform/win/tests/harness.h"

namespace {

using platwin::Span;
using platwin::Spans;
using Pixel = std::pair<int, int>;  // x, y in window coordinates

constexpr int kGdiDrawScreenW = 1024, kGdiDrawScreenH = 768;
// The test window: a pop-up without a frame, so its client area is the window. Its left
// and top are odd, so that pattern alignment to the window shows.
constexpr int kWinX = 101, kWinY = 77, kWinW = 160, kWinH = 120;
constexpr COLORREF kGdiDrawWhite = RGB(255, 255, 255), kGdiDrawBlack = RGB(0, 0, 0),
                   kGdiDrawRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255), kGreen = RGB(0, 255, 0),
                   kYellow = RGB(255, 255, 0);

const RECT kAll = RECT{0, 0, kWinW, kWinH};

// What the window should show: a colour per pixel, 0xRRGGBB as the screen copy gives.
class Picture {
 public:
  explicit Picture(COLORREF background) : pixels_(size_t(kWinW) * kWinH, rgb(background)) {}
  static uint32_t rgb(COLORREF c) {
    return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
  }
  void put(int x, int y, COLORREF c) {
    if (x >= 0 && y >= 0 && x < kWinW && y < kWinH) pixels_[size_t(y) * kWinW + x] = rgb(c);
  }
  void put(const Spans& spans, COLORREF c) {
    for (const Span& s : spans)
      for (int x = s.x0; x < s.x1; ++x) put(x, s.y, c);
  }
  void put(const std::set<Pixel>& pixels, COLORREF c) {
    for (const Pixel& p : pixels) put(p.first, p.second, c);
  }
  uint32_t at(int x, int y) const { return pixels_[size_t(y) * kWinW + x]; }

 private:
  std::vector<uint32_t> pixels_;
};

class GdiDraw : public wintest::WinTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    plat_screen_configure(kGdiDrawScreenW, kGdiDrawScreenH, GetParam());
    hwnd_ = make(wintest::kPlainClass, WS_POPUP | WS_VISIBLE, kWinX, kWinY, kWinW, kWinH);
    ASSERT_NE(hwnd_, nullptr);
    wintest::pump();
    dc_ = GetDC(hwnd_);
    ASSERT_NE(dc_, nullptr);
    clear(kGdiDrawWhite);
  }
  void TearDown() override {
    if (dc_) ReleaseDC(hwnd_, dc_);
    WinTest::TearDown();
  }

  void clear(COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc_, &kAll, brush);
    DeleteObject(brush);
  }
  // The window's pixels from the screen, 0xRRGGBB.
  std::vector<uint32_t> window_pixels() {
    std::vector<uint32_t> screen(size_t(kGdiDrawScreenW) * kGdiDrawScreenH);
    plat_screen_copy_rgb(screen.data(), kGdiDrawScreenW);
    std::vector<uint32_t> out;
    for (int y = 0; y < kWinH; ++y)
      for (int x = 0; x < kWinW; ++x)
        out.push_back(screen[size_t(y + kWinY) * kGdiDrawScreenW + size_t(x + kWinX)]);
    return out;
  }
  // Compares the window with the picture; names the first pixels that differ.
  ::testing::AssertionResult shows(const Picture& want) {
    const std::vector<uint32_t> got = window_pixels();
    int wrong = 0;
    std::string first;
    for (int y = 0; y < kWinH; ++y)
      for (int x = 0; x < kWinW; ++x) {
        const uint32_t g = got[size_t(y) * kWinW + x], w = want.at(x, y);
        if (g == w) continue;
        if (++wrong <= 5) {
          char line[96];
          snprintf(line, sizeof line, " (%d,%d) is %06X, not %06X;", x, y, g, w);
          first += line;
        }
      }
    if (wrong == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " pixels differ:" << first;
  }
  // Selects a new pen (and later frees it); the old one comes back in TearDown's release.
  void pen(int style, int width, COLORREF colour) {
    HPEN p = CreatePen(style, width, colour);
    ASSERT_NE(p, nullptr);
    HGDIOBJ old = SelectObject(dc_, p);
    if (old && old != GetStockObject(BLACK_PEN)) DeleteObject(old);
  }
  void brush(COLORREF colour) {
    HBRUSH b = CreateSolidBrush(colour);
    ASSERT_NE(b, nullptr);
    HGDIOBJ old = SelectObject(dc_, b);
    if (old && old != GetStockObject(WHITE_BRUSH)) DeleteObject(old);
  }
  // The system's 0xRRGGBB for the pixel a mix mode gives from a pen colour and what the
  // window showed: on palette surfaces the operation acts on slot numbers.
  uint32_t mixed(int rop2, COLORREF pen_colour, COLORREF under) {
    auto op = [rop2](uint32_t p, uint32_t d) {
      switch (rop2) {
        case R2_MASKPEN: return p & d;
        case R2_MASKPENNOT: return p & ~d;
        case R2_XORPEN: return p ^ d;
        case R2_MERGEPEN: return p | d;
        case R2_NOT: return ~d;
        case R2_MERGEPENNOT: return p | ~d;
        default: return p;
      }
    };
    if (GetParam() == 24) return op(Picture::rgb(pen_colour), Picture::rgb(under)) & 0xFFFFFF;
    PALETTEENTRY entries[256];
    EXPECT_EQ(GetSystemPaletteEntries(dc_, 0, 256, entries), 256u);
    // The colours used here are static colours: the ten slots at each end.
    auto slot = [&](COLORREF c) {
      for (uint32_t i = 0; i < 256; ++i)
        if ((i < 10 || i >= 246) &&
            RGB(entries[i].peRed, entries[i].peGreen, entries[i].peBlue) == c)
          return i;
      ADD_FAILURE() << "no slot holds " << std::hex << c;
      return 0u;
    };
    const PALETTEENTRY& e = entries[op(slot(pen_colour), slot(under)) & 0xFF];
    return Picture::rgb(RGB(e.peRed, e.peGreen, e.peBlue));
  }

  HWND hwnd_ = nullptr;
  HDC dc_ = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Depths, GdiDraw, ::testing::Values(8, 24));

TEST_P(GdiDraw, LinesLeaveOutTheirEndPoints) {
  pen(PS_SOLID, 1, kGdiDrawBlack);
  POINT old = POINT{-1, -1};
  EXPECT_TRUE(MoveToEx(dc_, 10, 10, &old));
  EXPECT_EQ(old.x, 0);
  EXPECT_TRUE(LineTo(dc_, 14, 11));  // (12, 10.5) rounds up to row 10
  EXPECT_TRUE(LineTo(dc_, 14, 20));
  Picture want(kGdiDrawWhite);
  want.put(std::set<Pixel>{{10, 10}, {11, 10}, {12, 10}, {13, 11}}, kGdiDrawBlack);
  for (int y = 11; y < 20; ++y) want.put(14, y, kGdiDrawBlack);
  EXPECT_TRUE(shows(want));
  MoveToEx(dc_, 0, 0, &old);
  EXPECT_EQ(old.x, 14);
  EXPECT_EQ(old.y, 20);

  // A polyline's joints are drawn once: with XOR a joint drawn twice would vanish.
  clear(kGdiDrawWhite);
  SetROP2(dc_, R2_XORPEN);
  pen(PS_SOLID, 1, kGdiDrawWhite);  // white XOR white is black
  const POINT path[] = {POINT{30, 30}, POINT{60, 30}, POINT{60, 50}, POINT{30, 70}};
  EXPECT_TRUE(Polyline(dc_, path, 4));
  EXPECT_FALSE(Polyline(dc_, path, 1));
  SetROP2(dc_, R2_COPYPEN);
  Picture joints(kGdiDrawWhite);
  for (int i = 0; i + 1 < 4; ++i) {
    Spans s;
    platwin::raster_line(path[i], path[i + 1], kAll, &s);
    joints.put(s, kGdiDrawBlack);
  }
  EXPECT_TRUE(shows(joints));
  EXPECT_EQ(GetPixel(dc_, 60, 30), kGdiDrawBlack);
  EXPECT_EQ(GetPixel(dc_, 30, 70), kGdiDrawWhite);  // the last point is left out
}

TEST_P(GdiDraw, DottedPensRunOnAndFillGapsWhenOpaque) {
  const POINT path[] = {POINT{10, 10}, POINT{15, 10}, POINT{15, 14}};
  pen(PS_DOT, 1, kGdiDrawBlack);
  SetBkColor(dc_, kGdiDrawRed);
  SetBkMode(dc_, OPAQUE);
  Polyline(dc_, path, 3);
  Picture want(kGdiDrawWhite);
  // On, off, on ... along the whole path: the second segment goes on from the first.
  want.put(std::set<Pixel>{{10, 10}, {12, 10}, {14, 10}, {15, 11}, {15, 13}}, kGdiDrawBlack);
  want.put(std::set<Pixel>{{11, 10}, {13, 10}, {15, 10}, {15, 12}}, kGdiDrawRed);
  EXPECT_TRUE(shows(want));

  clear(kGdiDrawWhite);
  SetBkMode(dc_, TRANSPARENT);
  Polyline(dc_, path, 3);
  Picture dots(kGdiDrawWhite);
  dots.put(std::set<Pixel>{{10, 10}, {12, 10}, {14, 10}, {15, 11}, {15, 13}}, kGdiDrawBlack);
  EXPECT_TRUE(shows(dots));

  // A dotted rectangle's dots run round it from the top-left corner.
  clear(kGdiDrawWhite);
  SelectObject(dc_, GetStockObject(NULL_BRUSH));
  Rectangle(dc_, 40, 40, 45, 44);
  Picture frame(kGdiDrawWhite);
  frame.put(std::set<Pixel>{{40, 40}, {42, 40}, {44, 40}, {44, 42}, {43, 43}, {41, 43},
                            {40, 42}},
            kGdiDrawBlack);
  EXPECT_TRUE(shows(frame));
}

TEST_P(GdiDraw, WidePensAndInsideFrames) {
  pen(PS_SOLID, 3, kBlue);
  MoveToEx(dc_, 10, 10, nullptr);
  LineTo(dc_, 30, 10);
  Picture want(kGdiDrawWhite);
  for (int y = 9; y <= 11; ++y)
    for (int x = 9; x <= 30; ++x) want.put(x, y, kBlue);  // nibs of pixels 10 to 29
  EXPECT_TRUE(shows(want));

  // Rectangle with a 3-pixel pen: centred on the edge, or inside the frame.
  clear(kGdiDrawWhite);
  brush(kYellow);
  Rectangle(dc_, 50, 20, 70, 40);
  pen(PS_INSIDEFRAME, 3, kBlue);
  Rectangle(dc_, 90, 20, 110, 40);
  Picture boxes(kGdiDrawWhite);
  for (int y = 19; y < 41; ++y)
    for (int x = 49; x < 71; ++x) {
      const bool band = x < 52 || x >= 68 || y < 22 || y >= 38;
      boxes.put(x, y, band ? kBlue : kYellow);
    }
  for (int y = 20; y < 40; ++y)
    for (int x = 90; x < 110; ++x) {
      const bool band = x < 93 || x >= 107 || y < 23 || y >= 37;
      boxes.put(x, y, band ? kBlue : kYellow);
    }
  EXPECT_TRUE(shows(boxes));
}

TEST_P(GdiDraw, HugePensAndCoordinatesFinish) {
  // A pen a billion pixels wide covers the window; far-away shapes cost only the window.
  pen(PS_SOLID, 1 << 30, kBlue);
  brush(kGdiDrawRed);
  EXPECT_TRUE(Rectangle(dc_, 40, 40, 50, 50));
  Picture blue(kBlue);
  EXPECT_TRUE(shows(blue));
  clear(kGdiDrawWhite);
  EXPECT_TRUE(Ellipse(dc_, -100000000, -100000000, 100000000, 100000000));
  EXPECT_TRUE(shows(blue));
  clear(kGdiDrawWhite);
  pen(PS_SOLID, 1, kGdiDrawBlack);
  EXPECT_TRUE(Ellipse(dc_, -100000000, -100000000, 100000000, 100000000));
  EXPECT_TRUE(shows(Picture(kGdiDrawRed)));
  SelectObject(dc_, GetStockObject(NULL_PEN));
  EXPECT_TRUE(Rectangle(dc_, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX));  // beyond the limit
  EXPECT_TRUE(shows(Picture(kGdiDrawRed)));
}

TEST_P(GdiDraw, RectanglesAndTheirFills) {
  pen(PS_SOLID, 1, kGdiDrawBlack);
  brush(kGdiDrawRed);
  EXPECT_TRUE(Rectangle(dc_, 10, 10, 20, 16));
  EXPECT_TRUE(Rectangle(dc_, 50, 16, 40, 10));  // corners in the other order
  SelectObject(dc_, GetStockObject(NULL_PEN));
  EXPECT_TRUE(Rectangle(dc_, 60, 10, 70, 16));  // no pen: one column and row less
  Picture want(kGdiDrawWhite);
  for (int y = 10; y < 16; ++y)
    for (int x = 10; x < 20; ++x) {
      const bool edge = x == 10 || x == 19 || y == 10 || y == 15;
      want.put(x, y, edge ? kGdiDrawBlack : kGdiDrawRed);
      want.put(x + 30, y, edge ? kGdiDrawBlack : kGdiDrawRed);
      if (x < 19 && y < 15) want.put(x + 50, y, kGdiDrawRed);
    }
  EXPECT_TRUE(shows(want));

  clear(kGdiDrawWhite);
  HBRUSH blue = CreateSolidBrush(kBlue);
  const RECT r = RECT{5, 6, 25, 20};
  EXPECT_NE(FillRect(dc_, &r, blue), 0);
  const RECT f = RECT{30, 6, 40, 12};
  EXPECT_NE(FrameRect(dc_, &f, blue), 0);
  const RECT backwards = RECT{60, 6, 50, 12};
  FillRect(dc_, &backwards, blue);  // empty: nothing
  Picture fills(kGdiDrawWhite);
  for (int y = 6; y < 20; ++y)
    for (int x = 5; x < 25; ++x) fills.put(x, y, kBlue);
  for (int y = 6; y < 12; ++y)
    for (int x = 30; x < 40; ++x)
      if (x == 30 || x == 39 || y == 6 || y == 11) fills.put(x, y, kBlue);
  EXPECT_TRUE(shows(fills));
  // A system colour index plus one stands for that colour's brush.
  FillRect(dc_, &r, reinterpret_cast<HBRUSH>(COLOR_WINDOWTEXT + 1));
  EXPECT_EQ(GetPixel(dc_, 5, 6), GetSysColor(COLOR_WINDOWTEXT));
  DeleteObject(blue);
}

TEST_P(GdiDraw, InvertAndFocusRectanglesUndoThemselves) {
  const RECT r = RECT{10, 10, 31, 25};
  EXPECT_TRUE(InvertRect(dc_, &r));
  Picture inverted(kGdiDrawWhite);
  for (int y = 10; y < 25; ++y)
    for (int x = 10; x < 31; ++x) inverted.put(x, y, kGdiDrawBlack);
  EXPECT_TRUE(shows(inverted));
  InvertRect(dc_, &r);
  EXPECT_TRUE(shows(Picture(kGdiDrawWhite)));

  EXPECT_TRUE(DrawFocusRect(dc_, &r));
  Picture focus(kGdiDrawWhite);
  for (int y = 10; y < 25; ++y)
    for (int x = 10; x < 31; ++x) {
      const bool edge = x == 10 || x == 30 || y == 10 || y == 24;
      if (edge && (x + y) % 2 == 0) focus.put(x, y, kGdiDrawBlack);
    }
  EXPECT_TRUE(shows(focus));
  DrawFocusRect(dc_, &r);
  EXPECT_TRUE(shows(Picture(kGdiDrawWhite)));
}

TEST_P(GdiDraw, MixModesActOnPixels) {
  // Each mode on a row of white and a row of blue, pen red; XOR twice restores.
  const int modes[] = {R2_MASKPEN, R2_MASKPENNOT, R2_XORPEN, R2_MERGEPEN, R2_NOT,
                       R2_MERGEPENNOT, R2_COPYPEN};
  HBRUSH blue = CreateSolidBrush(kBlue);
  const RECT lower = RECT{0, 60, kWinW, kWinH};
  FillRect(dc_, &lower, blue);
  DeleteObject(blue);
  pen(PS_SOLID, 1, kGdiDrawRed);
  Picture want(kGdiDrawWhite);
  for (int y = 60; y < kWinH; ++y)
    for (int x = 0; x < kWinW; ++x) want.put(x, y, kBlue);
  int row = 0;
  for (int mode : modes) {
    SetROP2(dc_, mode);
    EXPECT_EQ(GetROP2(dc_), mode);
    for (int y : {10 + 4 * row, 70 + 4 * row}) {
      MoveToEx(dc_, 5, y, nullptr);
      LineTo(dc_, 25, y);
      const COLORREF under = y < 60 ? kGdiDrawWhite : kBlue;
      const uint32_t got = mixed(mode, kGdiDrawRed, under);
      for (int x = 5; x < 25; ++x)
        want.put(x, y, RGB((got >> 16) & 0xFF, (got >> 8) & 0xFF, got & 0xFF));
    }
    ++row;
  }
  EXPECT_TRUE(shows(want));
  // XOR twice gives back what was there.
  SetROP2(dc_, R2_XORPEN);
  const POINT zig[] = {POINT{40, 5}, POINT{90, 40}, POINT{140, 5}, POINT{150, 100}};
  Polyline(dc_, zig, 4);
  Polyline(dc_, zig, 4);
  EXPECT_TRUE(shows(want));
  // Fills, frames and single pixels copy whatever the mix mode.
  HBRUSH green = CreateSolidBrush(kGreen);
  const RECT box = RECT{100, 70, 120, 80};
  FillRect(dc_, &box, green);
  const RECT frame = RECT{100, 90, 120, 100};
  FrameRect(dc_, &frame, green);
  SetPixel(dc_, 130, 70, kGreen);
  DeleteObject(green);
  for (int y = 70; y < 80; ++y)
    for (int x = 100; x < 120; ++x) want.put(x, y, kGreen);
  for (int y = 90; y < 100; ++y)
    for (int x = 100; x < 120; ++x)
      if (x == 100 || x == 119 || y == 90 || y == 99) want.put(x, y, kGreen);
  want.put(130, 70, kGreen);
  EXPECT_TRUE(shows(want));
  SetROP2(dc_, R2_COPYPEN);
}

TEST_P(GdiDraw, MemoryBitmapsTakeTheSameRules) {
  HDC memory = CreateCompatibleDC(dc_);
  ASSERT_NE(memory, nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc_, 40, 30);
  ASSERT_NE(bitmap, nullptr);
  HGDIOBJ old_bitmap = SelectObject(memory, bitmap);
  const RECT all = RECT{0, 0, 40, 30};
  FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HGDIOBJ old_brush = SelectObject(memory, GetStockObject(BLACK_BRUSH));
  SelectObject(memory, GetStockObject(NULL_PEN));
  const POINT tri[] = {POINT{0, 0}, POINT{4, 0}, POINT{4, 4}};
  Polygon(memory, tri, 3);
  SelectObject(memory, GetStockObject(BLACK_PEN));
  MoveToEx(memory, 45, 20, nullptr);  // starts outside the bitmap
  LineTo(memory, 10, 20);
  // The diagonal's centres belong to the triangle above it.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(GetPixel(memory, x, y), x >= y && x < 4 ? kGdiDrawBlack : kGdiDrawWhite) << x << "," << y;
  EXPECT_EQ(GetPixel(memory, 39, 20), kGdiDrawBlack);
  EXPECT_EQ(GetPixel(memory, 11, 20), kGdiDrawBlack);
  EXPECT_EQ(GetPixel(memory, 10, 20), kGdiDrawWhite);
  EXPECT_EQ(GetPixel(memory, 40, 20), CLR_INVALID);
  SelectObject(memory, old_brush);
  SelectObject(memory, old_bitmap);
  DeleteDC(memory);
  DeleteObject(bitmap);
}

TEST_P(GdiDraw, EllipsesAndArcs) {
  pen(PS_SOLID, 1, kGdiDrawBlack);
  brush(kGreen);
  EXPECT_TRUE(Ellipse(dc_, 10, 10, 41, 30));
  Spans shape, frame, inside;
  platwin::raster_ellipse(RECT{10, 10, 41, 30}, kAll, &shape);
  platwin::raster_ellipse_frame(RECT{10, 10, 41, 30}, 1, kAll, &frame);
  platwin::raster_subtract(shape, frame, &inside);
  Picture want(kGdiDrawWhite);
  want.put(inside, kGreen);
  want.put(frame, kGdiDrawBlack);
  EXPECT_TRUE(shows(want));
  // Symmetric in its box, left to right and top to bottom, and touching all four edges.
  for (int y = 10; y < 30; ++y)
    for (int x = 10; x < 41; ++x) {
      ASSERT_EQ(GetPixel(dc_, x, y), GetPixel(dc_, 50 - x, y));
      ASSERT_EQ(GetPixel(dc_, x, y), GetPixel(dc_, x, 39 - y));
    }
  EXPECT_EQ(GetPixel(dc_, 25, 10), kGdiDrawBlack);
  EXPECT_EQ(GetPixel(dc_, 10, 20), kGdiDrawBlack);
  EXPECT_EQ(GetPixel(dc_, 40, 20), kGdiDrawBlack);
  EXPECT_EQ(GetPixel(dc_, 25, 29), kGdiDrawBlack);
  EXPECT_EQ(GetPixel(dc_, 25, 30), kGdiDrawWhite);

  // A round edge: the upper-left half of the box's ellipse in one inside-frame pen, the
  // lower-right half in another, the second drawn first.
  clear(kGdiDrawWhite);
  const RECT box = RECT{60, 10, 73, 23};
  pen(PS_INSIDEFRAME, 2, kBlue);
  EXPECT_TRUE(Arc(dc_, box.left, box.top, box.right, box.bottom, box.left, box.bottom,
                  box.right, box.top));
  pen(PS_INSIDEFRAME, 1, kGdiDrawRed);
  EXPECT_TRUE(Arc(dc_, box.left, box.top, box.right, box.bottom, box.right, box.top,
                  box.left, box.bottom));
  Spans lower, upper;
  platwin::raster_arc(box, POINT{box.left, box.bottom}, POINT{box.right, box.top}, 2, kAll, &lower);
  platwin::raster_arc(box, POINT{box.right, box.top}, POINT{box.left, box.bottom}, 1, kAll, &upper);
  Picture edge(kGdiDrawWhite);
  edge.put(lower, kBlue);
  edge.put(upper, kGdiDrawRed);
  EXPECT_TRUE(shows(edge));
  EXPECT_EQ(GetPixel(dc_, 60, 16), kGdiDrawRed);   // left middle: upper-left half
  EXPECT_EQ(GetPixel(dc_, 72, 16), kBlue);  // right middle: lower-right half
  EXPECT_EQ(GetPixel(dc_, 71, 16), kBlue);  // two pixels wide, inside the box
  EXPECT_EQ(GetPixel(dc_, 73, 16), kGdiDrawWhite);
}

TEST_P(GdiDraw, PolygonsFillWithoutOutlineAndPatternsAlignToTheWindow) {
  // A trapezoid with no pen: top row in, bottom row and right edge out.
  SelectObject(dc_, GetStockObject(NULL_PEN));
  brush(kGdiDrawBlack);
  const POINT quad[] = {POINT{10, 10}, POINT{5, 20}, POINT{35, 20}, POINT{30, 10}};
  EXPECT_TRUE(Polygon(dc_, quad, 4));
  Spans spans;
  platwin::raster_polygon(quad, 4, platwin::FillRule::kAlternate, kAll, &spans);
  Picture want(kGdiDrawWhite);
  want.put(spans, kGdiDrawBlack);
  EXPECT_TRUE(shows(want));
  for (int x = 10; x < 30; ++x) EXPECT_EQ(GetPixel(dc_, x, 10), kGdiDrawBlack);
  EXPECT_EQ(GetPixel(dc_, 30, 10), kGdiDrawWhite);
  EXPECT_EQ(GetPixel(dc_, 20, 20), kGdiDrawWhite);

  // The fill modes differ in a star's middle.
  clear(kGdiDrawWhite);
  const POINT star[] = {POINT{50, 0}, POINT{79, 90}, POINT{2, 35}, POINT{98, 35}, POINT{21, 90}};
  EXPECT_EQ(GetPolyFillMode(dc_), ALTERNATE);
  Polygon(dc_, star, 5);
  EXPECT_EQ(GetPixel(dc_, 50, 50), kGdiDrawWhite);
  EXPECT_EQ(SetPolyFillMode(dc_, WINDING), ALTERNATE);
  Polygon(dc_, star, 5);
  EXPECT_EQ(GetPixel(dc_, 50, 50), kGdiDrawBlack);
  SetPolyFillMode(dc_, ALTERNATE);

  // A monochrome 8 x 8 pattern: clear bits in the text colour, set bits in the
  // background colour, cell 0, 0 at the window's top-left corner.
  clear(kGdiDrawWhite);
  uint8_t rows[16] = {};  // rows padded to 16 bits, the leftmost pixel in the high bit
  for (int y = 0; y < 8; ++y) rows[2 * y] = uint8_t(0x80u >> y);  // a diagonal
  HBITMAP bits = CreateBitmap(8, 8, 1, 1, rows);
  ASSERT_NE(bits, nullptr);
  HBRUSH pattern = CreatePatternBrush(bits);
  ASSERT_NE(pattern, nullptr);
  SetTextColor(dc_, kBlue);
  SetBkColor(dc_, kYellow);
  const RECT area = RECT{13, 21, 40, 37};
  FillRect(dc_, &area, pattern);
  Picture tiles(kGdiDrawWhite);
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x)
      tiles.put(x, y, (x & 7) == (y & 7) ? kYellow : kBlue);
  EXPECT_TRUE(shows(tiles));
  DeleteObject(pattern);
  DeleteObject(bits);
}

// A window over the middle of this one leaves it showing in several rectangles: a fill
// covers what shows of it in each and leaves the window on top as it was.
TEST_P(GdiDraw, FillsStopAtAWindowOnTop) {
  const RECT cover = RECT{40, 30, 70, 50};
  HWND top = make(wintest::kPlainClass, WS_POPUP | WS_VISIBLE, kWinX + cover.left, kWinY + cover.top,
                  cover.right - cover.left, cover.bottom - cover.top);
  ASSERT_NE(top, nullptr);
  wintest::pump();
  HDC top_dc = GetDC(top);
  const RECT whole = RECT{0, 0, cover.right - cover.left, cover.bottom - cover.top};
  HBRUSH black = CreateSolidBrush(kGdiDrawBlack), red = CreateSolidBrush(kGdiDrawRed);
  FillRect(top_dc, &whole, black);
  ReleaseDC(top, top_dc);
  const RECT fill = RECT{10, 10, 100, 90};
  EXPECT_EQ(FillRect(dc_, &fill, red), 1);
  DeleteObject(black);
  DeleteObject(red);
  Picture want(kGdiDrawWhite);
  for (int y = fill.top; y < fill.bottom; ++y)
    for (int x = fill.left; x < fill.right; ++x) want.put(x, y, kGdiDrawRed);
  for (int y = cover.top; y < cover.bottom; ++y)
    for (int x = cover.left; x < cover.right; ++x) want.put(x, y, kGdiDrawBlack);
  EXPECT_TRUE(shows(want));
  DestroyWindow(top);
}

TEST_P(GdiDraw, PrimitivesHalfOutsideTheClipRectangle) {
  const RECT clip = RECT{20, 15, 60, 45};
  const int kind = IntersectClipRect(dc_, clip.left, clip.top, clip.right, clip.bottom);
  EXPECT_NE(kind, RGN_ERROR);
  pen(PS_SOLID, 1, kGdiDrawBlack);
  brush(kGdiDrawRed);
  Rectangle(dc_, 5, 5, 40, 30);
  Ellipse(dc_, 45, 30, 90, 70);
  MoveToEx(dc_, 0, 44, nullptr);
  LineTo(dc_, 159, 14);
  Picture want(kGdiDrawWhite);
  {
    Picture all(kGdiDrawWhite);
    Spans s;
    platwin::raster_rect(RECT{6, 6, 39, 29}, kAll, &s);
    all.put(s, kGdiDrawRed);
    s.clear();
    platwin::raster_rect_frame(RECT{5, 5, 40, 30}, 1, kAll, &s);
    all.put(s, kGdiDrawBlack);
    Spans shape, frame, inside;
    platwin::raster_ellipse(RECT{45, 30, 90, 70}, kAll, &shape);
    platwin::raster_ellipse_frame(RECT{45, 30, 90, 70}, 1, kAll, &frame);
    platwin::raster_subtract(shape, frame, &inside);
    all.put(inside, kGdiDrawRed);
    all.put(frame, kGdiDrawBlack);
    s.clear();
    platwin::raster_line(POINT{0, 44}, POINT{159, 14}, kAll, &s);
    all.put(s, kGdiDrawBlack);
    for (int y = clip.top; y < clip.bottom; ++y)
      for (int x = clip.left; x < clip.right; ++x) {
        const uint32_t c = all.at(x, y);
        want.put(x, y, RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF));
      }
  }
  EXPECT_TRUE(shows(want));
  EXPECT_EQ(SetPixel(dc_, 10, 10, kBlue), CLR_INVALID);  // outside the clip
  EXPECT_EQ(GetPixel(dc_, 10, 10), CLR_INVALID);
  EXPECT_EQ(SetPixel(dc_, 25, 20, kBlue), kBlue);
  EXPECT_TRUE(SetPixelV(dc_, 26, 20, kGreen));
  EXPECT_EQ(GetPixel(dc_, 26, 20), kGreen);
}

TEST_P(GdiDraw, FillsFollowAMappingThatTurnsTheYAxisRound) {
  // Logical y grows upwards from device row 100.
  SetMapMode(dc_, MM_ANISOTROPIC);
  SetWindowExtEx(dc_, 1, 1, nullptr);
  SetViewportExtEx(dc_, 1, -1, nullptr);
  SetViewportOrgEx(dc_, 0, 100, nullptr);
  HBRUSH blue = CreateSolidBrush(kBlue);
  const RECT r = RECT{10, 10, 20, 20};
  EXPECT_NE(FillRect(dc_, &r, blue), 0);
  const RECT empty = RECT{30, 20, 40, 10};
  FillRect(dc_, &empty, blue);  // empty as given: nothing
  DeleteObject(blue);
  Picture want(kGdiDrawWhite);
  for (int y = 80; y < 90; ++y)
    for (int x = 10; x < 20; ++x) want.put(x, y, kBlue);
  EXPECT_TRUE(shows(want));
  EXPECT_EQ(GetPixel(dc_, 10, 11), kBlue);  // logical (10, 11) is device row 89
  SetMapMode(dc_, MM_TEXT);
}

TEST_P(GdiDraw, PixelsOfAPalettesEntries) {
  // Small pixel blocks are set one pixel at a time with PALETTEINDEX colours of the
  // window's palette: each pixel shows its entry's colour (at 8 bits once realised).
  struct {
    LOGPALETTE head;
    PALETTEENTRY more[3];
  } pal;
  pal.head.palVersion = 0x300;
  pal.head.palNumEntries = 4;
  const COLORREF colours[4] = {RGB(10, 20, 30), RGB(200, 100, 50), RGB(0, 0, 255),
                               RGB(77, 77, 77)};
  PALETTEENTRY* entries = pal.head.palPalEntry;
  for (int i = 0; i < 4; ++i) {
    entries[i].peRed = GetRValue(colours[i]);
    entries[i].peGreen = GetGValue(colours[i]);
    entries[i].peBlue = GetBValue(colours[i]);
    entries[i].peFlags = 0;
  }
  HPALETTE palette = CreatePalette(&pal.head);
  ASSERT_NE(palette, nullptr);
  HPALETTE old = SelectPalette(dc_, palette, false);
  RealizePalette(dc_);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(SetPixel(dc_, 20 + i, 30, PALETTEINDEX(WORD(i))), colours[i]);
    EXPECT_EQ(GetPixel(dc_, 20 + i, 30), colours[i]);
  }
  SelectPalette(dc_, old, false);
  DeleteObject(palette);
}

TEST_P(GdiDraw, SinglePixelsTakeTheNearestColour) {
  // At 8 bits an RGB colour becomes the nearest colour of the palette; SetPixel answers
  // with the colour the pixel got.
  const COLORREF odd = RGB(250, 10, 5);
  const COLORREF got = SetPixel(dc_, 3, 4, odd);
  EXPECT_EQ(got, GetParam() == 24 ? odd : kGdiDrawRed);
  EXPECT_EQ(GetPixel(dc_, 3, 4), got);
  EXPECT_EQ(GetPixel(dc_, kWinW + 5, 4), CLR_INVALID);  // outside the window
  EXPECT_EQ(GetPixel(nullptr, 0, 0), CLR_INVALID);
  EXPECT_FALSE(LineTo(nullptr, 1, 1));
}

}  // namespace
