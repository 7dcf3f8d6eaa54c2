// The window layer's program hooks for benchmarks that draw through the layer: the
// application is whatever body layer_program::run was handed; windows are all drawing
// area, and text for the user goes to standard error.
#include "bench/layer_program.h"

#include <cstdio>
#include <string>
#include <utility>

#include "forms/layer.h"
#include "platform/win/surface.h"

namespace {

std::function<void()> g_body;  // what app_main runs inside the layer

}  // namespace

namespace layer_program {

void run(const char* name, std::function<void()> body) {
  g_body = std::move(body);
  std::string program = name;
  char* argv[] = {program.data(), nullptr};
  WinMain(1, argv, environ);
  g_body = nullptr;
}

}  // namespace layer_program

int app_main(int, char**, char**) {
  if (g_body) g_body();
  return 0;
}
LRESULT app_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProc(hwnd, message, wparam, lparam);
}
// The screen window is all drawing area: no frame, no scroll bars.
int app_window_framed() { return 0; }
uint32_t app_window_style() { return 0; }

int qz_printf_ui(int, const char* text) {
  std::fputs(text ? text : "", stderr);
  return 0;
}
