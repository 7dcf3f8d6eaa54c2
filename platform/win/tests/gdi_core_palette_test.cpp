// Screen depths, the system palette and its static colours, system colours, and logical
// palettes: realisation in the foreground and the background, recolouring what was drawn,
// and the palette messages (none on true-colour screens).
#include <vector>

#include "platform/win/gdi_internal.h"
#include "platform/win/surface.h"
#include "platform/win/tests/harness.h"

namespace {

using wintest::WinTest;

// The screen size is shared by configure calls, buffer sizes and row strides below, so a pixel at
// (x, y) sits at index y * 1024 + x in the copied frames.
constexpr int kGdiCorePaletteScreenW = 1024, kGdiCorePaletteScreenH = 768;

// One row of expectations per screen depth. The two colours are what survives the trip into the
// screen's format and back, so they equal the input only where the format can hold it exactly.
struct DepthCase {
  int depth;
  int size_palette;
  // For the depths above 8 bits this is -1, because there is no fixed set of colours to count.
  int num_colours;
  bool palette_caps;
  COLORREF white;  // how RGB(255, 255, 255) reads back
  COLORREF odd;    // how RGB(200, 100, 50) reads back
};

class GdiDepth : public WinTest, public ::testing::WithParamInterface<DepthCase> {
 protected:
  void TearDown() override {
    WinTest::TearDown();
    plat_screen_configure(kGdiCorePaletteScreenW, kGdiCorePaletteScreenH, 8);  // the default for the tests that follow
  }
};

TEST_P(GdiDepth, CapsAndColoursFollowTheDepth) {
  const DepthCase& c = GetParam();
  plat_screen_configure(kGdiCorePaletteScreenW, kGdiCorePaletteScreenH, c.depth);
  HDC dc = GetDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), c.depth);
  EXPECT_EQ(GetDeviceCaps(dc, PLANES), 1);
  EXPECT_EQ(GetDeviceCaps(dc, VERTRES), kGdiCorePaletteScreenH);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
  EXPECT_EQ(GetDeviceCaps(dc, SIZEPALETTE), c.size_palette);
  EXPECT_EQ(GetDeviceCaps(dc, NUMCOLORS), c.num_colours);
  EXPECT_EQ((GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) != 0, c.palette_caps);
  EXPECT_EQ(GetNearestColor(dc, RGB(255, 255, 255)), c.white);
  EXPECT_EQ(GetNearestColor(dc, RGB(200, 100, 50)), c.odd);
  PlatDc* d = plat_dc(dc);
  // Drawing takes a different route from GetNearestColor: the colour becomes an ink, is stored,
  // and is then read back. Both routes must round the same way, or a program that asks for the
  // nearest colour would get another one on screen.
  plat_dc_pixel(d, 7, 7, plat_dc_colour_ink(d, RGB(200, 100, 50)));
  COLORREF back = 0;
  ASSERT_TRUE(plat_dc_get_pixel(d, 7, 7, &back));
  EXPECT_EQ(back, c.odd);
  // The copy fills a whole frame of 32-bit pixels, and its second argument is the row stride in
  // pixels, so the buffer needs width times height elements.
  std::vector<uint32_t> rgb(size_t(kGdiCorePaletteScreenW) * kGdiCorePaletteScreenH);
  plat_screen_copy_rgb(rgb.data(), kGdiCorePaletteScreenW);
  // Copied pixels are 0x00RRGGBB while a COLORREF keeps red in the low byte, so the components are
  // swapped here. At 24 bits RGB(200, 100, 50) must come out as 0xC86432.
  EXPECT_EQ(rgb[7 * kGdiCorePaletteScreenW + 7], (uint32_t(GetRValue(c.odd)) << 16) |
                                       (uint32_t(GetGValue(c.odd)) << 8) | GetBValue(c.odd));
  // A null buffer asks only for the number of entries, which is 0 on the true-colour depths.
  EXPECT_EQ(GetSystemPaletteEntries(dc, 0, 0, nullptr), UINT(c.size_palette));
  ReleaseDC(nullptr, dc);
}

// The 15-bit and 16-bit rows follow from dropping low bits: five kept bits turn 255 into 248, 100
// into 96 and 50 into 48, while the sixth green bit at 16 bits keeps 100 and turns 255 into 252.
// For the indexed rows, (200, 100, 50) lies at squared distance 8468 from (128, 128, 0), against
// 12052 from mid grey.
INSTANTIATE_TEST_SUITE_P(
    All, GdiDepth,
    ::testing::Values(
        // 4 bits: the nearest of the 16 fixed colours (dark yellow is nearest).
        DepthCase{4, 16, 16, true, RGB(255, 255, 255), RGB(128, 128, 0)},
        // 8 bits: the nearest of the 20 static colours.
        DepthCase{8, 256, 20, true, RGB(255, 255, 255), RGB(128, 128, 0)},
        DepthCase{15, 0, -1, false, RGB(248, 248, 248), RGB(200, 96, 48)},
        DepthCase{16, 0, -1, false, RGB(248, 252, 248), RGB(200, 100, 48)},
        DepthCase{24, 0, -1, false, RGB(255, 255, 255), RGB(200, 100, 50)}));

TEST(GdiColours, StaticColoursSitAtBothEndsOfThePalette) {
  plat_screen_configure(kGdiCorePaletteScreenW, kGdiCorePaletteScreenH, 8);
  HDC dc = GetDC(nullptr);
  PALETTEENTRY e[256];
  // The 20 static colours fill slots 0-9 and 246-255, so the checks sample both blocks and their
  // inner edges, 9 and 246.
  ASSERT_EQ(GetSystemPaletteEntries(dc, 0, 256, e), 256u);
  auto rgb = [](const PALETTEENTRY& p) { return RGB(p.peRed, p.peGreen, p.peBlue); };
  EXPECT_EQ(rgb(e[0]), RGB(0, 0, 0));
  EXPECT_EQ(rgb(e[7]), RGB(192, 192, 192));
  EXPECT_EQ(rgb(e[9]), RGB(166, 202, 240));
  EXPECT_EQ(rgb(e[246]), RGB(255, 251, 240));
  EXPECT_EQ(rgb(e[249]), RGB(255, 0, 0));
  EXPECT_EQ(rgb(e[255]), RGB(255, 255, 255));
  // A request running past the end is cut short, not refused: from slot 250 only 250-255 exist,
  // hence 6 of the 10.
  EXPECT_EQ(GetSystemPaletteEntries(dc, 250, 10, e), 6u);
  ReleaseDC(nullptr, dc);
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(192, 192, 192));
  EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), RGB(128, 128, 128));
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
  EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), RGB(0, 0, 128));
  EXPECT_EQ(GetSysColor(COLOR_INACTIVECAPTIONTEXT), RGB(192, 192, 192));
  // Indices just outside the table, one below and one past the last, give 0 and not a stray read.
  EXPECT_EQ(GetSysColor(-1), 0u);
  EXPECT_EQ(GetSysColor(kSysColorCount), 0u);
}

// A palette laid out as the window layer lays out its colour table: standard colours in
// 0-15, a 6 x 6 x 6 cube in 20-235, white in 255, black elsewhere.
std::vector<PALETTEENTRY> layer_palette() {
  // Value initialisation makes the entries that are not set below black with zero flags. Those
  // black entries matter to the slot checks, since black is a static colour and needs no slot of
  // its own.
  std::vector<PALETTEENTRY> e(256);
  auto set = [&](int i, int r, int g, int b) {
    e[size_t(i)] = PALETTEENTRY{BYTE(r), BYTE(g), BYTE(b), 0};
  };
  set(1, 0xEE, 0xEE, 0xDD);
  set(2, 0x88, 0x88, 0x88);
  set(4, 0xFF, 0xFF, 0);
  set(5, 0xBB, 0xBB, 0xBB);
  set(6, 0x55, 0x55, 0x55);
  set(7, 0xFF, 0xFF, 0xFF);
  set(8, 0xFF, 0, 0);
  set(9, 0, 0xFF, 0);
  set(10, 0, 0, 0xFF);
  set(11, 0xFF, 0xFF, 0xBB);
  set(12, 0xDD, 0, 0);
  set(13, 0, 0xBB, 0);
  set(14, 0, 0, 0xCC);
  // The offset is 36 * r + 6 * g + b with levels 0-5 in steps of 51. Entry 100 has offset 80, so r
  // = 2, g = 1, b = 2, which gives RGB(102, 51, 102), the colour the tests look for.
  for (int i = 0; i < 216; ++i) set(20 + i, (i / 36) * 51, ((i / 6) % 6) * 51, (i % 6) * 51);
  set(255, 0xFF, 0xFF, 0xFF);
  return e;
}

// Builds the variable-length LOGPALETTE in a byte buffer that lives only for this call. LOGPALETTE
// already contains one entry, so the size leaves one to spare. The caller owns the returned
// palette and must delete it.
HPALETTE make_palette(const std::vector<PALETTEENTRY>& entries) {
  std::vector<uint8_t> buffer(sizeof(LOGPALETTE) + entries.size() * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(buffer.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = WORD(entries.size());
  std::copy(entries.begin(), entries.end(), lp->palPalEntry);
  return CreatePalette(lp);
}

class GdiPalettes : public WinTest {
 protected:
  void TearDown() override {
    WinTest::TearDown();
    plat_screen_configure(kGdiCorePaletteScreenW, kGdiCorePaletteScreenH, 8);
  }
  // Call this before at(): it also sizes the buffer that at() copies the screen into.
  void configure(int depth) {
    plat_screen_configure(kGdiCorePaletteScreenW, kGdiCorePaletteScreenH, depth);
    rgb_.assign(size_t(kGdiCorePaletteScreenW) * kGdiCorePaletteScreenH, 0);
  }
  // Returns the colour now visible, as 0x00RRGGBB. It copies the frame afresh on every call, so a
  // change in the system palette shows up even when no pixel has been drawn since.
  uint32_t at(int x, int y) {
    plat_screen_copy_rgb(rgb_.data(), kGdiCorePaletteScreenW);
    return rgb_[size_t(y) * kGdiCorePaletteScreenW + size_t(x)];
  }
  // Makes a visible popup and activates it, so the window shown last is the one whose palette
  // realises in the foreground.
  HWND shown(int x) {
    HWND w = make(wintest::kPlainClass, WS_POPUP | WS_VISIBLE, x, 0, 100, 100);
    SetActiveWindow(w);
    return w;
  }
  // Palette messages each window received, as (window, message, wParam).
  struct Heard {
    HWND hwnd;
    UINT message;
    WPARAM wparam;
  };
  // Records the two palette messages and returns false, so that listening does not claim them.
  // Tests call it after their setup to keep activation traffic out of the record.
  void listen() {
    wintest::handler() = [this](HWND h, UINT m, WPARAM wp, LPARAM, LRESULT*) {
      if (m == WM_PALETTECHANGED || m == WM_QUERYNEWPALETTE) heard_.push_back({h, m, wp});
      return false;
    };
  }
  std::vector<uint32_t> rgb_;
  std::vector<Heard> heard_;
};

TEST_F(GdiPalettes, ForegroundRealisationKeepsNumbersAndTellsTheOthers) {
  configure(8);
  HWND other = shown(200);
  HWND w = shown(0);
  listen();
  HPALETTE pal = make_palette(layer_palette());
  HDC dc = GetDC(w);
  // The last argument, 0, does not force the palette into the background, and w is the active
  // window, so the realisation below is a foreground one.
  ASSERT_EQ(SelectPalette(dc, pal, 0), GetStockObject(DEFAULT_PALETTE));
  const UINT changed = RealizePalette(dc);
  EXPECT_GT(changed, 200u);
  // Entries on free slots keep their numbers; colours of the statics share their slots;
  // the others take the lowest free slots (10 and 15 are free: their entries are
  // static colours).
  EXPECT_EQ(GetNearestColor(dc, PALETTEINDEX(100)), RGB(102, 51, 102));
  PlatDc* d = plat_dc(dc);
  plat_dc_pixel(d, 1, 1, plat_dc_colour_ink(d, PALETTEINDEX(100)));
  plat_dc_pixel(d, 2, 1, plat_dc_colour_ink(d, PALETTEINDEX(1)));
  plat_dc_pixel(d, 3, 1, plat_dc_colour_ink(d, PALETTEINDEX(8)));
  PALETTEENTRY sys[256];
  GetSystemPaletteEntries(dc, 0, 256, sys);
  EXPECT_EQ(RGB(sys[100].peRed, sys[100].peGreen, sys[100].peBlue), RGB(102, 51, 102));
  // Entry 1 cannot stay at its own number because slot 1 is static, and its colour matches no
  // static one. The lowest free slot is 10, left open because entry 10 is the static blue. Entry 2
  // goes the same way to 15, since 11-14 are held by the entries with those numbers.
  EXPECT_EQ(RGB(sys[10].peRed, sys[10].peGreen, sys[10].peBlue), RGB(0xEE, 0xEE, 0xDD));
  EXPECT_EQ(RGB(sys[15].peRed, sys[15].peGreen, sys[15].peBlue), RGB(0x88, 0x88, 0x88));
  EXPECT_EQ(RGB(sys[12].peRed, sys[12].peGreen, sys[12].peBlue), RGB(0xDD, 0, 0));
  EXPECT_EQ(at(2, 1), 0xEEEEDDu);
  EXPECT_EQ(at(3, 1), 0xFF0000u);  // the static red
  // Only the other window is told. The window that realised is named in wParam so that a receiver
  // can recognise its own change.
  ASSERT_EQ(heard_.size(), 1u);
  EXPECT_EQ(heard_[0].hwnd, other);
  EXPECT_EQ(heard_[0].message, WM_PALETTECHANGED);
  EXPECT_EQ(heard_[0].wparam, reinterpret_cast<WPARAM>(w));

  // Realising again without a change changes nothing and says nothing.
  heard_.clear();
  EXPECT_EQ(RealizePalette(dc), 0u);
  EXPECT_TRUE(heard_.empty());

  // A changed entry recolours what was drawn with it.
  const uint64_t generation = plat_screen_generation();
  PALETTEENTRY teal{0, 0x80, 0x90, 0};
  // This edits the logical palette alone; the system palette, and so the screen, keeps the old
  // colour until the next realisation.
  EXPECT_EQ(SetPaletteEntries(pal, 100, 1, &teal), 1u);
  EXPECT_EQ(at(1, 1), 0x663366u);  // not before it is realised
  EXPECT_EQ(RealizePalette(dc), 1u);
  // The pixel stores a slot number, so giving the slot a new colour recolours it without any
  // drawing.
  EXPECT_EQ(at(1, 1), 0x008090u);
  // The generation must move although no pixel was written, since the visible picture has changed.
  EXPECT_NE(plat_screen_generation(), generation);
  PALETTEENTRY got[2];
  EXPECT_EQ(GetPaletteEntries(pal, 99, 2, got), 2u);
  EXPECT_EQ(got[1].peBlue, 0x90);
  EXPECT_EQ(GetPaletteEntries(pal, 0, 0, nullptr), 256u);
  // Only entry 255 remains from that start, so one of the five is returned.
  EXPECT_EQ(GetPaletteEntries(pal, 255, 5, got), 1u);

  // Puts the default palette back so that pal is no longer selected when it is deleted.
  SelectPalette(dc, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), 0);
  ReleaseDC(w, dc);
  DeleteObject(pal);
}

TEST_F(GdiPalettes, BackgroundRealisationTakesOnlyFreeSlots) {
  configure(8);
  HWND w = shown(0);
  HWND back = make(wintest::kPlainClass, WS_POPUP | WS_VISIBLE, 300, 0, 50, 50);
  // Activates w again after the second popup is made, so that realising for back counts as a
  // background realisation.
  SetActiveWindow(w);
  std::vector<PALETTEENTRY> fg(30);
  // Thirty colours, none of them static, so each needs a free slot. Of the 236 slots between the
  // static blocks, 206 are left for the background palette.
  for (int i = 0; i < 30; ++i) fg[size_t(i)] = PALETTEENTRY{BYTE(i + 1), 7, 7, 0};
  HPALETTE first = make_palette(fg);
  HDC dc = GetDC(w);
  SelectPalette(dc, first, 0);
  RealizePalette(dc);
  listen();
  // One entry for each way to find a slot: a colour the foreground palette already placed, a new
  // colour, and a static colour.
  std::vector<PALETTEENTRY> bg = {{1, 7, 7, 0}, {200, 1, 1, 0}, {0, 0, 0, 0}};
  HPALETTE second = make_palette(bg);
  HDC bdc = GetDC(back);
  SelectPalette(bdc, second, 0);
  EXPECT_EQ(RealizePalette(bdc), 1u);  // only the new colour took a slot
  EXPECT_TRUE(heard_.empty());          // background realisations say nothing
  PlatDc* bd = plat_dc(bdc);
  PlatDc* fd = plat_dc(dc);
  // Calls the internal lookup, which gives the slot number where the public functions give a
  // colour. The lock is held just for that lookup and released on return.
  auto slot_of = [](PlatDc* d, COLORREF c) {
    std::lock_guard<std::mutex> hold(platwin::gdi_lock());
    return platwin::dc_pixel(d, c);
  };
  EXPECT_EQ(slot_of(bd, PALETTEINDEX(0)), slot_of(fd, PALETTEINDEX(0)));  // shares the colour
  EXPECT_EQ(slot_of(bd, PALETTEINDEX(2)), 0u);                             // the static black
  const uint32_t taken = slot_of(bd, PALETTEINDEX(1));
  EXPECT_GE(taken, 10u);
  EXPECT_LT(taken, 246u);
  // The new colour must not land on a slot the foreground palette uses, or what w has drawn would
  // change colour.
  for (int i = 0; i < 30; ++i) EXPECT_NE(slot_of(fd, PALETTEINDEX(WORD(i))), taken);
  ReleaseDC(back, bdc);
  ReleaseDC(w, dc);
  DeleteObject(first);
  DeleteObject(second);
}

TEST_F(GdiPalettes, ActivationAsksForThePaletteOnIndexScreensOnly) {
  for (int depth : {8, 24}) {
    configure(depth);
    listen();
    // The window is created hidden, so it is ShowWindow that activates it and brings the question,
    // if the depth calls for one.
    HWND w = make(wintest::kPlainClass, WS_POPUP, 0, 0, 10, 10);
    ShowWindow(w, SW_SHOW);
    const bool asked = !heard_.empty() && heard_[0].message == WM_QUERYNEWPALETTE;
    EXPECT_EQ(asked, depth == 8) << depth;
    heard_.clear();
    DestroyWindow(w);
  }
}

// Two windows with palettes of their own answer the palette messages as programs do:
// realise in the foreground when asked for a new palette, in the background when
// another window changed the system palette.
TEST_F(GdiPalettes, ActivationHandsTheFreeSlotsToTheNewForegroundPalette) {
  configure(8);
  std::vector<PALETTEENTRY> reds(10), blues(10);
  for (int i = 0; i < 10; ++i) {
    // The levels run 10, 30, up to 190, so no entry equals a static colour and every one needs a
    // free slot. Entry 3 has level 70, the value checked below.
    reds[size_t(i)] = PALETTEENTRY{BYTE(20 * i + 10), 0, 0, 0};
    blues[size_t(i)] = PALETTEENTRY{0, 0, BYTE(20 * i + 10), 0};
  }
  HPALETTE red_palette = make_palette(reds), blue_palette = make_palette(blues);
  HWND a = nullptr, b = nullptr;
  // Serves both messages with the same calls: whether w is active at the time decides between a
  // foreground and a background realisation. The result is the number of entries that changed.
  auto realise = [&](HWND w) {
    HDC dc = GetDC(w);
    SelectPalette(dc, w == a ? red_palette : blue_palette, 0);
    const UINT changed = RealizePalette(dc);
    ReleaseDC(w, dc);
    return changed;
  };
  wintest::handler() = [&](HWND h, UINT m, WPARAM wp, LPARAM, LRESULT* result) {
    // Both handles are null until make returns, so messages that arrive while a window is being
    // created are left alone.
    if (h != a && h != b) return false;
    if (m == WM_QUERYNEWPALETTE) {
      heard_.push_back({h, m, wp});
      *result = realise(h) > 0;
      return true;
    }
    if (m == WM_PALETTECHANGED) {
      heard_.push_back({h, m, wp});
      // A window skips the change it caused itself; realising again in answer to its own message
      // could go round without end.
      if (reinterpret_cast<HWND>(wp) != h) realise(h);
      return true;
    }
    return false;
  };
  a = make(wintest::kPlainClass, WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
  b = make(wintest::kPlainClass, WS_POPUP | WS_VISIBLE, 100, 0, 50, 50);
  SetActiveWindow(a);
  HDC adc = GetDC(a);
  SelectPalette(adc, red_palette, 0);
  RealizePalette(adc);
  PlatDc* ad = plat_dc(adc);
  plat_dc_pixel(ad, 0, 0, plat_dc_colour_ink(ad, PALETTEINDEX(3)));
  // Red 70 in the 0x00RRGGBB layout. The pixel keeps the slot number that entry 3 of the red
  // palette has at this moment.
  EXPECT_EQ(at(0, 0), 70u << 16);
  heard_.clear();

  // Activation sets off the whole chain: b is asked and realises, which tells a, which realises in
  // the background. That last step sends no message, so exactly two are recorded.
  SetActiveWindow(b);
  // b asked for its palette and took the free slots; a heard of it, named b, and
  // realised its own in the background on other slots.
  ASSERT_EQ(heard_.size(), 2u);
  EXPECT_EQ(heard_[0].hwnd, b);
  EXPECT_EQ(heard_[0].message, WM_QUERYNEWPALETTE);
  EXPECT_EQ(heard_[1].hwnd, a);
  EXPECT_EQ(heard_[1].message, WM_PALETTECHANGED);
  EXPECT_EQ(heard_[1].wparam, reinterpret_cast<WPARAM>(b));
  HDC bdc = GetDC(b);
  SelectPalette(bdc, blue_palette, 0);
  EXPECT_EQ(GetNearestColor(bdc, PALETTEINDEX(3)), RGB(0, 0, 70));
  // This DC was taken before the hand-over, yet entry 3 still gives its red, because a's palette
  // was realised again on other slots.
  EXPECT_EQ(GetNearestColor(adc, PALETTEINDEX(3)), RGB(70, 0, 0));
  // What a drew before now shows b's colour in that slot, until a paints again.
  EXPECT_EQ(at(0, 0), 70u);
  ReleaseDC(b, bdc);
  ReleaseDC(a, adc);
  // The handler refers to locals of this test by reference, so it is removed before they go out of
  // scope.
  wintest::handler() = nullptr;
  DeleteObject(red_palette);
  DeleteObject(blue_palette);
}

TEST_F(GdiPalettes, TrueColourPalettesNameColoursAndChangeNothing) {
  configure(24);
  HWND other = shown(200);
  HWND w = shown(0);
  ASSERT_TRUE(other);
  listen();
  HPALETTE pal = make_palette(layer_palette());
  HDC dc = GetDC(w);
  SelectPalette(dc, pal, 0);
  // With no system palette to fill, realising changes no entry and so has nobody to tell.
  // PALETTEINDEX still works, because the colour comes straight from the logical palette.
  EXPECT_EQ(RealizePalette(dc), 0u);
  EXPECT_TRUE(heard_.empty());
  EXPECT_EQ(GetNearestColor(dc, PALETTEINDEX(100)), RGB(102, 51, 102));
  EXPECT_EQ(GetSystemPaletteEntries(dc, 0, 256, nullptr), 0u);
  ReleaseDC(w, dc);
  DeleteObject(pal);
}

TEST_F(GdiPalettes, FourBitPalettesTakeTheNearestFixedColours) {
  configure(4);
  HWND w = shown(0);
  listen();
  HPALETTE pal = make_palette({{0, 0, 0, 0}, {250, 250, 250, 0}, {120, 0, 0, 0}});
  HDC dc = GetDC(w);
  SelectPalette(dc, pal, 0);
  // The 16 colours are fixed, so no slot can change hands. Entries are matched to the nearest one
  // instead: 250 grey becomes white, and (120, 0, 0) becomes (128, 0, 0).
  EXPECT_EQ(RealizePalette(dc), 0u);
  EXPECT_TRUE(heard_.empty());
  EXPECT_EQ(GetNearestColor(dc, PALETTEINDEX(1)), RGB(255, 255, 255));
  EXPECT_EQ(GetNearestColor(dc, PALETTEINDEX(2)), RGB(128, 0, 0));
  ReleaseDC(w, dc);
  DeleteObject(pal);
}

TEST(GdiPaletteObjects, BadPalettesAreRefused) {
  EXPECT_EQ(CreatePalette(nullptr), nullptr);
  LOGPALETTE empty;
  empty.palNumEntries = 0;
  EXPECT_EQ(CreatePalette(&empty), nullptr);
  EXPECT_EQ(SetPaletteEntries(nullptr, 0, 1, nullptr), 0u);
  // Failure has its own value because 0 already means that nothing needed to change.
  EXPECT_EQ(RealizePalette(nullptr), GDI_ERROR);
  HPALETTE def = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
  WORD count = 0;
  // For a palette GetObject writes just the entry count, a WORD, and returns its size of 2 bytes.
  EXPECT_EQ(GetObject(def, sizeof count, &count), 2);
  EXPECT_EQ(count, 20);
  PALETTEENTRY e{1, 2, 3, 0};
  // The default palette is a stock object shared by every DC that has not selected another, so an
  // attempt to edit it sets 0 entries.
  EXPECT_EQ(SetPaletteEntries(def, 0, 1, &e), 0u);  // the default palette stays
}

}  // namespace
