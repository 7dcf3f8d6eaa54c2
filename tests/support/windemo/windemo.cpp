// windemo: the window system's demonstration. Two overlapping windows, one with lines and
// fills, the other with colour ramps from a logical palette (realised at 8 bits); a left click draws a mark where it lands and
// prints "WM_LBUTTONDOWN x y" (client coordinates); Escape ends the program. With a
// display (or SDL_VIDEODRIVER=dummy) the screen is presented in an SDL window; without
// one it runs headless. A test tool; not installed.
//
// Usage: windemo [--frames N] [--timeout MS] [--dump FILE.ppm] [--depth BITS]
// Prints, in this order: "screen W H DEPTH", "window back|front client X Y W H" (screen
// position and size of each client area), "presenter on|off", "ready" once both windows
// are painted and shown, then for each click its line and "shown N" once the frame with
// the N-th mark was presented.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win/gdi.h"
#include "platform/win/gdi_text.h"
#include "platform/win/present/present.h"
#include "platform/win/surface.h"
#include "platform/win/window.h"

namespace {

constexpr const char* kClassName = "WinDemo";
constexpr UINT kFrameTimer = 1;
constexpr UINT kFrameMs = 15;
constexpr int kScreenWidth = 1024, kScreenHeight = 768;
constexpr int kMarkHalf = 3;  // a mark is 7 x 7 pixels
constexpr COLORREF kMarkColour = RGB(255, 0, 0);
constexpr int kRampSteps = 64;
// The ramp window's logical palette: a grey ramp, then red to blue.
constexpr int kRampEntries = 2 * kRampSteps;

struct Options {
  long frames = 0;      // 0: no limit
  long timeout_ms = 0;  // 0: no limit
  int depth = 24;
  std::string dump;
};

struct Demo {
  Options options;
  HWND back = nullptr, front = nullptr;
  std::vector<std::pair<HWND, POINT>> marks;
  HPALETTE ramp = nullptr;
  long frames = 0;
  DWORD start = 0;
  bool ready = false;
  size_t clicks_shown = 0;
};
Demo g_demo;

// Selects a new pen or brush for the scope, then puts back the old one and deletes it.
class Selected {
 public:
  Selected(HDC dc, HGDIOBJ object) : dc_(dc), object_(object), old_(SelectObject(dc, object)) {}
  ~Selected() {
    SelectObject(dc_, old_);
    DeleteObject(object_);
  }
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;

 private:
  HDC dc_;
  HGDIOBJ object_, old_;
};

void fill_colour(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

void line(HDC dc, int x0, int y0, int x1, int y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

// A label in the window's text colour on its background.
void label(HDC dc, int x, int y, const char* text) {
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  TextOut(dc, x, y, text, int(std::strlen(text)));
}

void draw_mark(HDC dc, POINT at) {
  fill_colour(dc, RECT{at.x - kMarkHalf, at.y - kMarkHalf, at.x + kMarkHalf + 1, at.y + kMarkHalf + 1},
              kMarkColour);
}

// ---- The two windows ---------------------------------------------------------------------
void paint_lines_and_fills(HDC dc, const RECT& client) {
  label(dc, 20, 2, "Fills, and lines without their end points");
  const COLORREF fills[] = {RGB(0, 0, 128), RGB(0, 128, 0), RGB(128, 128, 0), RGB(0, 128, 128)};
  for (int i = 0; i < 4; ++i) fill_colour(dc, RECT{20 + 60 * i, 20, 70 + 60 * i, 90}, fills[i]);
  // A fan of lines from the bottom-left corner, in four pens.
  const COLORREF pens[] = {RGB(0, 0, 0), RGB(255, 0, 0), RGB(0, 0, 255), RGB(0, 128, 0)};
  for (int i = 0; i <= 24; ++i) {
    Selected pen(dc, CreatePen(PS_SOLID, 1, pens[i % 4]));
    line(dc, 20, client.bottom - 20, 20 + i * 20, 110);
  }
}

PALETTEENTRY ramp_entry(int i) {
  PALETTEENTRY e;
  const int step = i % kRampSteps;
  const BYTE level = static_cast<BYTE>(step * 255 / (kRampSteps - 1));
  e.peRed = level;
  e.peGreen = i < kRampSteps ? level : 0;
  e.peBlue = i < kRampSteps ? level : static_cast<BYTE>(255 - level);
  return e;
}

HPALETTE make_ramp_palette() {
  std::vector<uint8_t> storage(sizeof(LOGPALETTE) + kRampEntries * sizeof(PALETTEENTRY));
  LOGPALETTE* palette = reinterpret_cast<LOGPALETTE*>(storage.data());
  palette->palVersion = 0x300;
  palette->palNumEntries = kRampEntries;
  PALETTEENTRY* entries = palette->palPalEntry;
  for (int i = 0; i < kRampEntries; ++i) entries[i] = ramp_entry(i);
  return CreatePalette(palette);
}

// On a palette screen the ramp draws with its palette's entries (exact once realised);
// on a true-colour one with their colours.
COLORREF ramp_colour(HDC dc, int i) {
  if (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) return PALETTEINDEX(WORD(i));
  const PALETTEENTRY e = ramp_entry(i);
  return RGB(e.peRed, e.peGreen, e.peBlue);
}

// Realises the ramp's palette for the window: in the foreground when it is the active
// window. Gives how many system slots changed.
UINT realise_ramp(HWND hwnd, bool repaint) {
  HDC dc = GetDC(hwnd);
  HPALETTE old = SelectPalette(dc, g_demo.ramp, GetActiveWindow() != hwnd);
  const UINT changed = RealizePalette(dc);
  SelectPalette(dc, old, 1);
  ReleaseDC(hwnd, dc);
  if (changed && repaint) InvalidateRect(hwnd, nullptr, 0);
  return changed;
}

void paint_ramp(HDC dc, const RECT& client) {
  label(dc, 20, 2, "A logical palette of two ramps");
  HPALETTE old = SelectPalette(dc, g_demo.ramp, 0);
  RealizePalette(dc);
  const int band = std::max(1, (client.right - 40) / kRampSteps);
  for (int i = 0; i < kRampSteps; ++i) {
    fill_colour(dc, RECT{20 + i * band, 20, 20 + (i + 1) * band, 80}, ramp_colour(dc, i));
    fill_colour(dc, RECT{20 + i * band, 90, 20 + (i + 1) * band, 150},
                ramp_colour(dc, kRampSteps + i));
  }
  SelectPalette(dc, old, 1);
  Selected pen(dc, CreatePen(PS_SOLID, 1, RGB(0, 0, 0)));
  for (int y = 170; y < client.bottom - 10; y += 12) line(dc, 20, y, client.right - 20, y + 6);
}

LRESULT demo_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT client;
      GetClientRect(hwnd, &client);
      if (hwnd == g_demo.back)
        paint_lines_and_fills(dc, client);
      else
        paint_ramp(dc, client);
      for (const auto& [window, at] : g_demo.marks)
        if (window == hwnd) draw_mark(dc, at);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN: {
      POINT at;
      at.x = GET_X_LPARAM(lparam);
      at.y = GET_Y_LPARAM(lparam);
      std::printf("WM_LBUTTONDOWN %d %d\n", at.x, at.y);
      std::fflush(stdout);
      g_demo.marks.emplace_back(hwnd, at);
      HDC dc = GetDC(hwnd);
      draw_mark(dc, at);
      ReleaseDC(hwnd, dc);
      return 0;
    }
    case WM_QUERYNEWPALETTE:
      return hwnd == g_demo.front ? LRESULT(realise_ramp(hwnd, true)) : 0;
    case WM_PALETTECHANGED:
      if (hwnd == g_demo.front && reinterpret_cast<HWND>(wparam) != hwnd) realise_ramp(hwnd, true);
      return 0;
    case WM_KEYDOWN:
      if (wparam == VK_ESCAPE) PostQuitMessage(0);
      return 0;
    case WM_DESTROY:
      if (hwnd == g_demo.back) g_demo.back = nullptr;
      if (hwnd == g_demo.front) g_demo.front = nullptr;
      if (!g_demo.back && !g_demo.front) PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProc(hwnd, message, wparam, lparam);
  }
}

bool needs_paint(HWND hwnd) {
  RECT r;
  return hwnd && GetUpdateRect(hwnd, &r, 0);
}

// One frame: the display is pumped, and the limits are checked.
void frame_tick(HWND, UINT, uintptr_t, DWORD) {
  ++g_demo.frames;
  if (!plat_present_pump()) PostQuitMessage(0);
  if (!g_demo.ready && !needs_paint(g_demo.back) && !needs_paint(g_demo.front) && g_demo.frames > 1) {
    g_demo.ready = true;
    std::printf("ready\n");
  }
  if (g_demo.ready && g_demo.clicks_shown < g_demo.marks.size()) {
    g_demo.clicks_shown = g_demo.marks.size();
    std::printf("shown %zu\n", g_demo.clicks_shown);
  }
  std::fflush(stdout);
  const Options& o = g_demo.options;
  if ((o.frames && g_demo.frames >= o.frames) ||
      (o.timeout_ms && GetTickCount() - g_demo.start >= DWORD(o.timeout_ms)))
    PostQuitMessage(0);
}

void print_client(const char* name, HWND hwnd) {
  POINT origin;
  ClientToScreen(hwnd, &origin);
  RECT client;
  GetClientRect(hwnd, &client);
  std::printf("window %s client %d %d %d %d\n", name, origin.x, origin.y, client.right, client.bottom);
}

bool parse_number(const char* text, long* out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno || *end || v < 0) return false;
  *out = v;
  return true;
}

bool parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    long n = 0;
    if (arg == "--frames" && parse_number(value, &n)) {
      o->frames = n;
    } else if (arg == "--timeout" && parse_number(value, &n)) {
      o->timeout_ms = n;
    } else if (arg == "--depth" && parse_number(value, &n) &&
               (n == 4 || n == 8 || n == 15 || n == 16 || n == 24)) {
      o->depth = int(n);
    } else if (arg == "--dump" && value && *value) {
      o->dump = value;
    } else {
      return false;
    }
    ++i;
  }
  return true;
}

// The desktop before any window is shown.
void paint_desktop() {
  HDC dc = GetDC(nullptr);
  fill_colour(dc, RECT{0, 0, kScreenWidth, kScreenHeight}, GetSysColor(COLOR_BACKGROUND));
  ReleaseDC(nullptr, dc);
}

}  // namespace

int main(int argc, char** argv) {
  Options& o = g_demo.options;
  if (!parse(argc, argv, &o)) {
    std::fprintf(stderr,
                 "usage: windemo [--frames N] [--timeout MS] [--dump FILE.ppm] "
                 "[--depth 4|8|15|16|24]\n");
    return 2;
  }
  plat_screen_configure(kScreenWidth, kScreenHeight, o.depth);
  std::printf("screen %d %d %d\n", kScreenWidth, kScreenHeight, plat_screen_depth());
  paint_desktop();

  WNDCLASS wc;
  wc.lpfnWndProc = demo_proc;
  wc.lpszClassName = kClassName;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_WINDOW + 1));
  if (!RegisterClass(&wc)) return 1;
  g_demo.ramp = make_ramp_palette();
  g_demo.back = CreateWindowEx(0, kClassName, "Lines and fills", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                               60, 50, 560, 420, nullptr, nullptr, nullptr, nullptr);
  g_demo.front = CreateWindowEx(0, kClassName, "Colour ramp", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                380, 260, 560, 420, nullptr, nullptr, nullptr, nullptr);
  if (!g_demo.back || !g_demo.front) return 1;
  print_client("back", g_demo.back);
  print_client("front", g_demo.front);
  std::printf("presenter %s\n", plat_present_open() ? "on" : "off");
  std::fflush(stdout);

  g_demo.start = GetTickCount();
  SetTimer(nullptr, kFrameTimer, kFrameMs, frame_tick);
  MSG msg;
  while (GetMessage(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  int status = 0;
  if (!o.dump.empty() && !plat_screen_dump_ppm(o.dump.c_str())) {
    std::fprintf(stderr, "windemo: cannot write %s\n", o.dump.c_str());
    status = 1;
  }
  plat_present_close();
  DeleteObject(g_demo.ramp);
  return status;
}
