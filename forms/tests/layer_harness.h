// Test harness of the window layer: each test runs the layer's whole WinMain with the
// test's own body as the program's app_main, on the fake clock, headless, with a settings
// and runtime directory of the test program's own. Input is injected as a mouse and a
// keyboard would give it; the messages the layer reports are kept.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "forms/layer.h"
#include "forms/layer_internal.h"
#include "platform/tests/scratch.h"
#include "platform/win/clock.h"
#include "platform/win/surface.h"
#include "platform/win/window_input.h"

namespace layertest {

constexpr DWORD kStart = 100000;  // the fake clock at the start of a test

// What the program hooks of the test program do (layer_harness.cpp).
struct Program {
  std::function<void(int argc, char** argv)> body;
  std::function<LRESULT(HWND, UINT, WPARAM, LPARAM, bool* taken)> window_proc;
  std::vector<std::string> messages;  // what reached qz_printf_ui
  int may_close = 1;                   // app_close_query's answer
  uint32_t style = WS_VSCROLL | WS_HSCROLL;  // app_window_style's answer
  std::function<int(int, int, int, int, int)> paint;  // app_paint_window, when set
};
Program& program();

// Screen pixels as 0x00RRGGBB.
std::vector<uint32_t> screen_pixels();
uint32_t screen_pixel(const std::vector<uint32_t>& pixels, int x, int y);

// Writes the w x h screen pixels from `o` on as a PPM; false when it cannot be written.
bool write_area(const std::string& path, const std::vector<uint32_t>& pixels, POINT o, int w,
                int h);
// Pixels that differ between two images, as ImageMagick's compare counts them; -1 when it
// cannot run.
long differing_pixels(const std::string& a, const std::string& b);

// A window's drawing area origin in screen pixels.
POINT origin_of(int window);
// A new displayed window over the region x0, y0 - x1, y1; its number.
int shown_window(int x0, int y0, int x1, int y1);

class LayerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs WinMain with `body` as app_main (the screen configured at `depth` first); the
  // exit status.
  int run(std::function<void()> body, int depth = 8, std::vector<std::string> args = {});

  // Injected input at the pointer, the clock moved by `after` ms first.
  static void move_to(int x, int y);
  static void button(int which, bool down, DWORD after = 0);
  static void key(WPARAM vk, bool down = true);
  static void press_key(WPARAM vk);
  static void advance(DWORD ms) { plat_clock_advance(ms); }
  // Restores the screen window and sizes it so that its client area is w x h.
  static void size_screen(int w, int h);
};

}  // namespace layertest
