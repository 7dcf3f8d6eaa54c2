// The test program's hooks (app_main runs the test's body) and the harness's runs.

#include "forms/tests/layer_harness.h"

#include <cstdio>
#include <cstdlib>

#include "platform/win/gdi.h"

namespace layertest {

namespace {

// Settings, runtime and temporary places of this test program's own, set before any
// window has a title (the title registry keeps the directory it first opened).
class Dirs : public ::testing::Environment {
 public:
  // Both directories are created before the variables that name them are set, and a failed scratch
  // directory ends the set-up at the assertion, with the environment untouched.
  void SetUp() override {
    ASSERT_TRUE(scratch_.ok());
    std::filesystem::create_directories(scratch_ / "settings");
    std::filesystem::create_directories(scratch_ / "runtime");
    settings_ = std::make_unique<ScopedEnv>("ORVANTA_WINDIR", (scratch_ / "settings").c_str());
    runtime_ = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", (scratch_ / "runtime").c_str());
    // Headless: no presenter opens, whatever display the tests run under.
    display_ = std::make_unique<ScopedEnv>("DISPLAY", nullptr);
    wayland_ = std::make_unique<ScopedEnv>("WAYLAND_DISPLAY", nullptr);
    driver_ = std::make_unique<ScopedEnv>("SDL_VIDEODRIVER", nullptr);
  }

 private:
  // Declared first, so destroyed last: members go in reverse order, and the variables pointing
  // into the directory are dropped before it.
  ScratchDir scratch_;
  std::unique_ptr<ScopedEnv> settings_, runtime_, display_, wayland_, driver_;
};

// The initialiser runs before main, so the environment is registered by the time the tests start.
// googletest takes ownership of the object; the pointer is never read.
[[maybe_unused]] ::testing::Environment* const dirs =
    ::testing::AddGlobalTestEnvironment(new Dirs);

}  // namespace

Program& program() {
  static Program p;
  return p;
}

std::vector<uint32_t> screen_pixels() {
  int w = 0, h = 0;
  plat_screen_size(&w, &h);
  std::vector<uint32_t> pixels(size_t(w) * size_t(h));
  plat_screen_copy_rgb(pixels.data(), w);
  return pixels;
}

// The row width is asked for again here, so `pixels` must have been taken at the present screen
// size, and x, y must lie on the screen. At a width of 1024, the pixel (3, 2) is element 2 * 1024
// + 3 = 2051.
uint32_t screen_pixel(const std::vector<uint32_t>& pixels, int x, int y) {
  int w = 0, h = 0;
  plat_screen_size(&w, &h);
  return pixels[size_t(y) * size_t(w) + size_t(x)];
}

POINT origin_of(int window) {
  POINT p{0, 0};
  ClientToScreen(Inq_win_hwnd(window), &p);
  return p;
}

int shown_window(int x0, int y0, int x1, int y1) {
  int w = 0;
  Create_win(0, x0, y0, x1, y1, &w);
  Display_win(w);
  return w;
}

void LayerTest::SetUp() {
  program() = Program();
  Layer_fail_allocation(nullptr);
  plat_clock_use_fake(kStart);
}

// Scheduled input is cancelled and the modifier keys released before the queue is drained, so that
// messages from the releases do not stay for the next test. Resetting the program last drops hooks
// that may refer to the finished test's locals.
void LayerTest::TearDown() {
  plat_cancel_scheduled_input();
  for (WPARAM k : {VK_SHIFT, VK_CONTROL, VK_MENU}) plat_inject_key(k, false);
  Layer_fail_allocation(nullptr);
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  plat_clock_use_real();
  program() = Program();
}

int LayerTest::run(std::function<void()> body, int depth, std::vector<std::string> args) {
  plat_screen_configure(1024, 768, depth);
  // The hook refers to run's own parameter, so it may be called only until WinMain returns below.
  program().body = [&](int, char**) { body(); };
  std::vector<std::string> words = {"layer_tests"};
  words.insert(words.end(), args.begin(), args.end());
  // The pointers lead into the strings of `words`, which must not change from here on. The closing
  // null is not counted: one extra argument gives a count of 2 and three pointers.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return WinMain(int(words.size()), argv.data(), nullptr);
}

void LayerTest::move_to(int x, int y) { plat_inject_mouse_move(x, y); }

void LayerTest::button(int which, bool down, DWORD after) {
  if (after) plat_clock_advance(after);
  plat_inject_button(which, down);
}

void LayerTest::size_screen(int w, int h) {
  HWND screen = Inq_screen_window();
  ShowWindow(screen, SW_RESTORE);
  Pump_messages();
  // Scroll bars come and go with the size: a few rounds settle it.
  for (int round = 0; round < 4; ++round) {
    RECT outer, client;
    GetWindowRect(screen, &outer);
    GetClientRect(screen, &client);
    if (client.right == w && client.bottom == h) break;
    // Outer less client size is what frame and bars take, and it is added to the wanted size. An
    // outer width of 640 with a client width of 620 gives 820 for a wanted 800.
    MoveWindow(screen, 0, 0, outer.right - outer.left + w - client.right,
               outer.bottom - outer.top + h - client.bottom, 1);
    Pump_messages();
  }
}

void LayerTest::key(WPARAM vk, bool down) { plat_inject_key(vk, down); }

void LayerTest::press_key(WPARAM vk) {
  plat_inject_key(vk, true);
  plat_inject_key(vk, false);
}

bool write_area(const std::string& path, const std::vector<uint32_t>& px, POINT o, int w,
                int h) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  std::fprintf(out, "P6\n%d %d\n255\n", w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t p = screen_pixel(px, o.x + x, o.y + y);
      const unsigned char rgb[3] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
      std::fwrite(rgb, 1, 3, out);
    }
  // Buffered bytes may reach the disk only at the close, so its result also counts as a write
  // failure.
  return std::fclose(out) == 0;
}

long differing_pixels(const std::string& a, const std::string& b) {
  // compare prints its count on stderr, which is sent into the pipe; `null:` discards the
  // difference image.
  const std::string command = "/usr/bin/compare -metric AE '" + a + "' '" + b + "' null: 2>&1";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  char text[64] = {};
  const bool read = std::fgets(text, sizeof text, p) != nullptr;
  pclose(p);
  return read ? std::strtol(text, nullptr, 10) : -1;
}

}  // namespace layertest

using namespace layertest;

int app_main(int argc, char** argv, char**) {
  if (program().body) program().body(argc, argv);
  return 0;
}

LRESULT app_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (program().window_proc) {
    bool taken = false;
    const LRESULT result = program().window_proc(hwnd, message, wparam, lparam, &taken);
    // The hook's result counts only when it set `taken`; otherwise the message goes on to the
    // default handling, so a hook can watch messages without answering them.
    if (taken) return result;
  }
  return DefWindowProc(hwnd, message, wparam, lparam);
}

int app_close_query() { return program().may_close; }
uint32_t app_window_style() { return program().style; }

int app_paint_window(int window, int x0, int y0, int x1, int y1) {
  if (program().paint) return program().paint(window, x0, y0, x1, y1);
  return 0;
}

int qz_printf_ui(int, const char* text) {
  // The text is copied into a string, so the caller may reuse its buffer.
  program().messages.push_back(text);
  return 0;
}
