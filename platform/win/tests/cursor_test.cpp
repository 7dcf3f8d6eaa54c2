// Cursors: the system's by number, the default answer to WM_SETCURSOR by hit code (the
// sizing frame's sides and corners, the edit field's I-beam, the class cursor), cursor
// images read from their bytes, and ClipCursor keeping the pointer in.

#include <cstring>
#include <string>
#include <vector>

#include "platform/byteorder.h"
#include "platform/win/cursor.h"
#include "platform/win/tests/harness.h"

namespace {

using namespace wintest;

class Cursors : public WinTest {
 protected:
  void TearDown() override {
    ClipCursor(nullptr);
    WinTest::TearDown();
  }
  // The cursor the system shows after the pointer moved to a screen point.
  HCURSOR cursor_at(int x, int y) {
    SetCursor(nullptr);
    plat_inject_mouse_move(x, y);
    pump();
    return GetCursor();
  }
};

TEST_F(Cursors, SystemCursorsAreTheirNumbers) {
  for (const char* id : {IDC_ARROW, IDC_IBEAM, IDC_WAIT, IDC_SIZENWSE, IDC_SIZENESW,
                         IDC_SIZEWE, IDC_SIZENS}) {
    HCURSOR c = LoadCursor(nullptr, id);
    EXPECT_EQ(c, reinterpret_cast<HCURSOR>(const_cast<char*>(id)));
    PLAT_CURSOR_IMAGE image;
    ASSERT_TRUE(plat_cursor_image(c, &image));
    EXPECT_EQ(image.system, int(reinterpret_cast<uintptr_t>(id)));
    EXPECT_TRUE(image.argb.empty());
  }
  // Numbers the system has no cursor for, and handles that name none.
  for (uintptr_t id : {uintptr_t(0), uintptr_t(1), uintptr_t(32515), uintptr_t(70000)})
    EXPECT_EQ(LoadCursor(nullptr, reinterpret_cast<const char*>(id)), nullptr) << id;
  PLAT_CURSOR_IMAGE image;
  int not_a_cursor = 0;
  EXPECT_FALSE(plat_cursor_image(reinterpret_cast<HCURSOR>(&not_a_cursor), &image));
  EXPECT_FALSE(plat_cursor_image(nullptr, &image));
}

// A sizing frame shows which way each side and corner sizes; the caption and a plain
// border the arrow; the client area its class's cursor; an edit field the I-beam.
TEST_F(Cursors, TheDefaultCursorFollowsTheHitCode) {
  WNDCLASS wc;
  wc.lpfnWndProc = TestProc;
  wc.lpszClassName = "WaitCursorClass";
  wc.hCursor = LoadCursor(nullptr, IDC_WAIT);
  RegisterClass(&wc);
  HWND frame = make("WaitCursorClass", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
  HWND bordered = make(kPlainClass, WS_POPUP | WS_BORDER | WS_VISIBLE, 500, 100, 100, 100);
  HWND edit = CreateWindowEx(0, "edit", "", WS_CHILD | WS_VISIBLE, 10, 10, 100, 24, frame,
                             nullptr, nullptr, nullptr);
  ASSERT_TRUE(frame && bordered && edit);
  POINT origin{0, 0};
  ClientToScreen(edit, &origin);
  struct Case {
    const char* where;
    int x, y;
    const char* cursor;
  };
  const Case cases[] = {
      {"left side", 101, 200, IDC_SIZEWE},       {"right side", 398, 200, IDC_SIZEWE},
      {"top side", 250, 101, IDC_SIZENS},        {"bottom side", 250, 298, IDC_SIZENS},
      {"top-left corner", 101, 101, IDC_SIZENWSE}, {"bottom-right corner", 398, 298, IDC_SIZENWSE},
      {"top-right corner", 398, 101, IDC_SIZENESW}, {"bottom-left corner", 101, 298, IDC_SIZENESW},
      {"caption", 250, 110, IDC_ARROW},          {"client area", 250, 250, IDC_WAIT},
      {"edit field", origin.x + 5, origin.y + 5, IDC_IBEAM}, {"plain border", 500, 150, IDC_ARROW},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    EXPECT_EQ(cursor_at(c.x, c.y), LoadCursor(nullptr, c.cursor));
  }
  DestroyWindow(edit);
}

// A program's own cursor set in answer to WM_SETCURSOR is what the system shows.
TEST_F(Cursors, ACursorSetInAnswerIsShown) {
  HWND w = make(kPlainClass, WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  handler() = [](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
    if (m != WM_SETCURSOR) return false;
    SetCursor(LoadCursor(nullptr, IDC_SIZENS));
    *r = 1;
    return true;
  };
  EXPECT_EQ(cursor_at(50, 50), LoadCursor(nullptr, IDC_SIZENS));
  EXPECT_EQ(plat_window_cursor(w), LoadCursor(nullptr, IDC_SIZENS));
}

TEST_F(Cursors, ClipCursorKeepsThePointerIn) {
  plat_inject_mouse_move(5, 5);
  RECT r{100, 200, 300, 400};
  EXPECT_TRUE(ClipCursor(&r));
  RECT got;
  ASSERT_TRUE(plat_cursor_clip(&got));
  EXPECT_EQ(got.left, 100);
  EXPECT_EQ(got.bottom, 400);
  POINT p;
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 100);  // moved in at once
  EXPECT_EQ(p.y, 200);
  plat_inject_mouse_move(1000, 50);
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 299);
  EXPECT_EQ(p.y, 200);
  SetCursorPos(150, 700);
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 150);
  EXPECT_EQ(p.y, 399);
  // A rectangle reaching past the screen stops at its edge; none lets the pointer go.
  RECT wide{-50, -50, 5000, 5000};
  ClipCursor(&wide);
  ASSERT_TRUE(plat_cursor_clip(&got));
  EXPECT_EQ(got.left, 0);
  EXPECT_EQ(got.right, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_TRUE(ClipCursor(nullptr));
  EXPECT_FALSE(plat_cursor_clip(&got));
  plat_inject_mouse_move(1, 2);
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 1);
  EXPECT_EQ(p.y, 2);
}

// A cursor resource's bytes: the hot spot, then an icon image of `bits` bits whose colour
// rows are given top-down as palette indices (or 0x00RRGGBB at 24 bits) and whose mask
// rows are 1 where the screen shows through.
std::vector<uint8_t> cursor_bytes(int w, int h, int bits, POINT hot,
                                  const std::vector<uint32_t>& palette,
                                  const std::vector<uint32_t>& colour,
                                  const std::vector<bool>& mask) {
  const size_t row = ((size_t(w) * bits + 31) / 32) * 4;
  const size_t mask_row = ((size_t(w) + 31) / 32) * 4;
  std::vector<uint8_t> b(4 + 40 + palette.size() * 4 + row * h + mask_row * h, 0);
  plat_put_le16(&b[0], uint16_t(hot.x));
  plat_put_le16(&b[2], uint16_t(hot.y));
  uint8_t* dib = &b[4];
  plat_put_le32(dib, 40);
  plat_put_le32(dib + 4, uint32_t(w));
  plat_put_le32(dib + 8, uint32_t(2 * h));
  plat_put_le16(dib + 12, 1);
  plat_put_le16(dib + 14, uint16_t(bits));
  plat_put_le32(dib + 32, uint32_t(palette.size()));
  for (size_t i = 0; i < palette.size(); ++i) {
    dib[40 + 4 * i] = uint8_t(palette[i]);
    dib[41 + 4 * i] = uint8_t(palette[i] >> 8);
    dib[42 + 4 * i] = uint8_t(palette[i] >> 16);
  }
  uint8_t* rows = dib + 40 + palette.size() * 4;
  for (int y = 0; y < h; ++y) {
    uint8_t* c = rows + row * size_t(h - 1 - y);
    uint8_t* m = rows + row * h + mask_row * size_t(h - 1 - y);
    for (int x = 0; x < w; ++x) {
      const uint32_t v = colour[size_t(y * w + x)];
      if (bits == 24) {
        c[3 * x] = uint8_t(v), c[3 * x + 1] = uint8_t(v >> 8), c[3 * x + 2] = uint8_t(v >> 16);
      } else {
        const int bit = x * bits;
        c[bit / 8] |= uint8_t(v << (8 - bits - bit % 8));
      }
      if (mask[size_t(y * w + x)]) m[x / 8] |= uint8_t(0x80 >> (x % 8));
    }
  }
  return b;
}

TEST(CursorImages, ImagesOfEachDepthReadWithTheirMaskAndHotSpot) {
  // 3 x 2: top row red, green, through; bottom row blue, white, black.
  const std::vector<uint32_t> rgb = {0xFF0000, 0x00FF00, 0x123456, 0x0000FF, 0xFFFFFF, 0x000000};
  const std::vector<bool> mask = {false, false, true, false, false, false};
  const std::vector<uint32_t> want = {0xFFFF0000, 0xFF00FF00, 0,
                                      0xFF0000FF, 0xFFFFFFFF, 0xFF000000};
  const std::vector<uint32_t> palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  const std::vector<uint32_t> index = {1, 2, 0, 3, 4, 0};
  for (int bits : {4, 8, 24}) {
    SCOPED_TRACE(bits);
    const auto bytes = bits == 24 ? cursor_bytes(3, 2, 24, {2, 1}, {}, rgb, mask)
                                  : cursor_bytes(3, 2, bits, {2, 1}, palette, index, mask);
    PLAT_CURSOR_IMAGE image;
    ASSERT_TRUE(plat_read_cursor(bytes.data(), bytes.size(), &image));
    EXPECT_EQ(image.system, 0);
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.hot.x, 2);
    EXPECT_EQ(image.hot.y, 1);
    EXPECT_EQ(image.argb, want);
  }
  // 1 bit: black and white.
  const auto mono = cursor_bytes(9, 1, 1, {0, 0}, {0x000000, 0xFFFFFF},
                                 {1, 0, 1, 0, 1, 0, 1, 0, 1}, std::vector<bool>(9, false));
  PLAT_CURSOR_IMAGE image;
  ASSERT_TRUE(plat_read_cursor(mono.data(), mono.size(), &image));
  EXPECT_EQ(image.argb[0], 0xFFFFFFFFu);
  EXPECT_EQ(image.argb[1], 0xFF000000u);
  EXPECT_EQ(image.argb[8], 0xFFFFFFFFu);
}

TEST(CursorImages, DamagedCursorsAreRefused) {
  const std::vector<uint32_t> index(4, 1);
  const std::vector<bool> mask(4, false);
  const auto good = cursor_bytes(2, 2, 8, {1, 1}, {0, 0xFFFFFF}, index, mask);
  PLAT_CURSOR_IMAGE image;
  ASSERT_TRUE(plat_read_cursor(good.data(), good.size(), &image));
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"only the hot spot", std::vector<uint8_t>(good.begin(), good.begin() + 4)});
  cases.push_back({"the mask cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)});
  cases.push_back({"hot spot outside", cursor_bytes(2, 2, 8, {2, 0}, {0, 0xFFFFFF}, index, mask)});
  auto odd = good;
  plat_put_le32(&odd[4 + 8], 3);  // a height that cannot be colour and mask rows
  cases.push_back({"odd height", odd});
  auto compressed = good;
  plat_put_le32(&compressed[4 + 16], 1);
  cases.push_back({"compressed", compressed});
  auto huge = good;
  plat_put_le32(&huge[4 + 4], 100000);
  cases.push_back({"too wide", huge});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(plat_read_cursor(c.bytes.data(), c.bytes.size(), &image));
  }
  EXPECT_FALSE(plat_read_cursor(nullptr, 100, &image));
}

}  // namespace
