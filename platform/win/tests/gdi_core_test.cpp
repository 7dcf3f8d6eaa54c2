// Device contexts on the emulated screen and on memory bitmaps: what each DC may draw on
// (visible regions, paint areas, clip regions), inks, masks, objects and their
// descriptions, at 8 and 24 bits.
#include <cstring>
#include <functional>
#include <vector>

#include "platform/win/controls.h"
#include "platform/win/gdi_internal.h"
#include "platform/win/resource.h"
#include "platform/win/surface.h"
#include "platform/win/tests/harness.h"
#include "platform/win/window_internal.h"

namespace {

using wintest::WinTest;

// Every test of this program also checks, at each drawing call on a window's DC, that no
// change of the windows' layout went uncounted: the program stops at the first that did.
class GdiLayoutCheckOn : public ::testing::Environment {
  // Googletest calls this once before the first test runs, so the check is already on for the
  // whole program. One test below turns it off for its own duration.
  void SetUp() override { platwin::set_layout_check(true); }
};
// The initialiser exists for its side effect: it registers the environment during static
// initialisation, before the tests start. Googletest takes ownership of the object, so it must not
// be deleted here.
[[maybe_unused]] ::testing::Environment* const kGdiLayoutCheck =
    ::testing::AddGlobalTestEnvironment(new GdiLayoutCheckOn);

// The size of the screen buffer in the fixture depends on these, and so does the stride that `at`
// uses.
constexpr int kGdiCoreScreenW = 1024, kGdiCoreScreenH = 768;
// These are 0xRRGGBB words as copied from the screen, not COLORREFs, which keep red in the low
// byte: kRed is 0xFF0000 while RGB(255, 0, 0) is 0x0000FF. Compare them with `at`, never with what
// GetPixel-like calls return.
constexpr uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF, kRed = 0xFF0000, kGrey = 0xC0C0C0;

// The test parameter is the screen depth in bits per pixel. Expectations that differ between a
// palette screen and a true-colour one branch on GetParam().
class GdiCore : public WinTest, public ::testing::WithParamInterface<int> {
 protected:
  // The screen is set up anew for each test at the depth under test, and the read-back buffer gets
  // one word per pixel of the default size.
  void SetUp() override {
    WinTest::SetUp();
    plat_screen_configure(kGdiCoreScreenW, kGdiCoreScreenH, GetParam());
    screen_.assign(size_t(kGdiCoreScreenW) * kGdiCoreScreenH, 0);
  }
  void TearDown() override {
    WinTest::TearDown();
    plat_screen_configure(kGdiCoreScreenW, kGdiCoreScreenH, 8);  // the default for the tests that follow
  }
  // The screen as 0xRRGGBB words.
  uint32_t at(int x, int y) {
    // The whole screen is copied on each call, so a result reflects what has been drawn up to that
    // moment. The buffer and stride fit only the default screen size; tests that resize the screen
    // read it through buffers of their own. The coordinates are not checked.
    plat_screen_copy_rgb(screen_.data(), kGdiCoreScreenW);
    return screen_[size_t(y) * kGdiCoreScreenW + size_t(x)];
  }
  // With a parent this makes a child, whose x and y count from the parent's client area; without
  // one it makes a popup in screen coordinates. Both are visible from the start.
  HWND popup(int x, int y, int w, int h, HWND parent = nullptr, uint32_t extra = 0) {
    const uint32_t style = (parent ? WS_CHILD : WS_POPUP) | WS_VISIBLE | extra;
    return make(wintest::kPlainClass, style, x, y, w, h, parent);
  }
  // Fills the DC's whole clip box with a colour.
  static void fill(HDC dc, COLORREF colour) {
    // A failed assertion here returns from `fill` only; the calling test goes on.
    PlatDc* d = plat_dc(dc);
    ASSERT_NE(d, nullptr);
    const PlatInk ink = plat_dc_colour_ink(d, colour);
    // The ranges start below zero and end past 1024 x 768 so that they cover the DC wherever its
    // origin lies. What is really painted is decided by the DC's clipping alone, which is what the
    // callers measure.
    for (int y = -100; y < 900; ++y) plat_dc_span(d, y, -100, 1200, ink);
  }
  std::vector<uint32_t> screen_;
};

TEST_P(GdiCore, ScreenDcDrawsEverywhereAndCountsChanges) {
  HDC dc = GetDC(nullptr);
  ASSERT_NE(dc, nullptr);
  // The generation is compared only for being different, so the test does not depend on how much a
  // single drawing call adds to it.
  const uint64_t before = plat_screen_generation();
  PlatDc* d = plat_dc(dc);
  // The arguments are row, first column and end column, and the end is exclusive: 10 to 20 paints
  // columns 10 to 19, which the four probes below check at both edges.
  plat_dc_span(d, 5, 10, 20, plat_dc_colour_ink(d, RGB(255, 0, 0)));
  EXPECT_NE(plat_screen_generation(), before);
  EXPECT_EQ(at(9, 5), kBlack);
  EXPECT_EQ(at(10, 5), kRed);
  EXPECT_EQ(at(19, 5), kRed);
  EXPECT_EQ(at(20, 5), kBlack);
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), GetParam());
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), kGdiCoreScreenW);
  EXPECT_EQ((GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) != 0, GetParam() == 8);
  EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
  // Releasing an ordinary DC ends the handle, so looking it up again yields null.
  EXPECT_EQ(plat_dc(dc), nullptr);
}

TEST_P(GdiCore, WindowsInFrontAndClippedChildrenAreLeftAlone) {
  HWND back = popup(0, 0, 100, 100, nullptr, WS_CLIPCHILDREN);
  HWND front = popup(50, 50, 100, 100);
  HWND kid = popup(10, 10, 20, 20, back);
  ASSERT_TRUE(back && front && kid);
  // The order is set explicitly, so the overlap from 50 to 99 in both directions surely belongs to
  // `front`.
  SetWindowPos(front, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  HDC dc = GetDC(back);
  fill(dc, RGB(255, 0, 0));
  EXPECT_EQ(at(0, 0), kRed);
  EXPECT_EQ(at(49, 99), kRed);
  EXPECT_EQ(at(60, 60), kBlack);    // under the window in front
  EXPECT_EQ(at(15, 15), kBlack);    // the child
  EXPECT_EQ(at(100, 10), kBlack);   // outside the window
  RECT box;
  // The 100 x 100 area loses its lower right quarter to `front` and a 20 x 20 hole to the child,
  // so it is no single rectangle. Its bounding box still reaches 100, because the upper right
  // quarter stays visible.
  EXPECT_EQ(GetClipBox(dc, &box), COMPLEXREGION);
  EXPECT_EQ(box.right, 100);
  ReleaseDC(back, dc);

  // The layout changes under a DC kept across the change.
  HDC kept = GetDC(front);
  // No repaint is asked for, so anything white at the new place can only come from the fill below.
  // The kept DC has to take up both the new origin and the new visible area without another GetDC.
  MoveWindow(front, 200, 200, 10, 10, 0);
  fill(kept, RGB(255, 255, 255));
  EXPECT_EQ(at(60, 60), kBlack);
  EXPECT_EQ(at(205, 205), kWhite);
  ReleaseDC(front, kept);
}

TEST_P(GdiCore, ChildIsClippedToItsParentAndSiblingsWithClipSiblings) {
  HWND parent = popup(100, 100, 50, 50);
  HWND first = popup(0, 0, 40, 40, parent, WS_CLIPSIBLINGS);
  // On the screen `first` spans 100 to 139 and `second` starts at 130, so they share 130 to 139.
  // `second` would reach 169, but the parent ends at 149. The three probes fall in the shared
  // part, in `second` alone and just past the parent.
  HWND second = popup(30, 30, 40, 40, parent, WS_CLIPSIBLINGS);
  ASSERT_TRUE(parent && first && second);
  // New children go below: `first` is in front of `second`.
  HDC dc = GetDC(second);
  fill(dc, RGB(255, 0, 0));
  ReleaseDC(second, dc);
  EXPECT_EQ(at(135, 135), kBlack);  // `first` covers it
  EXPECT_EQ(at(145, 145), kRed);
  EXPECT_EQ(at(150, 150), kBlack);  // outside the parent
}

TEST_P(GdiCore, WindowDcCoversTheFrame) {
  HWND w = make(wintest::kPlainClass, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 150);
  RECT client;
  GetClientRect(w, &client);
  POINT origin{0, 0};
  // This gives the screen position of the client area's corner, so the probes at the end need no
  // knowledge of the frame's thickness.
  ClientToScreen(w, &origin);
  HDC dc = GetWindowDC(w);
  fill(dc, RGB(255, 0, 0));
  ReleaseDC(w, dc);
  EXPECT_EQ(at(10, 10), kRed);
  // The window starts at 10 and is 200 x 150, so its last pixel is (209, 159); the DC from
  // GetWindowDC covers it up to that corner.
  EXPECT_EQ(at(209, 159), kRed);
  EXPECT_EQ(at(210, 160), kBlack);
  HDC cdc = GetDC(w);
  fill(cdc, RGB(255, 255, 255));
  ReleaseDC(w, cdc);
  EXPECT_EQ(at(origin.x, origin.y), kWhite);
  // The pixel diagonally outside the client corner keeps the red of the first fill: a client DC
  // does not reach into the frame.
  EXPECT_EQ(at(origin.x - 1, origin.y - 1), kRed);
}

TEST_P(GdiCore, PaintDcIsClippedToTheUpdateRegionAndErasesWithTheClassBrush) {
  HWND w = popup(0, 0, 100, 100);
  // The paint still pending from the window's creation is dealt with first. Otherwise the update
  // region below would be the whole window rather than the 10 x 10 rectangle.
  UpdateWindow(w);
  HDC screen_dc = GetDC(nullptr);
  // The screen DC paints over the window too, so the probes afterwards see only what BeginPaint
  // and the last fill put there.
  fill(screen_dc, RGB(0, 0, 0));
  ReleaseDC(nullptr, screen_dc);
  RECT r{10, 10, 20, 20};
  InvalidateRect(w, &r, 1);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(w, &ps);
  ASSERT_NE(plat_dc(dc), nullptr);
  // BeginPaint has already erased the background at this point, so nothing is left for the caller
  // to erase.
  EXPECT_EQ(ps.fErase, 0);
  // The test class brush is COLOR_SCROLLBAR + 1.
  EXPECT_EQ(at(10, 10), kGrey);
  EXPECT_EQ(at(20, 20), kBlack);
  // The fill asks for far more than the update region; only pixels 10 to 19 in each direction may
  // turn red, as the probes on both sides of the edge check.
  fill(dc, RGB(255, 0, 0));
  EndPaint(w, &ps);
  EXPECT_EQ(plat_dc(dc), nullptr);
  EXPECT_EQ(at(19, 19), kRed);
  EXPECT_EQ(at(9, 9), kBlack);
  EXPECT_EQ(at(20, 10), kBlack);
}

TEST_P(GdiCore, OwnDcKeepsItsStateAndGoesWithTheWindow) {
  WNDCLASS wc;
  wc.style = CS_OWNDC;
  wc.lpfnWndProc = wintest::TestProc;
  wc.lpszClassName = "GdiOwnDc";
  RegisterClass(&wc);
  HWND w = make("GdiOwnDc", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
  HDC dc = GetDC(w);
  SetTextColor(dc, RGB(1, 2, 3));
  // For a class with CS_OWNDC the release reports success but leaves the DC alive: the next GetDC
  // returns the same handle with its text colour intact.
  EXPECT_EQ(ReleaseDC(w, dc), 1);
  EXPECT_EQ(GetDC(w), dc);
  EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3));
  PAINTSTRUCT ps;
  InvalidateRect(w, nullptr, 0);
  // Painting hands out the window's own DC as well, and EndPaint must not end it. It goes only
  // when the window is destroyed.
  EXPECT_EQ(BeginPaint(w, &ps), dc);
  EndPaint(w, &ps);
  EXPECT_NE(plat_dc(dc), nullptr);
  DestroyWindow(w);
  EXPECT_EQ(plat_dc(dc), nullptr);
}

TEST_P(GdiCore, DcsKeptPastTheirWindowDrawNothingWhenTheHandleComesBack) {
  // Client DCs and whole-window DCs are both run through the same steps.
  for (HDC (*get)(HWND) : {&GetDC, &GetWindowDC}) {
    HWND gone = popup(0, 0, 50, 50);
    HDC dc = get(gone);
    ASSERT_NE(plat_dc(dc), nullptr);
    DestroyWindow(gone);
    wintest::pump();
    {
      platwin::Lock lock(plat_clock_lock());
      // Winding the handle counter back makes the next window receive the number of the destroyed
      // one. The braces release the lock before that window is made.
      platwin::sys().next_handle = platwin::handle_of(gone);
    }
    HWND next = popup(0, 0, 50, 50);
    ASSERT_EQ(next, gone);  // the same handle number, another window
    // The DC belongs to the window it was taken from, not to the number, so it must not come to
    // life for the new owner of that handle.
    EXPECT_EQ(plat_dc(dc), nullptr);
    EXPECT_EQ(SetTextColor(dc, RGB(1, 2, 3)), CLR_INVALID);
    const uint32_t before = at(10, 10);
    // The pixel must not be white already, or the check that WHITENESS changed nothing would prove
    // nothing.
    EXPECT_NE(before, kWhite);
    EXPECT_EQ(PatBlt(dc, 0, 0, 50, 50, WHITENESS), 0);
    EXPECT_EQ(at(10, 10), before);
    EXPECT_EQ(ReleaseDC(next, dc), 0);
    EXPECT_EQ(ReleaseDC(next, dc), 0);  // and the handle is gone
    DestroyWindow(next);
  }
}

TEST_P(GdiCore, ErasingCopiesTheClassBrushWhateverMixModeTheOwnDcKeeps) {
  WNDCLASS wc;
  wc.style = CS_OWNDC;
  wc.lpfnWndProc = wintest::TestProc;
  HBRUSH grey = CreateSolidBrush(RGB(0xC0, 0xC0, 0xC0));
  wc.hbrBackground = grey;
  wc.lpszClassName = "GdiOwnDcXor";
  RegisterClass(&wc);
  HWND w = make("GdiOwnDcXor", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
  // This first erase lays down the grey which the second one, done with the XOR mode set in the
  // DC, has to reproduce.
  UpdateWindow(w);
  HDC dc = GetDC(w);
  SetROP2(dc, R2_XORPEN);
  ReleaseDC(w, dc);
  InvalidateRect(w, nullptr, 1);
  UpdateWindow(w);  // erases twice over the same pixels: XOR would give black
  EXPECT_EQ(at(10, 10), kGrey);
  // Erasing may not change the mix mode the program set: it is still XOR afterwards.
  EXPECT_EQ(GetROP2(GetDC(w)), R2_XORPEN);
  DestroyWindow(w);
  UnregisterClass("GdiOwnDcXor", nullptr);
  DeleteObject(grey);
}

TEST_P(GdiCore, ClipRegionsNarrowTheDc) {
  HWND w = popup(0, 0, 100, 100);
  HDC dc = GetDC(w);
  EXPECT_EQ(IntersectClipRect(dc, 10, 10, 60, 60), SIMPLEREGION);
  // Each call narrows the previous clip: 10 to 60 intersected with 40 to 80 leaves 40 to 60, the
  // box checked below.
  EXPECT_EQ(IntersectClipRect(dc, 40, 40, 80, 80), SIMPLEREGION);
  RECT box;
  GetClipBox(dc, &box);
  EXPECT_EQ(box.left, 40);
  EXPECT_EQ(box.bottom, 60);
  fill(dc, RGB(255, 0, 0));
  EXPECT_EQ(at(39, 45), kBlack);
  EXPECT_EQ(at(40, 45), kRed);
  EXPECT_EQ(at(60, 45), kBlack);
  HRGN region = CreateRectRgn(0, 0, 5, 5);
  // Selecting a region replaces the clip instead of narrowing it: (4, 4) lay outside the old 40 to
  // 60 square and can now be drawn on.
  EXPECT_EQ(SelectClipRgn(dc, region), SIMPLEREGION);
  // The DC goes on clipping to the 5 x 5 region after its handle is deleted, as the next fill
  // shows, so it does not depend on the caller's object.
  DeleteObject(region);
  fill(dc, RGB(255, 255, 255));
  EXPECT_EQ(at(4, 4), kWhite);
  EXPECT_EQ(at(5, 5), kBlack);
  // A null region removes the program's clip and leaves the window's visible area, 100 wide again.
  EXPECT_EQ(SelectClipRgn(dc, nullptr), SIMPLEREGION);
  GetClipBox(dc, &box);
  EXPECT_EQ(box.right, 100);
  ReleaseDC(w, dc);
}

TEST_P(GdiCore, Rop2ActsOnPixelBits) {
  HDC dc = GetDC(nullptr);
  PlatDc* d = plat_dc(dc);
  plat_dc_span(d, 0, 0, 4, plat_dc_colour_ink(d, RGB(255, 0, 0)));
  // The mix works on stored pixel values, so the result depends on the depth. At 24 bits 0xFF0000
  // XOR 0xFFFFFF is 0x00FFFF; at 8 bits the palette slots are combined, 0xF9 XOR 0xFF being 0x06.
  plat_dc_span(d, 0, 0, 4, plat_dc_colour_ink(d, RGB(255, 255, 255), R2_XORPEN));
  COLORREF c = 0;
  ASSERT_TRUE(plat_dc_get_pixel(d, 0, 0, &c));
  if (GetParam() == 8) {
    // Slot 249 (red) XOR slot 255 (white) is slot 6, the dark cyan static colour.
    EXPECT_EQ(c, RGB(0, 128, 128));
  } else {
    EXPECT_EQ(c, RGB(0, 255, 255));
  }
  // R2_WHITE ignores the ink's own colour, here black, and gives white at both depths.
  plat_dc_span(d, 0, 0, 4, plat_dc_colour_ink(d, 0, R2_WHITE));
  ASSERT_TRUE(plat_dc_get_pixel(d, 1, 0, &c));
  EXPECT_EQ(c, RGB(255, 255, 255));
  ReleaseDC(nullptr, dc);
}

TEST_P(GdiCore, MonochromePatternTakesTheDcColoursFromTheBrushOrigin) {
  // Rows of 16 bits: a checkerboard whose top-left bit is set.
  uint16_t rows[8];
  // Both bytes of each word are equal, so the byte order within the word does not matter. The
  // bitmap is 8 wide and uses one byte of each 16-bit row.
  for (int y = 0; y < 8; ++y) rows[y] = y % 2 ? 0x5555 : 0xAAAA;
  HBITMAP bits = CreateBitmap(8, 8, 1, 1, rows);
  HBRUSH brush = CreatePatternBrush(bits);
  // The brush keeps its pattern after the bitmap is deleted; the drawing below relies on that.
  DeleteObject(bits);
  // The window starts at column 3, an offset that is no multiple of the pattern's width of 8, so a
  // pattern counted from the screen's corner would show the two colours swapped.
  HWND w = popup(3, 0, 20, 20);
  HDC dc = GetDC(w);
  SetTextColor(dc, RGB(255, 0, 0));
  SetBkColor(dc, RGB(255, 255, 255));
  SelectObject(dc, brush);
  PlatDc* d = plat_dc(dc);
  plat_dc_span(d, 0, 0, 3, plat_dc_brush_ink(d));
  EXPECT_EQ(at(3, 0), kWhite);  // set bit: background colour, at the window's origin
  EXPECT_EQ(at(4, 0), kRed);
  // With the origin at 1, window column 0 takes pattern column -1, which wraps to column 7. In
  // 0x55 that bit is set, giving the background colour; column 1 takes pattern column 0, which is
  // clear, giving the text colour.
  SetBrushOrgEx(dc, 1, 0, nullptr);
  plat_dc_span(d, 1, 0, 3, plat_dc_brush_ink(d));
  EXPECT_EQ(at(3, 1), kWhite);  // row 1 shifted by one: 0x55 from column -1
  EXPECT_EQ(at(4, 1), kRed);
  // A stock brush takes the place of the pattern brush before that is deleted, so the DC no longer
  // has it selected.
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  ReleaseDC(w, dc);
  EXPECT_TRUE(DeleteObject(brush));
}

TEST_P(GdiCore, HatchOnTransparentBackgroundLeavesTheGaps) {
  HDC dc = GetDC(nullptr);
  PlatDc* d = plat_dc(dc);
  // Rows 0 and 1 are painted red first, so a gap that is left alone can be told from one that is
  // filled with the background.
  plat_dc_span(d, 0, 0, 16, plat_dc_colour_ink(d, RGB(255, 0, 0)));
  plat_dc_span(d, 1, 0, 16, plat_dc_colour_ink(d, RGB(255, 0, 0)));
  HBRUSH hatch = CreateHatchBrush(HS_VERTICAL, RGB(255, 255, 255));
  SetBkMode(dc, TRANSPARENT);
  // The ink is made after the background mode is set, and made afresh when the mode changes below.
  // The lines fall on columns 0 and 8, as the pattern repeats after 8 pixels.
  PlatInk ink = plat_dc_brush_ink(d, hatch);
  plat_dc_span(d, 0, 0, 16, ink);
  EXPECT_EQ(at(0, 0), kWhite);
  EXPECT_EQ(at(1, 0), kRed);
  EXPECT_EQ(at(8, 0), kWhite);
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, RGB(0, 0, 0));
  // In opaque mode the gaps take the background colour, so column 1 turns from red to black.
  plat_dc_span(d, 1, 0, 16, plat_dc_brush_ink(d, hatch));
  EXPECT_EQ(at(1, 1), kBlack);
  DeleteObject(hatch);
  ReleaseDC(nullptr, dc);
}

TEST_P(GdiCore, MaskDrawsSetBitsOnly) {
  HDC dc = GetDC(nullptr);
  PlatDc* d = plat_dc(dc);
  // The top bit of each byte is the leftmost pixel. Row 0 is 11000001 1, so it sets columns 0, 1,
  // 7 and 8. The only set bit of row 1 is column 15, which lies past the width of 9 and must not
  // be drawn.
  const uint8_t bits[] = {0xC1, 0x80, 0x00, 0x01};  // 9 wide, 2 rows, pitch 2
  plat_dc_mask(d, 100, 50, 9, 2, bits, 2, RGB(255, 255, 255));
  EXPECT_EQ(at(100, 50), kWhite);
  EXPECT_EQ(at(101, 50), kWhite);
  EXPECT_EQ(at(102, 50), kBlack);
  EXPECT_EQ(at(107, 50), kWhite);
  EXPECT_EQ(at(108, 50), kWhite);
  EXPECT_EQ(at(108, 51), kBlack);  // bit 8 of row 1 is the top bit of its second byte
  EXPECT_EQ(at(107, 51), kBlack);
  ReleaseDC(nullptr, dc);
}

TEST_P(GdiCore, MemoryDcDrawsIntoTheSelectedBitmap) {
  HDC screen_dc = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen_dc);
  // The bitmap is made to match the screen DC and so has the screen's depth, which is checked
  // below against the test parameter.
  HBITMAP bitmap = CreateCompatibleBitmap(screen_dc, 30, 20);
  ReleaseDC(nullptr, screen_dc);
  BITMAP info;
  ASSERT_EQ(GetObject(bitmap, sizeof info, &info), int(sizeof info));
  EXPECT_EQ(info.bmWidth, 30);
  EXPECT_EQ(info.bmBitsPixel, GetParam());
  // The bitmap the DC started with is kept and selected again at the end, because a bitmap cannot
  // be deleted while a DC holds it.
  HGDIOBJ old = SelectObject(mem, bitmap);
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(GetObjectType(mem), OBJ_MEMDC);
  PlatDc* d = plat_dc(mem);
  // The span runs from 25 to 40 on the last row of a bitmap 30 wide, so only columns 25 to 29
  // exist to be painted.
  plat_dc_span(d, 19, 25, 40, plat_dc_colour_ink(d, RGB(255, 0, 0)));
  COLORREF c = 0;
  ASSERT_TRUE(plat_dc_get_pixel(d, 29, 19, &c));
  EXPECT_EQ(c, RGB(255, 0, 0));
  EXPECT_FALSE(plat_dc_get_pixel(d, 30, 19, &c));
  EXPECT_EQ(at(29, 19), kBlack);  // nothing reached the screen
  EXPECT_FALSE(DeleteObject(bitmap));  // still selected
  EXPECT_EQ(SelectObject(mem, old), bitmap);
  EXPECT_TRUE(DeleteDC(mem));
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_EQ(GetObjectType(bitmap), 0u);
}

TEST_P(GdiCore, ColoursMapToTheSurface) {
  HDC dc = GetDC(nullptr);
  // Entry 19 of the default palette is white; RGB colours take the nearest.
  EXPECT_EQ(GetNearestColor(dc, PALETTEINDEX(19)), RGB(255, 255, 255));
  EXPECT_EQ(GetNearestColor(dc, PALETTEINDEX(13)), RGB(255, 0, 0));
  const COLORREF odd = RGB(250, 10, 7);
  // At 8 bits the colour falls to the nearest palette entry, pure red; at 24 bits it can be shown
  // exactly and comes back unchanged.
  EXPECT_EQ(GetNearestColor(dc, odd), GetParam() == 8 ? RGB(255, 0, 0) : odd);
  ReleaseDC(nullptr, dc);
}

TEST_P(GdiCore, ScrollWindowMovesThePixelsInsideTheClip) {
  HWND w = popup(0, 0, 50, 50);
  HDC dc = GetDC(w);
  PlatDc* d = plat_dc(dc);
  plat_dc_pixel(d, 10, 10, plat_dc_colour_ink(d, RGB(255, 0, 0)));
  plat_dc_pixel(d, 40, 10, plat_dc_colour_ink(d, RGB(255, 255, 255)));
  // Both marks move by (5, 2): the red one from (10, 10) to (15, 12) and the white one from (40,
  // 10) to (45, 12).
  ScrollWindow(w, 5, 2, nullptr, nullptr);
  EXPECT_EQ(at(15, 12), kRed);
  EXPECT_EQ(at(45, 12), kWhite);
  const RECT clip{0, 0, 30, 50};
  // Only columns 0 to 29 take part now. The red mark goes from 15 to 25 inside the clip, while the
  // white one at 45 lies outside it and neither moves nor is overwritten.
  ScrollWindow(w, 10, 0, nullptr, &clip);
  EXPECT_EQ(at(25, 12), kRed);
  EXPECT_EQ(at(55, 12), kBlack);  // outside the window
  EXPECT_EQ(at(45, 12), kWhite);  // outside the clip: left alone
  ReleaseDC(w, dc);
}

TEST_P(GdiCore, ScrollWindowMovesOnlyWhatTheWindowShowsAndRepaintsTheRest) {
  HWND w = popup(0, 0, 100, 50);
  HDC dc = GetDC(w);
  fill(dc, RGB(255, 0, 0));
  PlatDc* d = plat_dc(dc);
  plat_dc_pixel(d, 25, 10, plat_dc_colour_ink(d, RGB(255, 255, 255)));
  HWND front = popup(50, 0, 50, 50);
  SetWindowPos(front, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  HDC front_dc = GetDC(front);
  fill(front_dc, RGB(192, 192, 192));
  // The update region is emptied first, so what GetUpdateRect reports afterwards comes from the
  // scroll alone.
  ValidateRect(w, nullptr);

  // Column x takes its pixels from column x + 20. Columns up to 29 have a visible source; from 30
  // on the source is column 50 or more, which `front` hides, so those columns must be repainted
  // instead of receiving grey.
  ScrollWindow(w, -20, 0, nullptr, nullptr);
  EXPECT_EQ(at(5, 10), kWhite);  // shown, so moved
  EXPECT_EQ(at(35, 10), kRed);   // its source was under `front`: left as it was
  EXPECT_EQ(at(60, 10), kGrey);  // `front` itself is untouched
  RECT update;
  ASSERT_TRUE(GetUpdateRect(w, &update, 0));
  EXPECT_EQ(update.left, 30);  // the hidden source's destination is to be painted
  ReleaseDC(front, front_dc);

  // Scrolling a window that is partly off its parent: the clipped-off part is hidden too.
  HWND parent = popup(200, 200, 60, 60);
  // The child's 60 rows start at screen row 230 and the parent ends at 260, so only its rows 0 to
  // 29 are shown.
  HWND kid = popup(0, 30, 60, 60, parent);
  HDC kid_dc = GetDC(kid);
  fill(kid_dc, RGB(255, 0, 0));
  ValidateRect(kid, nullptr);
  // Rows 0 to 9 can be copied from the visible rows 20 to 29. Rows 10 onwards would need rows 30
  // onwards, which are not on the screen.
  ScrollWindow(kid, 0, -20, nullptr, nullptr);
  EXPECT_EQ(at(210, 259), kRed);
  EXPECT_EQ(at(210, 260), kBlack);  // outside the parent
  ASSERT_TRUE(GetUpdateRect(kid, &update, 0));
  EXPECT_EQ(update.top, 10);  // rows 10-39 came from below the parent's edge
  ReleaseDC(kid, kid_dc);
  ReleaseDC(w, dc);

  // A parent that clips its children does not move their pixels: a child that moves
  // along paints itself afresh.
  HWND clipping = popup(400, 0, 100, 100, nullptr, WS_CLIPCHILDREN);
  HWND moving = popup(0, 50, 20, 20, clipping);
  ValidateRect(clipping, nullptr);
  ValidateRect(moving, nullptr);
  ScrollWindow(clipping, 0, -20, nullptr, nullptr);
  RECT moved;
  GetWindowRect(moving, &moved);
  // Scrolling without a rectangle moves the child windows along, here from row 50 to row 30.
  EXPECT_EQ(moved.top, 30);
  ASSERT_TRUE(GetUpdateRect(moving, &update, 0));
  // The whole height of the child is invalid, so none of its pixels are taken as moved.
  EXPECT_EQ(update.bottom - update.top, 20);
}

TEST_P(GdiCore, MetricsAndMaximisedWindowsFollowTheScreenSize) {
  plat_screen_configure(800, 600, GetParam());
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
  HWND w = make(wintest::kPlainClass, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 150);
  ShowWindow(w, SW_SHOWMAXIMIZED);
  RECT r;
  GetWindowRect(w, &r);
  const int frame = GetSystemMetrics(SM_CXFRAME);
  // A maximised window hangs over each screen edge by the thickness of its frame, so the frame
  // itself is out of sight.
  EXPECT_EQ(r.left, -frame);
  EXPECT_EQ(r.top, -frame);
  EXPECT_EQ(r.right, 800 + frame);
  EXPECT_EQ(r.bottom, 600 + frame);
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(screen, HORZRES), 800);
  EXPECT_EQ(GetDeviceCaps(screen, VERTRES), 600);
  ReleaseDC(nullptr, screen);

  // Sizes out of range give the default screen rather than a huge or empty one.
  const struct {
    int width, height;
  } kBad[] = {{0, 600}, {800, -1}, {100000, 600}, {800, 1 << 30}};
  for (const auto& bad : kBad) {
    // A valid size other than the default is set before each bad one. Without it, a call that
    // simply kept the old size could pass once the default was in place.
    plat_screen_configure(800, 600, GetParam());
    plat_screen_configure(bad.width, bad.height, GetParam());
    int width = 0, height = 0;
    plat_screen_size(&width, &height);
    EXPECT_EQ(width, kGdiCoreScreenW) << bad.width << " x " << bad.height;
    EXPECT_EQ(height, kGdiCoreScreenH) << bad.width << " x " << bad.height;
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), kGdiCoreScreenW);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), kGdiCoreScreenH);
  }
}

TEST_P(GdiCore, ADcHeldAcrossAScreenResizeDrawsOnlyOnTheNewScreen) {
  HDC dc = GetDC(nullptr);
  PlatDc* d = plat_dc(dc);
  ASSERT_NE(d, nullptr);
  constexpr int kW = 100, kH = 80;
  // The screen shrinks from 1024 x 768 to 100 x 80 while `d` stays the pointer taken before.
  plat_screen_configure(kW, kH, GetParam());
  // The pointer is used as it was, without a call that would bring the DC up to date.
  plat_dc_span(d, 50, 0, 1000, plat_dc_colour_ink(d, RGB(255, 0, 0)));
  // Row 500 existed on the old screen but lies far below the new one; the span has to be dropped
  // whole.
  plat_dc_span(d, 500, 0, 1000, plat_dc_colour_ink(d, RGB(255, 0, 0)));
  std::vector<uint32_t> small(size_t(kW) * kH);
  plat_screen_copy_rgb(small.data(), kW);
  // This is column 99 of row 50, index 5099. The next check reads index 5100, the first pixel of
  // row 51, which an unclipped span would have painted.
  EXPECT_EQ(small[size_t(50) * kW + kW - 1], kRed);
  EXPECT_EQ(small[size_t(51) * kW], kBlack);  // nothing ran on past the row's end
  ReleaseDC(nullptr, dc);
}

// A DC kept across each kind of change of the windows' layout draws where its window
// shows now. Each case makes its windows (the first is the one whose DC is kept), fills
// the DC, changes the layout and fills it again; the probe shows whether each fill reached
// it. The screen is cleared before each fill.
TEST_P(GdiCore, ADcKeptAcrossALayoutChangeDrawsWhereItsWindowShowsNow) {
  // The drawing alone must show every change here; the check is back on afterwards.
  platwin::set_layout_check(false);
  // The destructor turns the check on again however the test ends, also when a failed assertion
  // returns early.
  struct CheckAgain {
    ~CheckAgain() { platwin::set_layout_check(true); }
  } check_again;
  // The top byte is set, so this value differs from kRed and a probe off the screen counts as not
  // drawn.
  constexpr uint32_t kOffScreen = 0xFF000000;
  // The size is asked for on each call, because one case changes the screen size between its two
  // fills; `at` could not follow that.
  auto shown = [](POINT p) {
    int width = 0, height = 0;
    plat_screen_size(&width, &height);
    if (p.x >= width || p.y >= height) return kOffScreen;
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    plat_screen_copy_rgb(pixels.data(), width);
    return pixels[size_t(p.y) * size_t(width) + size_t(p.x)];
  };
  auto clear_screen = [] {
    HDC screen = GetDC(nullptr);
    fill(screen, RGB(0, 0, 0));
    ReleaseDC(nullptr, screen);
  };
  // The client area of windows of the plain class lies `inset` pixels inside the window.
  int inset = 0;
  // The handler reads `inset` by reference, so a case changes the client area by setting the
  // variable and forcing a frame calculation. Returning false leaves the message to the normal
  // handling.
  wintest::handler() = [&inset](HWND, UINT message, WPARAM wparam, LPARAM lparam, LRESULT*) {
    if (message != WM_NCCALCSIZE || inset == 0) return false;
    // A non-zero wparam means lparam points to NCCALCSIZE_PARAMS, whose first rectangle is the one
    // to adjust; otherwise it points to a plain RECT.
    RECT* r = wparam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam)->rgrc[0]
                     : reinterpret_cast<RECT*>(lparam);
    *r = RECT{r->left + inset, r->top + inset, r->right - inset, r->bottom - inset};
    return true;
  };
  // The style is written with no SetWindowPos after it, so the style change by itself has to reach
  // the kept DC.
  auto add_style = [](HWND hwnd, uint32_t bits) {
    SetWindowLongPtr(hwnd, GWL_STYLE, GetWindowLongPtr(hwnd, GWL_STYLE) | bits);
  };
  // None of position, size, order or activation change with these flags; together with
  // SWP_FRAMECHANGED only the client area is worked out again.
  constexpr UINT kKeepPlace = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
  using Windows = std::vector<HWND>;
  // Probes are in screen coordinates. Each case expects a different result before and after its
  // change, so a DC that kept its old area fails whichever way the area changed.
  const struct {
    const char* name;
    bool whole_window;  // the kept DC is the window's, else its client area's
    std::function<Windows()> make;
    std::function<void(const Windows&)> change;
    POINT probe;
    bool drawn_before, drawn_after;
  } kCases[] = {
      {"a window is made in front", false, [&] { return Windows{popup(0, 0, 100, 100)}; },
       [&](const Windows&) { popup(50, 50, 100, 100); }, {60, 60}, true, false},
      {"the window in front is destroyed", false,
       [&] { return Windows{popup(0, 0, 100, 100), popup(50, 50, 100, 100)}; },
       [](const Windows& w) { DestroyWindow(w[1]); }, {60, 60}, false, true},
      {"the window in front is hidden", false,
       [&] { return Windows{popup(0, 0, 100, 100), popup(50, 50, 100, 100)}; },
       [](const Windows& w) { ShowWindow(w[1], SW_HIDE); }, {60, 60}, false, true},
      {"the window is raised", false,
       [&] { return Windows{popup(0, 0, 100, 100), popup(50, 50, 100, 100)}; },
       [](const Windows& w) { SetWindowPos(w[0], HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); },
       {60, 60}, false, true},
      {"the window moves", false, [&] { return Windows{popup(0, 0, 100, 100)}; },
       [](const Windows& w) { MoveWindow(w[0], 200, 200, 100, 100, 0); }, {250, 250}, false,
       true},
      {"the window in front moves away", false,
       [&] { return Windows{popup(0, 0, 100, 100), popup(50, 50, 100, 100)}; },
       [](const Windows& w) { MoveWindow(w[1], 300, 300, 100, 100, 0); }, {60, 60}, false,
       true},
      {"the parent moves", false,
       [&] {
         HWND parent = popup(0, 0, 100, 100);
         // The child comes first because its DC is the one kept, though it is the parent that
         // moves. The child goes from 10 to 210 on the screen, which brings the probe at 215
         // inside it.
         return Windows{popup(10, 10, 20, 20, parent), parent};
       },
       [](const Windows& w) { MoveWindow(w[1], 200, 200, 100, 100, 0); }, {215, 215}, false,
       true},
      {"the client area shrinks", false, [&] { return Windows{popup(0, 0, 100, 100)}; },
       [&](const Windows& w) {
         // The client area becomes 10 to 90 in both directions, so the probe at (5, 5) drops out
         // of it.
         inset = 10;
         SetWindowPos(w[0], nullptr, 0, 0, 0, 0, kKeepPlace | SWP_FRAMECHANGED);
       },
       {5, 5}, true, false},
      {"the window is minimised", false,
       [&] {
         // The probe at (1, 1) lies on the frame, out of reach of the client DC until the window
         // counts as minimised, when that DC covers the window to its edges.
         return Windows{make(wintest::kPlainClass, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                             150)};
       },
       [&](const Windows& w) { add_style(w[0], WS_MINIMIZE); }, {1, 1}, false, true},
      {"the parent clips its children", false,
       [&] {
         HWND parent = popup(0, 0, 100, 100);
         popup(10, 10, 20, 20, parent);
         return Windows{parent};
       },
       [&](const Windows& w) { add_style(w[0], WS_CLIPCHILDREN); }, {15, 15}, true, false},
      {"the child clips its siblings", false,
       [&] {
         HWND parent = popup(100, 100, 50, 50);
         // This sibling lies in front of the next one and covers the probe at 135. The window
         // behind draws over it until it gets WS_CLIPSIBLINGS.
         popup(0, 0, 40, 40, parent);
         return Windows{popup(30, 30, 40, 40, parent), parent};
       },
       [&](const Windows& w) { add_style(w[0], WS_CLIPSIBLINGS); }, {135, 135}, true, false},
      {"the child's class takes its parent's clipping", false,
       [&] {
         WNDCLASS wc;
         wc.lpfnWndProc = wintest::TestProc;
         wc.lpszClassName = "GdiLayoutKid";
         RegisterClass(&wc);  // once; the second depth finds it registered
         HWND parent = popup(0, 0, 100, 100);
         HWND kid = make("GdiLayoutKid", WS_CHILD | WS_VISIBLE, 10, 10, 20, 20, parent);
         // The class outlives the test, so at the second depth it still carries the CS_PARENTDC
         // set by the first run. Clearing the style restores the starting point.
         SetClassLongPtr(kid, GCL_STYLE, 0);
         return Windows{kid, parent};
       },
       [](const Windows& w) { SetClassLongPtr(w[0], GCL_STYLE, CS_PARENTDC); }, {50, 50}, false,
       true},
      {"redrawing is turned off", true, [&] { return Windows{popup(0, 0, 100, 100)}; },
       [](const Windows& w) { SendMessage(w[0], WM_SETREDRAW, 0, 0); }, {10, 10}, true,
       false},
      {"the screen grows", true,
       [&] {
         // The screen starts at 512 x 384 with a window as large as the full screen, so the probe
         // near the far corner has no pixel until the screen grows.
         plat_screen_configure(kGdiCoreScreenW / 2, kGdiCoreScreenH / 2, GetParam());
         return Windows{popup(0, 0, kGdiCoreScreenW, kGdiCoreScreenH)};
       },
       [&](const Windows&) { plat_screen_configure(kGdiCoreScreenW, kGdiCoreScreenH, GetParam()); },
       {kGdiCoreScreenW - 10, kGdiCoreScreenH - 10}, false, true},
  };
  for (const auto& c : kCases) {
    // The case that shrinks the client area leaves its inset behind; it must be zero before the
    // next windows are made.
    inset = 0;
    const Windows w = c.make();
    ASSERT_FALSE(w.empty()) << c.name;
    HDC dc = c.whole_window ? GetWindowDC(w[0]) : GetDC(w[0]);
    // Making the windows may have painted something, and after the change the red of the first
    // fill is still there. Clearing before each fill means that red at the probe comes from that
    // fill.
    clear_screen();
    fill(dc, RGB(255, 0, 0));
    EXPECT_EQ(shown(c.probe) == kRed, c.drawn_before) << c.name;
    c.change(w);
    // The kept handle is used again as it is, with no new GetDC, since following the change is the
    // DC's own task.
    clear_screen();
    fill(dc, RGB(255, 0, 0));
    EXPECT_EQ(shown(c.probe) == kRed, c.drawn_after) << c.name;
    ReleaseDC(w[0], dc);
    // Some of the windows may be gone already, through the case's own change or together with a
    // parent, so each handle is tested before it is destroyed.
    for (HWND made : windows_)
      if (IsWindow(made)) DestroyWindow(made);
    windows_.clear();
  }
}

TEST_P(GdiCore, MinimisedWindowPaintsOverItsIcon) {
  HWND w = make(wintest::kPlainClass, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 200, 150);
  ShowWindow(w, SW_MINIMIZE);
  RECT r;
  // The rectangle is read after minimising, so the probes follow the place and size the minimised
  // window really has.
  GetWindowRect(w, &r);
  HDC dc = GetDC(w);
  fill(dc, RGB(255, 0, 0));
  ReleaseDC(w, dc);
  // Both opposite corners turn red, so the client DC of a minimised window covers it whole;
  // `r.right` is exclusive and stays black.
  EXPECT_EQ(at(r.left, r.top), kRed);
  EXPECT_EQ(at(r.right - 1, r.bottom - 1), kRed);
  EXPECT_EQ(at(r.right, r.bottom - 1), kBlack);
}

TEST_P(GdiCore, CoordinatesAtTheEndsOfTheRangeDrawNothingAndDoNotOverflow) {
  HWND w = popup(10, 10, 20, 20);
  HDC dc = GetDC(w);
  PlatDc* d = plat_dc(dc);
  // kMin is written as -kMax - 1 because 2147483648 does not fit an int and so cannot simply be
  // negated as one.
  constexpr int kMax = 0x7FFFFFFF, kMin = -kMax - 1;
  const PlatInk ink = plat_dc_colour_ink(d, RGB(255, 0, 0));
  plat_dc_span(d, kMax, kMin, kMax, ink);
  plat_dc_span(d, 0, kMax - 5, kMax, ink);
  plat_dc_pixel(d, kMax, kMax, ink);
  COLORREF c;
  EXPECT_FALSE(plat_dc_get_pixel(d, kMin, kMin, &c));
  const uint8_t bits[1] = {0xFF};
  // The mask starts 2 below the largest int and is 8 wide, so its right edge does not fit an int.
  plat_dc_mask(d, kMax - 2, 0, 8, 1, bits, 1, RGB(255, 0, 0));
  SetWindowOrgEx(dc, kMin, kMin, nullptr);
  // The exact offset is kMax - kMin, or 4294967295. Wrapped to 32 bits it would be -1, so a
  // positive result shows that the sum was not left to wrap.
  const POINT p = plat_dc_to_device(d, kMax, kMax);
  EXPECT_GT(p.x, 0);
  // Spans take device coordinates: row 0 is still the window's top row although the window origin
  // was just moved to kMin. The window covers screen columns 10 to 29.
  plat_dc_span(d, 0, kMin, kMax, ink);  // row 0 of the window, every column
  EXPECT_EQ(at(10, 10), kRed);
  EXPECT_EQ(at(29, 10), kRed);
  EXPECT_EQ(at(30, 10), kBlack);
  ReleaseDC(w, dc);
}

TEST_P(GdiCore, IsotropicMappingKeepsUnitsSquare) {
  HDC dc = CreateCompatibleDC(nullptr);
  PlatDc* d = plat_dc(dc);
  EXPECT_EQ(SetMapMode(dc, MM_ISOTROPIC), MM_TEXT);
  SetWindowExtEx(dc, 1000, 1000, nullptr);
  SetViewportExtEx(dc, 200, -100, nullptr);  // y grows upwards; the smaller scale wins
  SetViewportOrgEx(dc, 10, 100, nullptr);
  SetWindowOrgEx(dc, 0, 0, nullptr);
  // The scales are 200/1000 and 100/1000, and the smaller, 0.1, serves both axes with y keeping
  // its minus sign. So x is 10 + 50 = 60 and y is 100 - 50 = 50; DPtoLP must undo exactly this.
  POINT p = plat_dc_to_device(d, 500, 500);
  EXPECT_EQ(p.x, 60);
  EXPECT_EQ(p.y, 50);
  POINT back[1] = {{60, 50}};
  DPtoLP(dc, back, 1);
  EXPECT_EQ(back[0].x, 500);
  EXPECT_EQ(back[0].y, 500);
  EXPECT_EQ(SetMapMode(dc, MM_TEXT), MM_ISOTROPIC);
  // In MM_TEXT the extents no longer count and a unit is one pixel, but the viewport origin of 10
  // still applies: 5 + 10 = 15.
  p = plat_dc_to_device(d, 5, 5);
  EXPECT_EQ(p.x, 15);  // the origins stay
  DeleteDC(dc);
}

// Each TEST_P above runs twice, at 8 and at 24 bits. The plain tests below run once, outside this
// fixture.
INSTANTIATE_TEST_SUITE_P(Depths, GdiCore, ::testing::Values(8, 24));

TEST(GdiObjects, FontsKeepTheirLogFont) {
  LOGFONT lf;
  lf.lfHeight = -11;
  lf.lfWeight = FW_BOLD;
  lf.lfItalic = 1;
  std::strcpy(lf.lfFaceName, "MS Sans Serif");
  HFONT font = CreateFontIndirect(&lf);
  LOGFONT back;
  // The size is five 4-byte fields, eight single bytes and a 32-byte face name: 20 + 8 + 32 = 60.
  ASSERT_EQ(GetObject(font, sizeof back, &back), 60);
  EXPECT_EQ(std::memcmp(&lf, &back, sizeof lf), 0);
  // Without a buffer the call only reports how many bytes the description needs.
  EXPECT_EQ(GetObject(font, 0, nullptr), 60);
  HFONT other = CreateFont(20, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
  ASSERT_EQ(GetObject(other, sizeof back, &back), 60);
  EXPECT_EQ(back.lfHeight, 20);
  EXPECT_STREQ(back.lfFaceName, "Arial");

  HDC dc = CreateCompatibleDC(nullptr);
  PlatDc* d = plat_dc(dc);
  EXPECT_STREQ(plat_dc_font(d).lfFaceName, "System");
  HGDIOBJ old = SelectObject(dc, font);
  // The stock system font is what a new DC holds, so it comes back as the previous object.
  EXPECT_EQ(old, GetStockObject(SYSTEM_FONT));
  EXPECT_EQ(plat_dc_font(d).lfHeight, -11);
  // Deleting a selected font leaves the DC's copy usable.
  EXPECT_TRUE(DeleteObject(font));
  EXPECT_EQ(plat_dc_font(d).lfWeight, FW_BOLD);
  DeleteDC(dc);
  DeleteObject(other);
}

TEST(GdiObjects, SaveAndRestoreBringBackStateAndObjects) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP first = CreateBitmap(4, 4, 1, 8, nullptr);
  HBITMAP second = CreateBitmap(2, 2, 1, 8, nullptr);
  HPEN pen = CreatePen(PS_SOLID, 2, RGB(9, 9, 9));
  SelectObject(dc, first);
  SetTextColor(dc, RGB(1, 1, 1));
  // SaveDC returns the new depth of the stack of saved states, which is also the number RestoreDC
  // accepts.
  EXPECT_EQ(SaveDC(dc), 1);
  SelectObject(dc, pen);
  SetTextColor(dc, RGB(2, 2, 2));
  IntersectClipRect(dc, 0, 0, 1, 1);
  EXPECT_EQ(SaveDC(dc), 2);
  EXPECT_EQ(SelectObject(dc, second), first);
  // The current bitmap is `second`, yet `first` cannot be deleted, because the restore below has
  // to be able to select it again.
  EXPECT_TRUE(DeleteObject(first) == 0);  // held by a saved state
  EXPECT_TRUE(RestoreDC(dc, -1));         // back to level 2: `first`, the clip, the pen
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), first);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen);
  RECT box;
  GetClipBox(dc, &box);
  EXPECT_EQ(box.right, 1);
  EXPECT_TRUE(DeleteObject(second));  // no longer selected
  // A positive number names a level, where -1 means the latest one. Level 1 was saved before the
  // pen and the clip were set, so the stock pen and the bitmap's full width of 4 return.
  EXPECT_TRUE(RestoreDC(dc, 1));
  EXPECT_EQ(GetTextColor(dc), RGB(1, 1, 1));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(BLACK_PEN));
  GetClipBox(dc, &box);
  EXPECT_EQ(box.right, 4);
  // Restoring a level also removes it from the stack, so level 1 cannot be restored twice.
  EXPECT_FALSE(RestoreDC(dc, 1));  // nothing saved any more
  DeleteDC(dc);
  EXPECT_TRUE(DeleteObject(first));
  DeleteObject(pen);
}

TEST(GdiObjects, ABitmapIsSelectedInOneDcAtATimeAndStaysWhileSelected) {
  HDC first = CreateCompatibleDC(nullptr);
  HDC second = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateBitmap(4, 4, 1, 8, nullptr);
  HBRUSH brush = CreateSolidBrush(RGB(255, 255, 255));
  ASSERT_NE(SelectObject(first, bitmap), nullptr);
  // The refusal leaves the second DC with the bitmap it had before.
  EXPECT_EQ(SelectObject(second, bitmap), nullptr);
  EXPECT_NE(GetCurrentObject(second, OBJ_BITMAP), bitmap);
  EXPECT_FALSE(DeleteObject(bitmap));
  // A selected brush may go; the DC draws on with what it held. (Run on its own, no
  // screen DC came first: the memory DC's colours need the system palette all the same.)
  SelectObject(first, brush);
  EXPECT_TRUE(DeleteObject(brush));
  EXPECT_TRUE(PatBlt(first, 0, 0, 4, 4, PATCOPY));
  COLORREF c = 0;
  ASSERT_TRUE(plat_dc_get_pixel(plat_dc(first), 3, 3, &c));
  EXPECT_EQ(c, RGB(255, 255, 255));
  EXPECT_TRUE(DeleteDC(first));
  // Deleting the first DC gave up its hold on the bitmap, so the second may now take it.
  EXPECT_NE(SelectObject(second, bitmap), nullptr);  // free again
  EXPECT_TRUE(DeleteDC(second));
  EXPECT_TRUE(DeleteObject(bitmap));
}

TEST(GdiObjects, RestoringASmallerBitmapNarrowsTheDcAtOnce) {
  HDC mem = CreateCompatibleDC(nullptr);
  HBITMAP small = CreateBitmap(2, 2, 1, 8, nullptr);
  HBITMAP big = CreateBitmap(100, 100, 1, 8, nullptr);
  SelectObject(mem, small);
  SaveDC(mem);
  SelectObject(mem, big);
  // The pointer is taken while the 100 x 100 bitmap is selected and used after the restore without
  // being looked up again.
  PlatDc* d = plat_dc(mem);
  // Restoring has to replace the drawing area along with the bitmap. With the old 100 x 100
  // limits, the spans below would write past the four pixels of the small bitmap.
  ASSERT_TRUE(RestoreDC(mem, -1));
  // Drawn through the pointer taken before: only the small bitmap's pixels are there.
  for (int y = 0; y < 100; ++y) plat_dc_span(d, y, 0, 100, plat_dc_colour_ink(d, RGB(255, 255, 255)));
  EXPECT_EQ(plat_dc_clip_box(d).right, 2);
  DeleteDC(mem);
  DeleteObject(small);
  DeleteObject(big);
}

TEST(GdiObjects, StockObjectsStayAndDescribeThemselves) {
  HGDIOBJ pen = GetStockObject(NULL_PEN);
  EXPECT_EQ(GetObjectType(pen), OBJ_PEN);
  // Deleting a stock object reports success but does nothing; the same handle is still handed out
  // afterwards.
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_EQ(GetStockObject(NULL_PEN), pen);
  LOGPEN lp;
  ASSERT_EQ(GetObject(pen, sizeof lp, &lp), int(sizeof lp));
  EXPECT_EQ(lp.lopnStyle, PS_NULL);
  LOGBRUSH lb;
  ASSERT_EQ(GetObject(GetStockObject(LTGRAY_BRUSH), sizeof lb, &lb), int(sizeof lb));
  EXPECT_EQ(lb.lbColor, RGB(192, 192, 192));
  EXPECT_EQ(GetStockObject(99), nullptr);
  EXPECT_EQ(GetObject(nullptr, 4, &lb), 0);

  HDC dc = CreateCompatibleDC(nullptr);
  PlatDc* d = plat_dc(dc);
  SelectObject(dc, pen);
  EXPECT_TRUE(plat_ink_is_null(plat_dc_pen_ink(d)));
  // A brush passed explicitly is used without being selected into the DC.
  EXPECT_TRUE(plat_ink_is_null(plat_dc_brush_ink(d, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)))));
  HPEN dotted = CreatePen(PS_DOT, 3, RGB(1, 2, 3));
  SelectObject(dc, dotted);
  EXPECT_EQ(plat_dc_pen_style(d), int(PS_DOT));
  EXPECT_EQ(plat_dc_pen_width(d), 3);
  // The stock pen replaces the dotted one before that is deleted.
  SelectObject(dc, pen);
  DeleteObject(dotted);
  DeleteDC(dc);
}

TEST(GdiObjects, HandlesThatAreNoDcAreRefused) {
  EXPECT_EQ(plat_dc(nullptr), nullptr);
  HGDIOBJ brush = GetStockObject(BLACK_BRUSH);
  // The brush is a valid handle of another kind, so the lookup must check what a handle refers to
  // and not merely that it exists.
  EXPECT_EQ(plat_dc(reinterpret_cast<HDC>(brush)), nullptr);
  EXPECT_EQ(SelectObject(reinterpret_cast<HDC>(brush), brush), nullptr);
  EXPECT_EQ(SetTextColor(nullptr, 0), CLR_INVALID);
  EXPECT_EQ(CreateBitmap(0, 5, 1, 1, nullptr), nullptr);
  // This would need 10,000,000,000 bytes, more than 32 bits can count, so the size has to be
  // refused rather than cut down.
  EXPECT_EQ(CreateBitmap(100000, 100000, 1, 8, nullptr), nullptr);
  EXPECT_EQ(CreateBitmap(4, 4, 1, 7, nullptr), nullptr);
  // Planes times bits would be 0x400000008, whose low 32 bits are 8. Multiplied in 32 bits, this
  // would pass for an ordinary 8-bit bitmap.
  EXPECT_EQ(CreateBitmap(4, 4, 0x80000001u, 8, nullptr), nullptr);
}

}  // namespace
