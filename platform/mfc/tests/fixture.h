// What the class library's tests share: an application object for each test, the fake
// clock, a window class of the library's, and the windows to clean up after a test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/mfc/mfc.h"
#include "platform/win/clock.h"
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

}  // namespace mfctest
