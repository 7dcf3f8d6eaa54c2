// What the class library's tests share: an application object for each test, the fake
// clock, a window class of the library's, the windows to clean up after a test, and
// screen dumps compared with golden images.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/mfc/mfc.h"
#include "platform/win/clock.h"
#include "platform/win/surface.h"
#include "platform/win/window_input.h"

namespace mfctest {

constexpr DWORD kStart = 100000;  // the fake clock at the start of a test

// The program's arguments the tests start the application with.
inline char** test_arguments() {
  static char program[] = "/opt/orvanta/bin/mfc_tests";
  static char* argv[] = {program, nullptr};
  return argv;
}

class MfcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat_clock_use_fake(kStart);
    AfxSetResourceHandle(nullptr);
    plat_message_box_clear_answers();
  }
  void TearDown() override {
    plat_cancel_scheduled_input();
    plat_dialog_set_presenter(nullptr);
    for (auto at = windows_.rbegin(); at != windows_.rend(); ++at)
      if (IsWindow(*at)) DestroyWindow(*at);
    for (WPARAM key : {VK_SHIFT, VK_CONTROL, VK_MENU}) plat_inject_key(key, false);
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    plat_clock_use_real();
  }
  // Starts the application object as the library's entry would.
  static void start(CWinApp&) { ASSERT_TRUE(AfxWinInit(1, test_arguments())); }
  HWND keep(HWND hwnd) {
    windows_.push_back(hwnd);
    return hwnd;
  }

  std::vector<HWND> windows_;
};

// Scripted keys: a press and a release of each, `step` ms apart, from `when` on.
inline DWORD type_keys(DWORD when, const std::vector<WPARAM>& keys, DWORD step = 10) {
  for (WPARAM key : keys) {
    plat_schedule_key(when, key, true);
    plat_schedule_key(when + 1, key, false);
    when += step;
  }
  return when;
}

// Writes the screen's `rect` to a temporary PPM file named after `what` and gives its path
// ("" when it cannot be written).
inline std::string dump_screen(const RECT& rect, const std::string& what) {
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  std::vector<uint32_t> screen(size_t(width) * size_t(height));
  plat_screen_copy_rgb(screen.data(), width);
  std::string path = "/tmp/orvanta-" + what + "-XXXXXX.ppm";
  const int fd = mkstemps(path.data(), 4);
  if (fd < 0) return "";
  FILE* f = fdopen(fd, "wb");
  std::fprintf(f, "P6\n%ld %ld\n255\n", long(rect.right - rect.left), long(rect.bottom - rect.top));
  for (int y = rect.top; y < rect.bottom; ++y)
    for (int x = rect.left; x < rect.right; ++x) {
      const uint32_t p = screen[size_t(y) * size_t(width) + size_t(x)];
      const unsigned char rgb[3] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
      std::fwrite(rgb, 1, 3, f);
    }
  std::fclose(f);
  return path;
}

// What /usr/bin/compare -metric AE says of two images: "0" when they are the same.
inline std::string compare_ae(const std::string& golden, const std::string& image) {
  const std::string command =
      "/usr/bin/compare -metric AE '" + golden + "' '" + image + "' null: 2>&1";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return "popen failed";
  char out[256] = {};
  const size_t n = fread(out, 1, sizeof out - 1, p);
  pclose(p);
  return std::string(out, n);
}

}  // namespace mfctest
