// scriptdemo: the input scripts' test program. One framed window whose procedure prints
// the input messages it takes; nothing in it starts the script: the window system's first
// message loop takes the one ORVANTA_INPUT_SCRIPT names. A test tool; not installed.
//
// Usage: scriptdemo [--inject] [--chdir DIR] [--busy | --held]
// Prints "client X Y W H" (its client area on the screen), then one line per message:
// mouse messages "NAME KEYS X Y t=TIME" (MK_* flags in hex, client coordinates), keys
// "NAME VK BITS t=TIME" (hex), characters "WM_CHAR CODE t=TIME", "moved X Y" for WM_MOVE
// (the client area's new place), "work N" for each of the three messages a left click
// posts in turn, "mark WORD t=TIME" for the script verb "mark" (one word, else refused),
// "released t=TIME" when a held press ends (--held), and "quit t=TIME" when its loop ends.
// The client area is blue, green from 1000 ms on, and red once clicked. A 16 ms timer runs
// all the while.
// --inject runs on the fake clock with scripts/click_end.txt's input scheduled by hand
// instead (a click at 250, 170 at 100 ms, End at 200 ms, the end at 300 ms); --chdir
// changes directory before the loop; --busy makes the first click sleep for ever without
// looking for messages; --held makes a left press repeat a command until its release, taking
// the messages that come between rounds but never waiting for them.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "platform/paths.h"
#include "platform/win/clock.h"
#include "platform/win/gdi.h"
#include "platform/win/input_script.h"
#include "platform/win/surface.h"
#include "platform/win/trace.h"
#include "platform/win/window.h"
#include "platform/win/window_input.h"

namespace {

constexpr const char* kClassName = "ScriptDemo";
constexpr int kScreenWidth = 640, kScreenHeight = 480, kScreenDepth = 24;
constexpr int kWindowX = 100, kWindowY = 80, kWindowWidth = 300, kWindowHeight = 200;
constexpr UINT kFrameTimer = 1, kFrameMs = 16;
constexpr UINT kGreenTimer = 2, kGreenMs = 1000;
constexpr UINT kQuitTimer = 3;
constexpr UINT kWork = WM_USER + 1;
constexpr WPARAM kWorkSteps = 3;
constexpr COLORREF kBlue = RGB(0, 0, 255), kGreen = RGB(0, 255, 0), kRed = RGB(255, 0, 0);
// The input of scripts/click_end.txt.
constexpr int kClickX = 250, kClickY = 170;
constexpr DWORD kClickAt = 100, kEndKeyAt = 200, kQuitAt = 300;

struct Demo {
  bool busy = false;
  bool held = false;
  bool down = false;  // --held: the left button is down
  bool clicked = false;
  bool green = false;
};
Demo g_demo;

bool is_mouse(UINT m) {
  return m == WM_MOUSEMOVE || (m >= WM_LBUTTONDOWN && m <= WM_MBUTTONDBLCLK);
}
bool is_key(UINT m) {
  return m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP;
}

void print_line(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void print_message(UINT message, WPARAM wparam, LPARAM lparam) {
  const std::string name = plat_message_name(message);
  const unsigned long t = GetMessageTime();
  char line[160];
  if (is_mouse(message)) {
    std::snprintf(line, sizeof line, "%s 0x%lx %d %d t=%lu", name.c_str(),
                  static_cast<unsigned long>(wparam), GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam), t);
  } else if (is_key(message)) {
    std::snprintf(line, sizeof line, "%s 0x%lx 0x%lx t=%lu", name.c_str(),
                  static_cast<unsigned long>(wparam), static_cast<unsigned long>(lparam) & 0xFFFFFFFFul, t);
  } else {
    std::snprintf(line, sizeof line, "%s %lu t=%lu", name.c_str(), static_cast<unsigned long>(wparam), t);
  }
  print_line(line);
}

void sleep_for_ever() {
  // Sleep moves the fake clock on, so the script's later lines come due and wait.
  for (;;) {
    Sleep(1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// A command that repeats while the left button is held down, as a viewer's held menu entry
// does: it looks for messages between rounds and never waits for them, so the clock stands
// still. A round takes a millisecond of real time (its drawing).
void repeat_while_held() {
  g_demo.down = true;
  while (g_demo.down) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  print_line("released t=" + std::to_string(GetTickCount()));
}

LRESULT demo_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (is_mouse(message) || is_key(message) || message == WM_CHAR || message == WM_SYSCHAR)
    print_message(message, wparam, lparam);
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT client;
      GetClientRect(hwnd, &client);
      HBRUSH brush = CreateSolidBrush(g_demo.clicked ? kRed : g_demo.green ? kGreen : kBlue);
      FillRect(dc, &client, brush);
      DeleteObject(brush);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
      if (g_demo.busy) sleep_for_ever();
      if (g_demo.held) repeat_while_held();
      g_demo.clicked = true;
      InvalidateRect(hwnd, nullptr, 0);
      PostMessage(hwnd, kWork, 1, 0);
      return 0;
    case WM_LBUTTONUP:
      g_demo.down = false;
      return DefWindowProc(hwnd, message, wparam, lparam);
    case kWork:
      print_line("work " + std::to_string(wparam));
      if (wparam < kWorkSteps) PostMessage(hwnd, kWork, wparam + 1, 0);
      return 0;
    case WM_MOVE:
      print_line("moved " + std::to_string(GET_X_LPARAM(lparam)) + " " +
                 std::to_string(GET_Y_LPARAM(lparam)));
      return 0;
    case WM_TIMER:
      if (wparam == kGreenTimer) {
        KillTimer(hwnd, kGreenTimer);
        g_demo.green = true;
        InvalidateRect(hwnd, nullptr, 0);
      } else if (wparam == kQuitTimer) {
        PostQuitMessage(0);
      }
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProc(hwnd, message, wparam, lparam);
  }
}

// What scripts/click_end.txt gives, scheduled by hand.
void schedule_click_end(HWND hwnd) {
  plat_schedule_mouse_move(kClickAt, kClickX, kClickY);
  plat_schedule_button(kClickAt, PLAT_BUTTON_LEFT, true);
  plat_schedule_button(kClickAt, PLAT_BUTTON_LEFT, false);
  plat_schedule_key(kEndKeyAt, VK_END, true);
  plat_schedule_key(kEndKeyAt, VK_END, false);
  SetTimer(hwnd, kQuitTimer, kQuitAt, nullptr);
}

bool mark(const PLAT_SCRIPT_ARGS& args) {
  if (args.words.size() != 1) return false;
  print_line("mark " + args.words[0] + " t=" + std::to_string(GetTickCount()));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool inject = false;
  std::string chdir_to;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--inject") {
      inject = true;
    } else if (arg == "--busy") {
      g_demo.busy = true;
    } else if (arg == "--held") {
      g_demo.held = true;
    } else if (arg == "--chdir" && i + 1 < argc) {
      chdir_to = argv[++i];
    } else {
      std::fprintf(stderr, "usage: scriptdemo [--inject] [--chdir DIR] [--busy | --held]\n");
      return 2;
    }
  }
  if (inject) plat_clock_use_fake(0);
  plat_screen_configure(kScreenWidth, kScreenHeight, kScreenDepth);
  plat_input_script_register("mark", mark);

  WNDCLASS wc;
  wc.lpfnWndProc = demo_proc;
  wc.lpszClassName = kClassName;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  if (!RegisterClass(&wc)) return 1;
  HWND hwnd = CreateWindowEx(0, kClassName, "Script demo", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                             kWindowX, kWindowY, kWindowWidth, kWindowHeight, nullptr, nullptr,
                             nullptr, nullptr);
  if (!hwnd) return 1;
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  RECT client;
  GetClientRect(hwnd, &client);
  std::printf("client %d %d %d %d\n", origin.x, origin.y, client.right, client.bottom);
  std::fflush(stdout);
  ShowWindow(hwnd, SW_SHOWNORMAL);
  SetTimer(hwnd, kFrameTimer, kFrameMs, nullptr);
  SetTimer(hwnd, kGreenTimer, kGreenMs, nullptr);
  if (inject) schedule_click_end(hwnd);
  if (!chdir_to.empty() && !plat_chdir(chdir_to)) {
    std::fprintf(stderr, "scriptdemo: cannot enter %s\n", chdir_to.c_str());
    return 1;
  }

  MSG msg;
  while (GetMessage(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  print_line("quit t=" + std::to_string(GetTickCount()));
  return 0;
}
