// Bit-block transfers, ternary raster operations, monochrome conversions, bitmap bits,
// DIBs in and out, and PPM dumps, at 8 and 24 bits.
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win/gdi_internal.h"
#include "platform/win/surface.h"
#include "platform/win/tests/harness.h"

namespace {

using wintest::WinTest;

constexpr int kGdiCoreBlitScreenW = 1024, kGdiCoreBlitScreenH = 768;

class GdiBlit : public WinTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    plat_screen_configure(kGdiCoreBlitScreenW, kGdiCoreBlitScreenH, GetParam());
    screen_ = GetDC(nullptr);
  }
  void TearDown() override {
    ReleaseDC(nullptr, screen_);
    WinTest::TearDown();
    plat_screen_configure(kGdiCoreBlitScreenW, kGdiCoreBlitScreenH, 8);
  }
  COLORREF pixel(HDC dc, int x, int y) {
    COLORREF c = CLR_INVALID;
    plat_dc_get_pixel(plat_dc(dc), x, y, &c);
    return c;
  }
  void put(HDC dc, int x, int y, COLORREF c) {
    PlatDc* d = plat_dc(dc);
    plat_dc_pixel(d, x, y, plat_dc_colour_ink(d, c));
  }
  HDC screen_ = nullptr;
};

TEST_P(GdiBlit, CopiesBetweenMemoryAndScreenAndWithinOneSurface) {
  HDC mem = CreateCompatibleDC(screen_);
  HBITMAP bitmap = CreateCompatibleBitmap(screen_, 8, 4);
  HGDIOBJ old = SelectObject(mem, bitmap);
  put(mem, 0, 0, RGB(255, 0, 0));
  put(mem, 7, 3, RGB(0, 0, 255));
  EXPECT_TRUE(BitBlt(screen_, 100, 50, 8, 4, mem, 0, 0, SRCCOPY));
  EXPECT_EQ(pixel(screen_, 100, 50), RGB(255, 0, 0));
  EXPECT_EQ(pixel(screen_, 107, 53), RGB(0, 0, 255));
  // Overlapping source and destination: the source is read before anything is written.
  EXPECT_TRUE(BitBlt(screen_, 102, 50, 8, 4, screen_, 100, 50, SRCCOPY));
  EXPECT_EQ(pixel(screen_, 102, 50), RGB(255, 0, 0));
  EXPECT_EQ(pixel(screen_, 109, 53), RGB(0, 0, 255));
  EXPECT_EQ(pixel(screen_, 107, 53), RGB(0, 0, 0));
  // Source pixels off the surface leave their destination pixels as they were.
  put(screen_, 0, 60, RGB(255, 0, 0));
  put(screen_, 200, 60, RGB(0, 0, 255));
  put(screen_, 201, 60, RGB(0, 0, 255));
  BitBlt(screen_, 200, 60, 3, 1, screen_, -2, 60, SRCCOPY);
  EXPECT_EQ(pixel(screen_, 200, 60), RGB(0, 0, 255));
  EXPECT_EQ(pixel(screen_, 201, 60), RGB(0, 0, 255));
  EXPECT_EQ(pixel(screen_, 202, 60), RGB(255, 0, 0));
  // Screen to memory (save-under).
  EXPECT_TRUE(BitBlt(mem, 0, 0, 8, 4, screen_, 102, 50, SRCCOPY));
  EXPECT_EQ(pixel(mem, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(pixel(mem, 7, 0), RGB(0, 0, 0));
  SelectObject(mem, old);
  DeleteObject(bitmap);
  DeleteDC(mem);
}

TEST_P(GdiBlit, OverlappingCopiesWithinOneSurfaceReadEverySourcePixelFirst) {
  // Distinct colours in a 24 x 24 block, copied onto itself moved in each direction.
  const COLORREF colours[] = {RGB(0, 0, 0),     RGB(128, 0, 0),   RGB(0, 128, 0),
                              RGB(128, 128, 0), RGB(0, 0, 128),   RGB(128, 0, 128),
                              RGB(0, 128, 128), RGB(192, 192, 192), RGB(255, 0, 0),
                              RGB(0, 255, 0),   RGB(255, 255, 0), RGB(0, 0, 255)};
  const int n = int(sizeof colours / sizeof colours[0]);
  const int x0 = 300, y0 = 200, size = 24;
  for (int dy : {-5, 0, 5})
    for (int dx : {-3, 0, 3}) {
      std::vector<COLORREF> before(size_t(size) * size);
      for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
          put(screen_, x0 + x, y0 + y, colours[(x * 5 + y * 7) % n]);
          before[size_t(y) * size + size_t(x)] = pixel(screen_, x0 + x, y0 + y);
        }
      ASSERT_TRUE(BitBlt(screen_, x0 + dx, y0 + dy, size, size, screen_, x0, y0, SRCCOPY));
      for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
          ASSERT_EQ(pixel(screen_, x0 + dx + x, y0 + dy + y), before[size_t(y) * size + size_t(x)])
              << "moved by " << dx << ", " << dy << " at " << x << ", " << y;
    }
}

TEST_P(GdiBlit, MonochromeSourcesTakeTheTextAndBackgroundColours) {
  const uint8_t rows[4] = {0x80, 0, 0, 0};  // rows of 16 bits: 1 0 / 0 0
  HBITMAP mono = CreateBitmap(2, 2, 1, 1, rows);
  HDC mem = CreateCompatibleDC(screen_);
  HGDIOBJ old = SelectObject(mem, mono);
  SetTextColor(screen_, RGB(255, 0, 0));
  SetBkColor(screen_, RGB(0, 0, 255));
  BitBlt(screen_, 10, 10, 2, 2, mem, 0, 0, SRCCOPY);
  EXPECT_EQ(pixel(screen_, 10, 10), RGB(0, 0, 255));  // set bit: background colour
  EXPECT_EQ(pixel(screen_, 11, 10), RGB(255, 0, 0));  // clear bit: text colour
  // Colour to monochrome: the source DC's background colour gives 1.
  put(screen_, 20, 10, RGB(0, 255, 0));
  put(screen_, 21, 10, RGB(255, 255, 255));
  SetBkColor(screen_, RGB(0, 255, 0));
  BitBlt(mem, 0, 0, 2, 1, screen_, 20, 10, SRCCOPY);
  EXPECT_EQ(pixel(mem, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(pixel(mem, 1, 0), RGB(0, 0, 0));
  uint8_t bits[4] = {};
  EXPECT_EQ(GetBitmapBits(mono, sizeof bits, bits), 4);
  EXPECT_EQ(bits[0], 0x80);
  EXPECT_EQ(bits[1], 0x00);
  SelectObject(mem, old);
  DeleteObject(mono);
  DeleteDC(mem);
}

// The two-pass painting of a monochrome mask in the foreground colour: clear with
// 0x220326 (white text colour, black background), then SRCPAINT in the colour.
TEST_P(GdiBlit, MaskInTwoPassesPaintsOnlyTheClearBits) {
  const uint8_t rows[2] = {0x40, 0x00};  // 0 1 0 0
  HBITMAP mono = CreateBitmap(4, 1, 1, 1, rows);
  HDC mem = CreateCompatibleDC(screen_);
  HGDIOBJ old = SelectObject(mem, mono);
  for (int x = 0; x < 4; ++x) put(screen_, 30 + x, 5, RGB(0, 128, 128));
  SetBkColor(screen_, RGB(0, 0, 0));
  SetTextColor(screen_, RGB(255, 255, 255));
  BitBlt(screen_, 30, 5, 4, 1, mem, 0, 0, 0x220326);
  SetTextColor(screen_, RGB(255, 255, 0));
  BitBlt(screen_, 30, 5, 4, 1, mem, 0, 0, SRCPAINT);
  EXPECT_EQ(pixel(screen_, 30, 5), RGB(255, 255, 0));
  EXPECT_EQ(pixel(screen_, 31, 5), RGB(0, 128, 128));
  EXPECT_EQ(pixel(screen_, 32, 5), RGB(255, 255, 0));
  SelectObject(mem, old);
  DeleteObject(mono);
  DeleteDC(mem);
}

TEST_P(GdiBlit, PatternBlitsAlignToTheBrushOrigin) {
  uint8_t rows[16] = {};
  for (int y = 0; y < 8; ++y) rows[2 * y] = uint8_t(0x80 >> y);  // a diagonal of set bits
  HBITMAP bits = CreateBitmap(8, 8, 1, 1, rows);
  HBRUSH brush = CreatePatternBrush(bits);
  SetTextColor(screen_, RGB(0, 0, 0));
  SetBkColor(screen_, RGB(255, 255, 255));
  SelectObject(screen_, brush);
  PatBlt(screen_, 3, 3, 8, 8, PATCOPY);
  EXPECT_EQ(pixel(screen_, 3, 3), RGB(255, 255, 255));
  EXPECT_EQ(pixel(screen_, 4, 3), RGB(0, 0, 0));
  EXPECT_EQ(pixel(screen_, 8, 8), RGB(255, 255, 255));
  PatBlt(screen_, 3, 3, 1, 1, PATINVERT);
  EXPECT_EQ(pixel(screen_, 3, 3), RGB(0, 0, 0));
  EXPECT_FALSE(PatBlt(screen_, 0, 0, 1, 1, SRCCOPY));
  SelectObject(screen_, GetStockObject(WHITE_BRUSH));
  DeleteObject(brush);
  DeleteObject(bits);
}

TEST_P(GdiBlit, DibPatternBrushesKeepTheirOwnColours) {
  // A 1-bit 8 x 8 DIB, bottom-up: the image's top row is the last scan line.
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD table[2];
    uint8_t rows[8][4];
  } dib{};
  dib.header.biSize = 40;
  dib.header.biWidth = 8;
  dib.header.biHeight = 8;
  dib.header.biPlanes = 1;
  dib.header.biBitCount = 1;
  dib.table[0].rgbRed = 255;                                   // 0: red
  dib.table[1].rgbBlue = 255;                                  // 1: blue
  for (int scan = 0; scan < 8; ++scan) dib.rows[scan][0] = scan == 7 ? 0x80 : 0x00;
  HBRUSH brush = CreateDIBPatternBrushPt(&dib, DIB_RGB_COLORS);
  ASSERT_NE(brush, nullptr);
  SetTextColor(screen_, RGB(0, 255, 0));  // not used by DIB patterns
  HGDIOBJ old = SelectObject(screen_, brush);
  PatBlt(screen_, 0, 0, 8, 2, PATCOPY);
  EXPECT_EQ(pixel(screen_, 0, 0), RGB(0, 0, 255));
  EXPECT_EQ(pixel(screen_, 1, 0), RGB(255, 0, 0));
  EXPECT_EQ(pixel(screen_, 0, 1), RGB(255, 0, 0));
  SelectObject(screen_, old);
  DeleteObject(brush);
  dib.header.biCompression = 3;
  EXPECT_EQ(CreateDIBPatternBrushPt(&dib, DIB_RGB_COLORS), nullptr);
}

TEST_P(GdiBlit, PackedTrueColourDibsSkipTheColoursTheyList) {
  // 24 bits with two colours listed ahead of the pixels, which no pixel refers to.
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD listed[2];
    uint8_t rows[8][24];
  } dib{};
  dib.header.biSize = 40;
  dib.header.biWidth = 8;
  dib.header.biHeight = 8;
  dib.header.biPlanes = 1;
  dib.header.biBitCount = 24;
  dib.header.biClrUsed = 2;
  for (RGBQUAD& q : dib.listed) q = RGBQUAD{0x77, 0x77, 0x77, 0x77};
  for (auto& row : dib.rows)
    for (int x = 0; x < 8; ++x) row[3 * x + 2] = 255;  // blue, green, red: red
  HBRUSH brush = CreateDIBPatternBrushPt(&dib, DIB_RGB_COLORS);
  ASSERT_NE(brush, nullptr);
  HGDIOBJ old = SelectObject(screen_, brush);
  PatBlt(screen_, 0, 0, 8, 8, PATCOPY);
  EXPECT_EQ(pixel(screen_, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(pixel(screen_, 7, 7), RGB(255, 0, 0));
  SelectObject(screen_, old);
  DeleteObject(brush);
}

TEST_P(GdiBlit, PositionsAndSizesAtTheEndsOfTheRangeNeitherWrapNorSucceedWrongly) {
  HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
  HGDIOBJ old = SelectObject(screen_, brush);
  // Wholly right of the screen, its far edge past INT_MAX.
  EXPECT_TRUE(PatBlt(screen_, INT_MAX - 5, 0, 100, 100, PATCOPY));
  EXPECT_TRUE(BitBlt(screen_, INT_MAX - 5, 0, 100, 100, screen_, 0, 0, SRCCOPY));
  EXPECT_EQ(pixel(screen_, 0, 0), RGB(0, 0, 0));
  // The whole of device space, corners at both ends of the coordinates a DC keeps.
  SetViewportOrgEx(screen_, 10, 10, nullptr);
  EXPECT_TRUE(PatBlt(screen_, -(1 << 30) - 20, -(1 << 30) - 20, INT_MAX, INT_MAX, PATCOPY));
  SetViewportOrgEx(screen_, 0, 0, nullptr);
  EXPECT_EQ(pixel(screen_, 500, 500), RGB(255, 0, 0));
  SelectObject(screen_, old);
  DeleteObject(brush);

  BITMAPINFO info;
  info.bmiHeader.biSize = 40;
  info.bmiHeader.biWidth = 2;
  info.bmiHeader.biHeight = 2;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  const uint8_t bits[16] = {};
  EXPECT_EQ(StretchDIBits(screen_, 0, 0, 2, 2, 0, 0, INT_MIN, 2, bits, &info, DIB_RGB_COLORS,
                          SRCCOPY),
            0);
  EXPECT_EQ(StretchDIBits(screen_, 0, 0, 2, 2, 0, 0, 2, INT_MIN, bits, &info, DIB_RGB_COLORS,
                          SRCCOPY),
            0);
  for (int far : {INT_MIN, INT_MAX}) {
    EXPECT_EQ(SetDIBitsToDevice(screen_, 0, 0, 2, 2, far, far, 0, 2, bits, &info,
                                DIB_RGB_COLORS),
              2);
    EXPECT_EQ(StretchDIBits(screen_, 0, 0, 2, 2, far, far, -2, -2, bits, &info, DIB_RGB_COLORS,
                            SRCCOPY),
              2);
  }
  EXPECT_EQ(pixel(screen_, 0, 0), RGB(255, 0, 0));  // nothing of the image was there
}

TEST_P(GdiBlit, StretchTakesTheNearestPixelAndMirrors) {
  put(screen_, 0, 0, RGB(255, 0, 0));
  put(screen_, 1, 0, RGB(0, 0, 255));
  StretchBlt(screen_, 10, 0, 4, 2, screen_, 0, 0, 2, 1, SRCCOPY);
  EXPECT_EQ(pixel(screen_, 10, 0), RGB(255, 0, 0));
  EXPECT_EQ(pixel(screen_, 11, 1), RGB(255, 0, 0));
  EXPECT_EQ(pixel(screen_, 12, 0), RGB(0, 0, 255));
  StretchBlt(screen_, 20, 0, -2, 1, screen_, 0, 0, 2, 1, SRCCOPY);
  EXPECT_EQ(pixel(screen_, 19, 0), RGB(255, 0, 0));
  EXPECT_EQ(pixel(screen_, 18, 0), RGB(0, 0, 255));
}

TEST_P(GdiBlit, DibBandsLandBottomUpAndReadBackAsSlots) {
  // A 4 x 4 image, 8 bits, palette-index cells: cell i is palette entry i.
  std::vector<uint8_t> info_bytes(sizeof(BITMAPINFOHEADER) + 256 * 4);
  auto* info = reinterpret_cast<BITMAPINFO*>(info_bytes.data());
  info->bmiHeader.biSize = 40;
  info->bmiHeader.biWidth = 4;
  info->bmiHeader.biHeight = 4;
  info->bmiHeader.biPlanes = 1;
  info->bmiHeader.biBitCount = 8;
  auto* cells = reinterpret_cast<uint16_t*>(info_bytes.data() + 40);
  for (int i = 0; i < 256; ++i) cells[i] = uint16_t(i);
  // Two scan lines from the bottom: scan 0 (the image's bottom row) all entry 13 (red in
  // the default palette), scan 1 all entry 19 (white).
  const uint8_t band[8] = {13, 13, 13, 13, 19, 19, 19, 19};
  EXPECT_EQ(SetDIBitsToDevice(screen_, 40, 40, 4, 4, 0, 0, 0, 2, band, info, DIB_PAL_COLORS), 2);
  EXPECT_EQ(pixel(screen_, 40, 43), RGB(255, 0, 0));
  EXPECT_EQ(pixel(screen_, 43, 42), RGB(255, 255, 255));
  EXPECT_EQ(pixel(screen_, 40, 41), RGB(0, 0, 0));  // scans 2 and 3 were not given
  // The next band: scans 2 and 3.
  const uint8_t upper[8] = {13, 19, 13, 19, 19, 13, 19, 13};
  SetDIBitsToDevice(screen_, 40, 40, 4, 4, 0, 0, 2, 2, upper, info, DIB_PAL_COLORS);
  EXPECT_EQ(pixel(screen_, 40, 41), RGB(255, 0, 0));
  EXPECT_EQ(pixel(screen_, 40, 40), RGB(255, 255, 255));

  // Read back through a bitmap.
  HDC mem = CreateCompatibleDC(screen_);
  HBITMAP bitmap = CreateCompatibleBitmap(screen_, 4, 4);
  HGDIOBJ old = SelectObject(mem, bitmap);
  BitBlt(mem, 0, 0, 4, 4, screen_, 40, 40, SRCCOPY);
  SelectObject(mem, old);
  uint8_t back[16] = {};
  EXPECT_EQ(GetDIBits(mem, bitmap, 0, 4, back, info, DIB_PAL_COLORS), 4);
  if (GetParam() == 8) {
    // Pixel bytes are system slots; the cells give the palette entries they stand for.
    EXPECT_EQ(back[0], 249);
    EXPECT_EQ(cells[back[0]], 13);
    EXPECT_EQ(cells[back[4 * 3]], 19);  // the top row's first pixel
  } else {
    EXPECT_EQ(cells[back[0]], 13);      // red is entry 13 of the default palette
  }
  // 24-bit read back: blue, green, red.
  info->bmiHeader.biBitCount = 24;
  uint8_t rgb[4 * 12] = {};
  EXPECT_EQ(GetDIBits(mem, bitmap, 0, 4, rgb, info, DIB_RGB_COLORS), 4);
  EXPECT_EQ(rgb[2], 255);
  EXPECT_EQ(rgb[0], 0);
  DeleteObject(bitmap);
  DeleteDC(mem);
}

TEST_P(GdiBlit, TopDownAndStretchedDibs) {
  BITMAPINFO info;
  info.bmiHeader.biSize = 40;
  info.bmiHeader.biWidth = 2;
  info.bmiHeader.biHeight = -2;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  // Rows of 6 bytes padded to 8: top row red, blue; bottom row green, white.
  const uint8_t bits[16] = {0, 0, 255, 255, 0, 0, 0, 0, 0, 255, 0, 255, 255, 255, 0, 0};
  EXPECT_EQ(StretchDIBits(screen_, 60, 0, 4, 4, 0, 0, 2, 2, bits, &info, DIB_RGB_COLORS, SRCCOPY), 2);
  EXPECT_EQ(pixel(screen_, 60, 0), RGB(255, 0, 0));
  EXPECT_EQ(pixel(screen_, 63, 1), RGB(0, 0, 255));
  EXPECT_EQ(pixel(screen_, 61, 3), RGB(0, 255, 0));
  EXPECT_EQ(pixel(screen_, 63, 3), RGB(255, 255, 255));
  // SetDIBits into a bitmap, then GetDIBits the same rows.
  HBITMAP bitmap = CreateCompatibleBitmap(screen_, 2, 2);
  EXPECT_EQ(SetDIBits(screen_, bitmap, 0, 2, bits, &info, DIB_RGB_COLORS), 2);
  uint8_t back[16] = {};
  EXPECT_EQ(GetDIBits(screen_, bitmap, 0, 2, back, &info, DIB_RGB_COLORS), 2);
  EXPECT_EQ(std::memcmp(back, bits, 6), 0);
  EXPECT_EQ(std::memcmp(back + 8, bits + 8, 6), 0);
  DeleteObject(bitmap);
}

TEST_P(GdiBlit, HugeRectanglesAreClippedNotAllocated) {
  constexpr int kHuge = 0x3FFFFFFF;
  HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
  HGDIOBJ old = SelectObject(screen_, brush);
  EXPECT_TRUE(PatBlt(screen_, -kHuge, -kHuge, kHuge + 10, kHuge + 10, PATCOPY));
  EXPECT_EQ(pixel(screen_, 0, 9), RGB(255, 0, 0));
  EXPECT_EQ(pixel(screen_, 0, 10), RGB(0, 0, 0));
  EXPECT_TRUE(BitBlt(screen_, 0, 20, kHuge, kHuge, screen_, 0, 0, SRCCOPY));
  EXPECT_EQ(pixel(screen_, 0, 20), RGB(255, 0, 0));
  EXPECT_TRUE(BitBlt(screen_, 0, 0, kHuge, kHuge, screen_, 0, 0, SRCINVERT));
  EXPECT_TRUE(StretchBlt(screen_, 0, 0, 10, 10, screen_, -kHuge, -kHuge, kHuge, kHuge, SRCCOPY));
  SelectObject(screen_, old);
  DeleteObject(brush);
}

TEST_P(GdiBlit, BadDibHeadersAreRefused) {
  BITMAPINFO info;
  const uint8_t bits[64] = {};
  auto refuse = [&](void (*spoil)(BITMAPINFOHEADER&)) {
    info.bmiHeader = BITMAPINFOHEADER{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = 2;
    info.bmiHeader.biHeight = 2;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    spoil(info.bmiHeader);
    return SetDIBitsToDevice(screen_, 0, 0, 2, 2, 0, 0, 0, 2, bits, &info, DIB_RGB_COLORS);
  };
  EXPECT_EQ(refuse([](BITMAPINFOHEADER& h) { h.biSize = 12; }), 0);
  EXPECT_EQ(refuse([](BITMAPINFOHEADER& h) { h.biBitCount = 7; }), 0);
  EXPECT_EQ(refuse([](BITMAPINFOHEADER& h) { h.biCompression = 1; }), 0);
  EXPECT_EQ(refuse([](BITMAPINFOHEADER& h) { h.biWidth = -2; }), 0);
  EXPECT_EQ(refuse([](BITMAPINFOHEADER& h) { h.biHeight = 0x7FFFFFFF; }), 0);
  // A header claiming to be huge would put the colour table anywhere in memory.
  EXPECT_EQ(refuse([](BITMAPINFOHEADER& h) {
              h.biSize = 0x7FFFFFF0;
              h.biBitCount = 8;
            }),
            0);
  EXPECT_EQ(refuse([](BITMAPINFOHEADER& h) { h.biSize = 125; }), 0);
  // More colours than the bit count can index, or than a true-colour image may list.
  EXPECT_EQ(refuse([](BITMAPINFOHEADER& h) {
              h.biBitCount = 1;
              h.biClrUsed = 3;
            }),
            0);
  EXPECT_EQ(refuse([](BITMAPINFOHEADER& h) { h.biClrUsed = 0xFFFFFFFF; }), 0);
  EXPECT_EQ(refuse([](BITMAPINFOHEADER&) {}), 2);
}

TEST_P(GdiBlit, DumpsWriteThePixelsAsPpm) {
  put(screen_, 1, 0, RGB(255, 0, 0));
  const std::string path = ::testing::TempDir() + "gdi_dump.ppm";
  ASSERT_TRUE(plat_screen_dump_ppm(path.c_str()));
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char header[32] = {};
  ASSERT_EQ(std::fread(header, 1, 15, f), 15u);
  EXPECT_EQ(std::string(header, 15), "P6\n1024 768\n255");
  uint8_t px[7] = {};
  ASSERT_EQ(std::fread(px, 1, 7, f), 7u);  // the newline, then two pixels
  EXPECT_EQ(px[4], 255);
  EXPECT_EQ(px[5], 0);
  std::fclose(f);
  std::remove(path.c_str());
  HDC mem = CreateCompatibleDC(screen_);
  EXPECT_TRUE(plat_dc_dump_ppm(mem, path.c_str()));
  std::remove(path.c_str());
  EXPECT_FALSE(plat_dc_dump_ppm(mem, "/nonexistent-dir/x.ppm"));
  DeleteDC(mem);
}

INSTANTIATE_TEST_SUITE_P(Depths, GdiBlit, ::testing::Values(8, 24));

// At 24 bits a pattern of 0xF0, a source of 0xCC and a destination of 0xAA in every
// component give the operation code itself: every ternary code is checked.
TEST(GdiRop3, EveryCodeFollowsItsTruthTable) {
  plat_screen_configure(kGdiCoreBlitScreenW, kGdiCoreBlitScreenH, 24);
  HDC dc = GetDC(nullptr);
  HBRUSH brush = CreateSolidBrush(RGB(0xF0, 0xF0, 0xF0));
  SelectObject(dc, brush);
  PlatDc* d = plat_dc(dc);
  const PlatInk source = plat_dc_colour_ink(d, RGB(0xCC, 0xCC, 0xCC));
  const PlatInk dest = plat_dc_colour_ink(d, RGB(0xAA, 0xAA, 0xAA));
  for (uint32_t code = 0; code < 256; ++code) {
    plat_dc_pixel(d, 0, 0, source);
    plat_dc_pixel(d, 1, 0, dest);
    BitBlt(dc, 1, 0, 1, 1, dc, 0, 0, code << 16);
    COLORREF c = 0;
    plat_dc_get_pixel(d, 1, 0, &c);
    EXPECT_EQ(c, RGB(code, code, code)) << code;
  }
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(brush);
  ReleaseDC(nullptr, dc);
  plat_screen_configure(kGdiCoreBlitScreenW, kGdiCoreBlitScreenH, 8);
}

// A monochrome source at one size, drawn without converting it first: its 0 pixel takes
// the text colour (0xCC in every component) and its 1 pixel the background colour (0x33),
// over a destination of 0xAA with a solid brush of 0xF0, through every ternary code; and
// a transfer clipped by the DC and by the source's edges leaves the pixels outside alone.
TEST(GdiRop3, MonochromeSourcesFollowTheTruthTable) {
  plat_screen_configure(kGdiCoreBlitScreenW, kGdiCoreBlitScreenH, 24);
  HDC dc = GetDC(nullptr);
  PlatDc* d = plat_dc(dc);
  HBRUSH brush = CreateSolidBrush(RGB(0xF0, 0xF0, 0xF0));
  HGDIOBJ old_brush = SelectObject(dc, brush);
  const uint8_t rows[2] = {0x40, 0x00};  // 0 1
  HBITMAP mono = CreateBitmap(2, 1, 1, 1, rows);
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, mono);
  SetTextColor(dc, RGB(0xCC, 0xCC, 0xCC));
  SetBkColor(dc, RGB(0x33, 0x33, 0x33));
  const PlatInk dest = plat_dc_colour_ink(d, RGB(0xAA, 0xAA, 0xAA));
  auto truth = [](uint32_t code, uint32_t p, uint32_t s, uint32_t dst) {
    uint32_t r = 0;
    for (int bit = 0; bit < 8; ++bit) {
      const uint32_t i = 4 * ((p >> bit) & 1) + 2 * ((s >> bit) & 1) + ((dst >> bit) & 1);
      r |= ((code >> i) & 1) << bit;
    }
    return r;
  };
  for (uint32_t code = 0; code < 256; ++code) {
    plat_dc_pixel(d, 0, 0, dest);
    plat_dc_pixel(d, 1, 0, dest);
    BitBlt(dc, 0, 0, 2, 1, mem, 0, 0, code << 16);
    COLORREF c = 0;
    plat_dc_get_pixel(d, 0, 0, &c);
    EXPECT_EQ(c, RGB(code, code, code)) << code;
    const uint32_t v = truth(code, 0xF0, 0x33, 0xAA);
    plat_dc_get_pixel(d, 1, 0, &c);
    EXPECT_EQ(c, RGB(v, v, v)) << code;
  }
  // Of x 10-13: 10 and 13 have no source pixel, 11 lies outside the clip.
  for (int x = 8; x < 16; ++x) plat_dc_pixel(d, x, 5, dest);
  IntersectClipRect(dc, 12, 0, 20, 10);
  BitBlt(dc, 10, 5, 4, 1, mem, -1, 0, SRCCOPY);
  SelectClipRgn(dc, nullptr);
  const std::vector<COLORREF> want = {RGB(0xAA, 0xAA, 0xAA), RGB(0xAA, 0xAA, 0xAA), RGB(0x33, 0x33, 0x33),
                                      RGB(0xAA, 0xAA, 0xAA)};
  for (int x = 8; x < 16; ++x) {
    COLORREF c = 0;
    plat_dc_get_pixel(d, x, 5, &c);
    EXPECT_EQ(c, x >= 10 && x < 14 ? want[size_t(x - 10)] : RGB(0xAA, 0xAA, 0xAA)) << x;
  }
  SelectObject(mem, old);
  DeleteObject(mono);
  DeleteDC(mem);
  SelectObject(dc, old_brush);
  DeleteObject(brush);
  ReleaseDC(nullptr, dc);
  plat_screen_configure(kGdiCoreBlitScreenW, kGdiCoreBlitScreenH, 8);
}

}  // namespace
