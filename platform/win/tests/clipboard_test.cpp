// The clipboard: a palette set from one window reads back equal in another (on another
// thread), the clipboard owns what it holds and lets it go when emptied or replaced, and
// only the thread that opened it may change or read it.

#include <thread>
#include <vector>

#include "platform/global_memory.h"
#include "platform/win/clipboard.h"
#include "platform/win/gdi.h"
#include "platform/win/tests/harness.h"

namespace {

using namespace wintest;

class Clipboards : public WinTest {
 protected:
  void TearDown() override {
    if (OpenClipboard(nullptr)) {
      EmptyClipboard();
      CloseClipboard();
    }
    WinTest::TearDown();
  }
};

HPALETTE make_palette(int entries, int seed) {
  std::vector<uint8_t> bytes(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * size_t(entries));
  auto* lp = reinterpret_cast<LOGPALETTE*>(bytes.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = WORD(entries);
  for (int i = 0; i < entries; ++i)
    lp->palPalEntry[i] = {BYTE(i + seed), BYTE(255 - i), BYTE(i * 7 + seed), 0};
  return CreatePalette(lp);
}

std::vector<PALETTEENTRY> entries_of(HPALETTE palette, int count) {
  std::vector<PALETTEENTRY> e(static_cast<size_t>(count));
  EXPECT_EQ(GetPaletteEntries(palette, 0, UINT(count), e.data()), UINT(count));
  return e;
}

bool same(const std::vector<PALETTEENTRY>& a, const std::vector<PALETTEENTRY>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].peRed != b[i].peRed || a[i].peGreen != b[i].peGreen || a[i].peBlue != b[i].peBlue)
      return false;
  return true;
}

TEST_F(Clipboards, APaletteGoesFromOneWindowToAnother) {
  HWND copier = top(0, 0, 200, 100);
  HPALETTE palette = make_palette(236, 3);
  const std::vector<PALETTEENTRY> sent = entries_of(palette, 236);
  ASSERT_TRUE(OpenClipboard(copier));
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_EQ(SetClipboardData(CF_PALETTE, palette), palette);
  ASSERT_TRUE(CloseClipboard());

  // Another window on another thread reads it while it holds the clipboard open.
  bool available = false, read_back = false;
  int count = 0;
  std::thread reader([&] {
    HWND paster = CreateWindowEx(0, kPlainClass, "paster", WS_OVERLAPPEDWINDOW, 0, 0, 100,
                                 100, nullptr, nullptr, nullptr, nullptr);
    available = IsClipboardFormatAvailable(CF_PALETTE);
    if (OpenClipboard(paster)) {
      auto* got = static_cast<HPALETTE>(GetClipboardData(CF_PALETTE));
      WORD n = 0;
      if (got && GetObject(got, sizeof n, &n)) count = n;
      read_back = got && same(entries_of(got, 236), sent);
      CloseClipboard();
    }
    DestroyWindow(paster);
  });
  reader.join();
  EXPECT_TRUE(available);
  EXPECT_EQ(count, 236);
  EXPECT_TRUE(read_back);

  // Emptied, the clipboard has no palette and has deleted the one it held.
  ASSERT_TRUE(OpenClipboard(copier));
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_PALETTE));
  EXPECT_EQ(GetClipboardData(CF_PALETTE), nullptr);
  EXPECT_EQ(GetObjectType(palette), 0u);
  CloseClipboard();
}

TEST_F(Clipboards, DataSetAgainLetsTheOldGo) {
  HPALETTE first = make_palette(16, 0), second = make_palette(16, 9);
  HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, 6);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  SetClipboardData(CF_PALETTE, first);
  SetClipboardData(CF_TEXT, text);
  EXPECT_EQ(SetClipboardData(CF_PALETTE, first), first);  // the same one stays
  EXPECT_EQ(GetObjectType(first), OBJ_PAL);
  SetClipboardData(CF_PALETTE, second);
  EXPECT_EQ(GetObjectType(first), 0u);
  EXPECT_EQ(GetClipboardData(CF_PALETTE), second);
  EXPECT_EQ(GetClipboardData(CF_TEXT), text);
  EXPECT_TRUE(EmptyClipboard());
  EXPECT_EQ(GetObjectType(second), 0u);
  EXPECT_EQ(GlobalSize(text), 0u);  // freed
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  CloseClipboard();
}

TEST_F(Clipboards, OnlyTheThreadThatOpenedItChangesOrReadsIt) {
  HPALETTE palette = make_palette(4, 0);
  // Closed: nothing can be set, emptied or read.
  EXPECT_EQ(SetClipboardData(CF_PALETTE, palette), nullptr);
  EXPECT_FALSE(EmptyClipboard());
  EXPECT_FALSE(CloseClipboard());
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_TRUE(OpenClipboard(nullptr));  // again on the same thread
  EXPECT_EQ(SetClipboardData(CF_PALETTE, nullptr), nullptr);
  SetClipboardData(CF_PALETTE, palette);
  BOOL other_opened = 1, other_emptied = 1;
  void* other_read = palette;
  std::thread other([&] {
    other_opened = OpenClipboard(nullptr);
    other_emptied = EmptyClipboard();
    other_read = GetClipboardData(CF_PALETTE);
  });
  other.join();
  EXPECT_FALSE(other_opened);
  EXPECT_FALSE(other_emptied);
  EXPECT_EQ(other_read, nullptr);
  EXPECT_EQ(GetObjectType(palette), OBJ_PAL);
  EXPECT_TRUE(CloseClipboard());
  EXPECT_EQ(GetClipboardData(CF_PALETTE), nullptr);  // closed again
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_PALETTE));
  // A handle that names no window cannot open it.
  HWND gone = top(0, 0, 50, 50);
  DestroyWindow(gone);
  EXPECT_FALSE(OpenClipboard(gone));
}

}  // namespace
