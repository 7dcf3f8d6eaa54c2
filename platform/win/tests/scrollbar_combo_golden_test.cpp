// The look of scroll bars (live, at the end of their range, disabled) and of drop-down
// lists closed and dropped, at 8 and 24 bits, compared with golden images that
// golden/make_scrollbar_combo_goldens.py writes from the look's description (not from
// this output).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win/controls.h"
#include "platform/win/surface.h"
#include "platform/win/tests/harness.h"

namespace {

using namespace wintest;

constexpr int kScrollbarComboGoldenScreenW = 1024, kScrollbarComboGoldenScreenH = 768;
constexpr const char* kScrollbarComboGoldenSceneClass = "ScrollComboScene";

class ScrollComboLook : public WinTest, public ::testing::WithParamInterface<int> {
 protected:
  // The depth under test comes from the test parameter, so the screen is reconfigured for each
  // instance before a window is made. The window class outlives a single test, which is why the
  // static flag lets it be registered only once per process.
  void SetUp() override {
    WinTest::SetUp();
    plat_screen_configure(kScrollbarComboGoldenScreenW, kScrollbarComboGoldenScreenH, GetParam());
    static bool registered = false;
    if (!registered) {
      registered = true;
      WNDCLASS wc;
      wc.lpfnWndProc = DefWindowProc;
      // A class background may be a system colour index plus one in place of a brush handle; the
      // added one keeps index 0 apart from a null brush.
      wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_BTNFACE + 1));
      wc.lpszClassName = kScrollbarComboGoldenSceneClass;
      RegisterClass(&wc);
    }
  }
  // A pop-up without a frame at 0, 0 makes client and screen coordinates the same, so
  // expect_golden can read the scene from the screen's corner.
  HWND scene(int w, int h) { return make(kScrollbarComboGoldenSceneClass, WS_POPUP | WS_VISIBLE, 0, 0, w, h); }
  HWND add(HWND parent, const char* cls, uint32_t style, int x, int y, int w, int h) {
    return make(cls, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent, 0, 1);
  }
  // Compares the scene's w x h pixels at the screen's corner with the golden image.
  void expect_golden(const std::string& name, int w, int h) {
    std::vector<uint32_t> screen(size_t(kScrollbarComboGoldenScreenW) * kScrollbarComboGoldenScreenH);
    plat_screen_copy_rgb(screen.data(), kScrollbarComboGoldenScreenW);
    // mkstemps replaces the six X characters in place, so dump then holds the real file name; the
    // 4 is the length of the .ppm suffix that it must leave alone.
    std::string dump = "/tmp/orvanta-" + name + "-XXXXXX.ppm";
    const int fd = mkstemps(dump.data(), 4);
    ASSERT_GE(fd, 0);
    FILE* f = fdopen(fd, "wb");
    ASSERT_TRUE(f);
    std::fprintf(f, "P6\n%d %d\n255\n", w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t p = screen[size_t(y) * kScrollbarComboGoldenScreenW + size_t(x)];
        const unsigned char rgb[3] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
        std::fwrite(rgb, 1, 3, f);
      }
    // Closing flushes the buffered pixels; compare opens the file by name and would otherwise read
    // a short image.
    std::fclose(f);
    const std::string golden = std::string(ORVANTA_WIN_GOLDEN_DIR) + "/" + name + "_" +
                               std::to_string(GetParam()) + ".ppm";
    // With the AE metric compare writes the number of differing pixels to standard error, which
    // 2>&1 sends into the pipe; null: drops the difference picture. The text must be exactly 0, so
    // an error message from compare fails the test as well.
    const std::string command =
        "/usr/bin/compare -metric AE '" + golden + "' '" + dump + "' null: 2>&1";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_TRUE(p);
    char out[256] = {};
    const size_t n = fread(out, 1, sizeof out - 1, p);
    pclose(p);
    EXPECT_EQ(std::string(out, n), "0") << "this run's image: " << dump;
    if (std::string(out, n) == "0") std::remove(dump.c_str());
  }
};

TEST_P(ScrollComboLook, ScrollBarsMatchTheGoldenImage) {
  if (access("/usr/bin/compare", X_OK) != 0) GTEST_SKIP() << "/usr/bin/compare is not installed";
  HWND s = scene(180, 100);
  ASSERT_TRUE(s);
  HWND horizontal = add(s, "scrollbar", SBS_HORZ, 10, 10, 120, 17);
  HWND vertical = add(s, "scrollbar", SBS_VERT, 150, 10, 17, 80);
  HWND disabled = add(s, "scrollbar", SBS_HORZ, 10, 40, 120, 17);
  SetScrollRange(horizontal, SB_CTL, 0, 100, 0);
  SetScrollPos(horizontal, SB_CTL, 50, 1);
  SetScrollRange(vertical, SB_CTL, 0, 10, 0);
  // Position 10 is the top of the 0 to 10 range, which puts the thumb at the end of its travel.
  SetScrollPos(vertical, SB_CTL, 10, 1);
  SetScrollRange(disabled, SB_CTL, 0, 100, 1);
  EnableWindow(disabled, 0);
  pump();
  expect_golden("scrollbar_look", 180, 100);
}

TEST_P(ScrollComboLook, ClosedAndDroppedCombosMatchTheGoldenImage) {
  if (access("/usr/bin/compare", X_OK) != 0) GTEST_SKIP() << "/usr/bin/compare is not installed";
  HWND s = scene(130, 170);
  ASSERT_TRUE(s);
  ASSERT_TRUE(add(s, "combobox", CBS_DROPDOWNLIST, 10, 10, 100, 100));
  HWND dropped = add(s, "combobox", CBS_DROPDOWNLIST, 10, 60, 100, 80);
  ASSERT_TRUE(dropped);
  for (int i = 0; i < 3; ++i) SendMessage(dropped, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(""));
  SendMessage(dropped, CB_SETCURSEL, 1, 0);
  pump();
  SendMessage(dropped, CB_SHOWDROPDOWN, 1, 0);
  pump();
  expect_golden("combo_look", 130, 170);
  // A failed ASSERT inside expect_golden returns from that helper only, so the list is closed here
  // in either case.
  SendMessage(dropped, CB_SHOWDROPDOWN, 0, 0);
}

INSTANTIATE_TEST_SUITE_P(Depths, ScrollComboLook, ::testing::Values(8, 24));

}  // namespace
