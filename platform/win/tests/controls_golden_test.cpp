// The controls' look at 8 and 24 bits, compared with golden images that
// golden/make_control_goldens.py writes from the look's description (not from this
// output): push buttons plain, default, pressed and focused; check boxes and radio
// buttons in each state; a group box; the static frames and rectangles; a static painted
// with the brush its parent answered to the packed colour request.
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

constexpr int kControlsGoldenScreenW = 1024, kControlsGoldenScreenH = 768;
constexpr int kSceneW = 300, kSceneH = 130;
constexpr int kRedStatic = 50;
constexpr const char* kSceneClass = "ControlScene";

// SetUp makes this brush for each run and TearDown deletes it; SceneProc only lends it to the
// static that asks.
HBRUSH g_red = nullptr;

LRESULT SceneProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // The packed request holds the control's handle in the low word of lparam and the control type
  // in the high word, so the mask must come before the cast. Other controls fall through to the
  // default answer.
  if (message == WM_CTLCOLOR && GetDlgCtrlID(reinterpret_cast<HWND>(lparam & 0xFFFF)) == kRedStatic)
    return reinterpret_cast<LRESULT>(g_red);
  return DefWindowProc(hwnd, message, wparam, lparam);
}

class ControlLook : public WinTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    plat_screen_configure(kControlsGoldenScreenW, kControlsGoldenScreenH, GetParam());
    // Registration happens once per process, so the run at the second depth relies on the class
    // the first one registered.
    static bool registered = false;
    if (!registered) {
      registered = true;
      WNDCLASS wc;
      wc.lpfnWndProc = SceneProc;
      // A class may name a system colour in place of a brush, given as the colour's index plus one
      // so that index 0 differs from no brush.
      wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_BTNFACE + 1));
      wc.lpszClassName = kSceneClass;
      RegisterClass(&wc);
    }
    g_red = CreateSolidBrush(RGB(255, 0, 0));
  }
  void TearDown() override {
    // The base class tears down first: SceneProc can hand out the brush for as long as the scene
    // gets messages, so the brush must go last.
    WinTest::TearDown();
    DeleteObject(g_red);
  }
  HWND add(const char* cls, uint32_t style, int x, int y, int w, int h, int id = 1) {
    return make(cls, WS_CHILD | WS_VISIBLE | style, x, y, w, h, scene_, 0, uintptr_t(id));
  }
  HWND scene_ = nullptr;
};

TEST_P(ControlLook, MatchesTheGoldenImage) {
  if (access("/usr/bin/compare", X_OK) != 0) GTEST_SKIP() << "/usr/bin/compare is not installed";
  scene_ = make(kSceneClass, WS_POPUP | WS_VISIBLE, 0, 0, kSceneW, kSceneH);
  ASSERT_TRUE(scene_);
  add("button", BS_PUSHBUTTON, 10, 10, 60, 24);
  add("button", BS_DEFPUSHBUTTON, 80, 10, 60, 24);
  HWND pressed = add("button", BS_PUSHBUTTON, 150, 10, 60, 24);
  HWND focused = add("button", BS_PUSHBUTTON, 220, 10, 60, 24);
  add("button", BS_CHECKBOX, 10, 44, 40, 16);
  HWND checked = add("button", BS_AUTOCHECKBOX, 60, 44, 40, 16);
  HWND checked_pressed = add("button", BS_CHECKBOX, 110, 44, 40, 16);
  HWND indeterminate = add("button", BS_3STATE, 160, 44, 40, 16);
  add("button", BS_RADIOBUTTON, 210, 44, 24, 16);
  HWND radio_checked = add("button", BS_AUTORADIOBUTTON, 240, 44, 24, 16);
  HWND radio_pressed = add("button", BS_RADIOBUTTON, 270, 44, 24, 17);
  add("button", BS_GROUPBOX, 10, 70, 80, 50);
  add("static", SS_BLACKFRAME, 100, 70, 40, 20);
  add("static", SS_GRAYFRAME, 150, 70, 40, 20);
  add("static", SS_WHITEFRAME, 200, 70, 40, 20);
  add("static", SS_BLACKRECT, 100, 96, 40, 20);
  add("static", SS_GRAYRECT, 150, 96, 40, 20);
  add("static", SS_WHITERECT, 200, 96, 40, 20);
  add("static", SS_LEFT, 250, 70, 40, 20, kRedStatic);
  pump();
  // BM_SETSTATE gives the pressed look without mouse input, so no click follows to alter the check
  // states.
  SendMessage(pressed, BM_SETSTATE, 1, 0);
  SetFocus(focused);
  SendMessage(checked, BM_SETCHECK, BST_CHECKED, 0);
  SendMessage(checked_pressed, BM_SETCHECK, BST_CHECKED, 0);
  SendMessage(checked_pressed, BM_SETSTATE, 1, 0);
  SendMessage(indeterminate, BM_SETCHECK, BST_INDETERMINATE, 0);
  SendMessage(radio_checked, BM_SETCHECK, BST_CHECKED, 0);
  SendMessage(radio_pressed, BM_SETSTATE, 1, 0);
  pump();

  std::vector<uint32_t> screen(size_t(kControlsGoldenScreenW) * kControlsGoldenScreenH);
  plat_screen_copy_rgb(screen.data(), kControlsGoldenScreenW);
  char dump[] = "/tmp/orvanta-control-look-XXXXXX.ppm";
  // The 4 is the length of the .ppm suffix that mkstemps must keep. It replaces the X's in place,
  // so dump then holds the real name used below.
  const int fd = mkstemps(dump, 4);
  ASSERT_GE(fd, 0);
  FILE* f = fdopen(fd, "wb");
  ASSERT_TRUE(f);
  std::fprintf(f, "P6\n%d %d\n255\n", kSceneW, kSceneH);
  for (int y = 0; y < kSceneH; ++y)
    for (int x = 0; x < kSceneW; ++x) {
      const uint32_t p = screen[size_t(y) * kControlsGoldenScreenW + size_t(x)];
      // Screen pixels are 0x00RRGGBB and PPM wants red first: 0x00FF0000 becomes the bytes 255, 0,
      // 0.
      const unsigned char rgb[3] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
      std::fwrite(rgb, 1, 3, f);
    }
  // Closing flushes the image to disk, which must happen before the compare process reads it.
  std::fclose(f);
  const std::string golden = std::string(ORVANTA_WIN_GOLDEN_DIR) + "/control_look_" +
                             std::to_string(GetParam()) + ".ppm";
  // The AE metric counts differing pixels. compare prints it on stderr, hence the redirection, and
  // null: drops the difference image.
  const std::string command =
      "/usr/bin/compare -metric AE '" + golden + "' '" + std::string(dump) + "' null: 2>&1";
  FILE* p = popen(command.c_str(), "r");
  ASSERT_TRUE(p);
  char out[256] = {};
  const size_t n = fread(out, 1, sizeof out - 1, p);
  pclose(p);
  // Anything but a bare 0 fails, an error text from compare included; the dump is then kept for
  // inspection.
  EXPECT_EQ(std::string(out, n), "0") << "this run's image: " << dump;
  if (std::string(out, n) == "0") std::remove(dump);
}

INSTANTIATE_TEST_SUITE_P(Depths, ControlLook, ::testing::Values(8, 24));

}  // namespace
