// Test harness of the window system: a window class whose procedure a test can steer,
// windows that are destroyed after each test, a message pump, and the fake clock.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/win/clock.h"
#include "platform/win/trace.h"
#include "platform/win/window.h"
#include "platform/win/window_input.h"

namespace wintest {

constexpr const char* kPlainClass = "TestPlain";    // no double clicks
constexpr const char* kClicksClass = "TestClicks";  // CS_DBLCLKS
constexpr DWORD kStart = 100000;                    // fake clock at the start of a test

// A test's own handling: return true with *result set to take a message, false to let
// the default procedure have it.
using Handler = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT* result)>;
inline Handler& handler() {
  static Handler h;
  return h;
}

inline LRESULT TestProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  LRESULT result = 0;
  if (handler() && handler()(hwnd, message, wparam, lparam, &result)) return result;
  return DefWindowProc(hwnd, message, wparam, lparam);
}

inline void register_classes() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASS wc;
  wc.lpfnWndProc = TestProc;
  wc.lpszClassName = kPlainClass;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(1);
  RegisterClass(&wc);
  wc.style = CS_DBLCLKS;
  wc.lpszClassName = kClicksClass;
  RegisterClass(&wc);
}

// Dispatches everything waiting, as a program's loop would, without blocking.
inline void pump(HACCEL accelerators = nullptr, HWND accelerator_window = nullptr) {
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) continue;
    if (accelerators && TranslateAccelerator(accelerator_window, accelerators, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

class WinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    register_classes();
    plat_clock_use_fake(kStart);
    handler() = nullptr;
  }
  void TearDown() override {
    handler() = nullptr;
    plat_cancel_scheduled_input();
    for (auto at = windows_.rbegin(); at != windows_.rend(); ++at)
      if (IsWindow(*at)) DestroyWindow(*at);
    ReleaseCapture();
    for (WPARAM key : {VK_SHIFT, VK_CONTROL, VK_MENU}) plat_inject_key(key, false);
    pump();
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    plat_clock_use_real();
  }

  // A window the test owns; destroyed at the end of the test.
  HWND make(const char* cls, uint32_t style, int x, int y, int w, int h, HWND parent = nullptr,
            uint32_t ex_style = 0, uintptr_t id = 0) {
    HWND hwnd = CreateWindowEx(ex_style, cls, "", style, x, y, w, h, parent,
                               reinterpret_cast<HMENU>(id), nullptr, nullptr);
    if (hwnd) windows_.push_back(hwnd);
    return hwnd;
  }
  HWND top(int x, int y, int w, int h, const char* cls = kPlainClass) {
    return make(cls, WS_OVERLAPPEDWINDOW, x, y, w, h);
  }
  HWND child(HWND parent, int x, int y, int w, int h, uintptr_t id = 1,
             const char* cls = kPlainClass) {
    return make(cls, WS_CHILD | WS_VISIBLE, x, y, w, h, parent, 0, id);
  }

  std::vector<HWND> windows_;
};

}  // namespace wintest
