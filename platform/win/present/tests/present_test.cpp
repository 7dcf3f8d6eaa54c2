// The presenter on SDL's dummy driver: it opens only with a display, shows the screen when
// it changed, turns SDL's keys, mouse and drops into the window system's input, and shows
// the window system's cursor.

#include "platform/win/present/present.h"

#include <SDL2/SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/win/dialog.h"
#include "platform/win/drop.h"
#include "platform/win/gdi_internal.h"
#include "platform/win/help.h"
#include "platform/win/surface.h"
#include "platform/win/tests/harness.h"
#include "platform/win/tests/stub_program.h"

namespace {

using namespace wintest;

// Sets an environment variable for the life of the object, putting back what was there.
class EnvSetting {
 public:
  // A null value is written as "NAME=", the same text the destructor writes for a variable that
  // was not set before. The old value is copied into old_ before plat_putenv runs, so putting it
  // back does not lean on the pointer plat_getenv returned.
  EnvSetting(const char* name, const char* value) : name_(name) {
    const char* old = plat_getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    plat_putenv((name_ + "=" + (value ? value : "")).c_str());
  }
  ~EnvSetting() { plat_putenv((name_ + "=" + (had_ ? old_ : "")).c_str()); }

 private:
  std::string name_, old_;
  bool had_ = false;
};

// Finds the window by its title among SDL's ids 1 to 63, so the title here must match the
// presenter's. With no presenter open it gives null, and the pushed events and shown() depend on
// it finding one.
SDL_Window* presenter_window() {
  for (Uint32 id = 1; id < 64; ++id) {
    SDL_Window* w = SDL_GetWindowFromID(id);
    if (w && std::strcmp(SDL_GetWindowTitle(w), "Orvanta") == 0) return w;
  }
  return nullptr;
}

// The size SetUp gives the screen. The pixel vectors are laid out by it, row after row: (x, y) is
// at y * 160 + x.
constexpr int kWidth = 160, kHeight = 120;

// What the display window shows, as 0x00RRGGBB words.
std::vector<uint32_t> shown() {
  std::vector<uint32_t> pixels(kWidth * kHeight);
  SDL_Renderer* renderer = SDL_GetRenderer(presenter_window());
  // An EXPECT, because gtest's ASSERT macros need a function that returns void. Without a renderer
  // the failure is recorded and an all-zero picture comes back.
  EXPECT_NE(renderer, nullptr);
  if (renderer) {
    // The pitch is in bytes: 160 pixels of 4 bytes make 640.
    EXPECT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB888, pixels.data(),
                                   kWidth * 4),
              0)
        << SDL_GetError();
  }
  // The top byte of SDL's RGB888 word holds no colour, so it is cleared before the words are
  // compared with those of screen_rgb().
  for (uint32_t& p : pixels) p &= 0x00FFFFFF;
  return pixels;
}

// What the screen holds, as the presenter is meant to show it.
std::vector<uint32_t> screen_rgb() {
  std::vector<uint32_t> pixels(kWidth * kHeight);
  plat_screen_copy_rgb(pixels.data(), kWidth);
  return pixels;
}

// Writes a pattern of colours straight into the screen surface; `announce` says whether
// the change is recorded (the screen's generation moves).
void paint_screen(uint32_t seed, bool announce) {
  {
    // The inner block ends the hold on gdi_lock before screen_changed() is called below.
    std::lock_guard<std::mutex> hold(platwin::gdi_lock());
    platwin::Surface& screen = platwin::screen_locked();
    // Neighbouring pixels differ by 0x010203, and another seed shifts the whole picture by one
    // amount. Between seeds 1 and 2 that is 0x3779B1 in the low 24 bits, so the two pictures
    // differ at every pixel.
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        screen.put(x, y, (seed * 0x9E3779B1u + uint32_t(y * kWidth + x) * 0x10203u) & 0xFFFFFF);
  }
  if (announce) platwin::screen_changed();
}

// SDL copies the event into its queue and answers 1; 0 means a filter dropped it and a negative
// number is an error. A failed ASSERT leaves just this function, so the calling test runs on.
void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

// Fills in the keycode but leaves the scancode and the modifiers zero. A shifted character
// therefore needs an SDLK_LSHIFT event of its own around the key.
void push_key(SDL_Keycode key, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = key;
  e.key.windowID = SDL_GetWindowID(presenter_window());
  push(e);
}

// x and y are points of the display, so tests convert client points with ClientToScreen first.
void push_motion(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = SDL_GetWindowID(presenter_window());
  e.motion.x = x;
  e.motion.y = y;
  push(e);
}

// The event carries its own position, so a press can land somewhere no motion event went before.
void push_button(Uint8 button, bool down, int x, int y) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.windowID = SDL_GetWindowID(presenter_window());
  e.button.button = button;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = 1;
  e.button.x = x;
  e.button.y = y;
  push(e);
}

struct Taken {
  std::vector<std::pair<UINT, WPARAM>> keys;  // key-down messages and characters
  std::vector<MSG> mouse;                     // button messages
};

// Takes the window system's messages as a program's loop would (with TranslateMessage).
Taken take_messages() {
  Taken got;
  MSG msg;
  // PeekMessage does not wait, so the loop ends once the queue is empty. Characters that
  // TranslateMessage adds are picked up by a later turn of this same loop and land in the same
  // Taken.
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    switch (msg.message) {
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
      case WM_CHAR:
      case WM_SYSCHAR:
        got.keys.emplace_back(msg.message, msg.wParam);
        break;
      // Releases of the right and middle buttons are not recorded, which matters to tests that
      // count the mouse messages.
      case WM_LBUTTONDOWN:
      case WM_LBUTTONUP:
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN:
        got.mouse.push_back(msg);
        break;
      default:
        break;
    }
    TranslateMessage(&msg);
    // Dispatching runs the test's handler(), so answers to WM_SETCURSOR and WM_DROPFILES are given
    // inside take_messages().
    DispatchMessage(&msg);
  }
  return got;
}

class Present : public WinTest {
 protected:
  // The screen gets its size before the presenter opens on it. If the presenter does not open, the
  // ASSERT keeps the test body from running.
  void SetUp() override {
    WinTest::SetUp();
    plat_screen_configure(kWidth, kHeight, 24);
    ASSERT_TRUE(plat_present_open()) << "SDL_VIDEODRIVER=dummy is set by the test's run";
    window_ = top(10, 20, 100, 80);
    ShowWindow(window_, SW_SHOWNORMAL);
    // Takes the messages that creating and showing the window caused, so they are not mixed with
    // those a test provokes.
    pump();
  }
  // Also runs when SetUp failed or the test itself ended the presenter, so plat_present_close() is
  // called here with none open too.
  void TearDown() override {
    plat_present_close();
    WinTest::TearDown();
  }
  HWND window_ = nullptr;
};

TEST(PresentHeadless, NoPresenterWithoutADisplay) {
  // All three are emptied because any one of them could lead SDL to a display or a driver.
  EnvSetting driver("SDL_VIDEODRIVER", nullptr), x11("DISPLAY", nullptr),
      wayland("WAYLAND_DISPLAY", nullptr);
  EXPECT_FALSE(plat_present_open());
  EXPECT_FALSE(plat_present_is_open());
  // True means "carry on": with no presenter the pump has nothing to do, and that must not look
  // like a closed window to a caller's loop.
  EXPECT_TRUE(plat_present_pump());
  plat_present_close();
}

TEST(PresentHeadless, NoPresenterWhenTheNamedDisplayCannotBeReached) {
  // SDL falls back to its off-screen driver, which shows nothing. In a child process:
  // what SDL's fall-back keeps for itself (D-Bus) is not this program's to free.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    EnvSetting driver("SDL_VIDEODRIVER", nullptr), x11("DISPLAY", ":64999"),
        wayland("WAYLAND_DISPLAY", nullptr), runtime("XDG_RUNTIME_DIR", "/nonexistent");
    const bool opened = plat_present_open() || plat_present_is_open();
    // _exit skips destructors and exit handlers, so the child neither puts back the environment,
    // which is its own copy, nor runs the parent's gtest clean-up. The exit code carries the
    // answer: 1 when a presenter opened.
    _exit(opened ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // A child killed by a signal fails here as well, since WIFEXITED is then false.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a presenter opened";
}

TEST_F(Present, ShowsTheScreenOnlyWhenItChanged) {
  paint_screen(1, true);
  ASSERT_TRUE(plat_present_pump());
  const std::vector<uint32_t> first = screen_rgb();
  EXPECT_EQ(shown(), first);

  // The surface now holds picture 2 while its generation still stands at picture 1, so a pump that
  // copied regardless would show up in the next comparison.
  paint_screen(2, false);
  ASSERT_TRUE(plat_present_pump());
  EXPECT_EQ(shown(), first) << "the screen's generation did not move: nothing is copied";

  platwin::screen_changed();
  ASSERT_TRUE(plat_present_pump());
  EXPECT_EQ(shown(), screen_rgb());
  // Proves the check above is not met by the old picture still standing.
  EXPECT_NE(shown(), first);
}

TEST_F(Present, KeysBecomeVirtualKeysAndCharacters) {
  // One key pressed and released with nothing else held. A zero character means that no character
  // message may come, as for the arrows.
  struct Case {
    SDL_Keycode sdl;
    WPARAM vk;  // 0: not passed on
    WPARAM character;
  };
  const Case cases[] = {
      {SDLK_a, 'A', 'a'},          {SDLK_z, 'Z', 'z'},          {SDLK_0, '0', '0'},
      {SDLK_9, '9', '9'},          {SDLK_F1, VK_F1, 0},         {SDLK_F12, VK_F12, 0},
      {SDLK_LEFT, VK_LEFT, 0},     {SDLK_UP, VK_UP, 0},         {SDLK_RIGHT, VK_RIGHT, 0},
      {SDLK_DOWN, VK_DOWN, 0},     {SDLK_HOME, VK_HOME, 0},     {SDLK_END, VK_END, 0},
      {SDLK_PAGEUP, VK_PRIOR, 0},  {SDLK_PAGEDOWN, VK_NEXT, 0}, {SDLK_INSERT, VK_INSERT, 0},
      {SDLK_DELETE, VK_DELETE, 0}, {SDLK_RETURN, VK_RETURN, '\r'},
      {SDLK_ESCAPE, VK_ESCAPE, 0x1B}, {SDLK_TAB, VK_TAB, '\t'}, {SDLK_BACKSPACE, VK_BACK, 0x08},
      {SDLK_SPACE, VK_SPACE, ' '}, {SDLK_LSHIFT, VK_SHIFT, 0}, {SDLK_RSHIFT, VK_SHIFT, 0},
      {SDLK_LCTRL, VK_CONTROL, 0}, {SDLK_RCTRL, VK_CONTROL, 0}, {SDLK_LALT, VK_MENU, 0},
      {SDLK_RALT, VK_MENU, 0},     {SDLK_CAPSLOCK, 0, 0},       {SDLK_KP_5, VK_NUMPAD0 + 5, '5'},
      {SDLK_KP_0, VK_NUMPAD0, '0'}, {SDLK_KP_PLUS, VK_ADD, '+'}, {SDLK_KP_MINUS, VK_SUBTRACT, '-'},
      {SDLK_KP_MULTIPLY, VK_MULTIPLY, '*'}, {SDLK_KP_DIVIDE, VK_DIVIDE, '/'},
      {SDLK_KP_PERIOD, VK_DECIMAL, '.'}, {SDLK_KP_ENTER, VK_RETURN, '\r'},
      {SDLK_SEMICOLON, VK_OEM_1, ';'}, {SDLK_EQUALS, VK_OEM_PLUS, '='},
      {SDLK_COMMA, VK_OEM_COMMA, ','}, {SDLK_MINUS, VK_OEM_MINUS, '-'},
      {SDLK_PERIOD, VK_OEM_PERIOD, '.'}, {SDLK_SLASH, VK_OEM_2, '/'},
      {SDLK_BACKQUOTE, VK_OEM_3, '`'}, {SDLK_LEFTBRACKET, VK_OEM_4, '['},
      {SDLK_BACKSLASH, VK_OEM_5, '\\'}, {SDLK_RIGHTBRACKET, VK_OEM_6, ']'},
      {SDLK_QUOTE, VK_OEM_7, '\''},      {SDLK_PRINTSCREEN, 0, 0},
  };
  // The queue is emptied after each key, so a stray message is blamed on the key that caused it,
  // which SCOPED_TRACE names.
  for (const Case& c : cases) {
    SCOPED_TRACE(SDL_GetKeyName(c.sdl));
    push_key(c.sdl, true);
    push_key(c.sdl, false);
    ASSERT_TRUE(plat_present_pump());
    const Taken got = take_messages();
    std::vector<WPARAM> downs, chars;
    // System messages count like the plain ones, because Alt arrives as WM_SYSKEYDOWN.
    for (const auto& [message, wparam] : got.keys)
      (message == WM_KEYDOWN || message == WM_SYSKEYDOWN ? downs : chars).push_back(wparam);
    // A zero vk expects an empty list: Caps Lock and Print Screen must yield no key-down at all.
    EXPECT_EQ(downs, c.vk ? std::vector<WPARAM>{c.vk} : std::vector<WPARAM>{});
    EXPECT_EQ(chars, c.character ? std::vector<WPARAM>{c.character} : std::vector<WPARAM>{});
    // GetKeyState sets the top bit of its short while a key is down, so a held key reads as
    // negative.
    EXPECT_GE(GetKeyState(int(c.vk)), 0) << "released";
  }
  // Shift held makes capitals and the shifted signs through TranslateMessage.
  push_key(SDLK_LSHIFT, true);
  for (SDL_Keycode k : {SDLK_q, SDLK_SLASH, SDLK_SEMICOLON}) {
    push_key(k, true);
    push_key(k, false);
  }
  push_key(SDLK_LSHIFT, false);
  // All eight events go in at one pump, so Shift is already up when take_messages() starts. The
  // capitals come out right only if the key state follows the messages as they are taken.
  ASSERT_TRUE(plat_present_pump());
  const Taken got = take_messages();
  std::string chars;
  for (const auto& [message, wparam] : got.keys)
    if (message == WM_CHAR) chars += static_cast<char>(wparam);
  EXPECT_EQ(chars, "Q?:");
}

TEST_F(Present, ClicksArriveInClientCoordinatesWithTheirFlags) {
  POINT origin;
  ClientToScreen(window_, &origin);
  push_motion(origin.x + 5, origin.y + 7);
  push_button(SDL_BUTTON_LEFT, true, origin.x + 5, origin.y + 7);
  push_button(SDL_BUTTON_LEFT, false, origin.x + 5, origin.y + 7);
  push_key(SDLK_LSHIFT, true);
  push_button(SDL_BUTTON_RIGHT, true, origin.x + 9, origin.y + 3);  // no motion first
  push_button(SDL_BUTTON_RIGHT, false, origin.x + 9, origin.y + 3);
  push_key(SDLK_LSHIFT, false);
  push_button(SDL_BUTTON_MIDDLE, true, origin.x + 1, origin.y + 2);
  push_button(SDL_BUTTON_MIDDLE, false, origin.x + 1, origin.y + 2);
  ASSERT_TRUE(plat_present_pump());
  const Taken got = take_messages();
  // Six button events were pushed, but take_messages() leaves out the releases of the right and
  // middle buttons.
  ASSERT_EQ(got.mouse.size(), 4u);
  // The flags tell what is held just after the event: the left release has none, and MK_SHIFT
  // shows only for the right press, made between Shift's down and up.
  const struct {
    UINT message;
    WPARAM flags;
    int x, y;
  } expected[] = {{WM_LBUTTONDOWN, MK_LBUTTON, 5, 7},
                  {WM_LBUTTONUP, 0, 5, 7},
                  {WM_RBUTTONDOWN, MK_RBUTTON | MK_SHIFT, 9, 3},
                  {WM_MBUTTONDOWN, MK_MBUTTON, 1, 2}};
  for (size_t i = 0; i < got.mouse.size(); ++i) {
    EXPECT_EQ(got.mouse[i].hwnd, window_);
    EXPECT_EQ(got.mouse[i].message, expected[i].message) << i;
    EXPECT_EQ(got.mouse[i].wParam, expected[i].flags) << i;
    EXPECT_EQ(GET_X_LPARAM(got.mouse[i].lParam), expected[i].x) << i;
    EXPECT_EQ(GET_Y_LPARAM(got.mouse[i].lParam), expected[i].y) << i;
  }
}

TEST_F(Present, LosingTheFocusReleasesHeldKeysAndButtons) {
  POINT origin;
  ClientToScreen(window_, &origin);
  push_key(SDLK_LCTRL, true);
  push_button(SDL_BUTTON_LEFT, true, origin.x + 3, origin.y + 3);
  ASSERT_TRUE(plat_present_pump());
  // Must come before GetKeyState, which reports the state as of the messages taken, not of those
  // still queued.
  take_messages();
  EXPECT_LT(GetKeyState(VK_CONTROL), 0);
  EXPECT_LT(GetKeyState(VK_LBUTTON), 0);
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = SDL_GetWindowID(presenter_window());
  // No key-up or button-up event is pushed: the releases checked below must come from the
  // presenter, which has to remember what it passed on as held.
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  push(e);
  ASSERT_TRUE(plat_present_pump());
  const Taken got = take_messages();
  EXPECT_GE(GetKeyState(VK_CONTROL), 0);
  EXPECT_GE(GetKeyState(VK_LBUTTON), 0);
  ASSERT_FALSE(got.mouse.empty());
  EXPECT_EQ(got.mouse.back().message, WM_LBUTTONUP);
  // A release the presenter already gave is not given twice.
  push_button(SDL_BUTTON_LEFT, false, origin.x + 3, origin.y + 3);
  ASSERT_TRUE(plat_present_pump());
  EXPECT_TRUE(take_messages().mouse.empty());
}

TEST_F(Present, TheCursorHidesWhileTheThreadHidesIt) {
  ASSERT_TRUE(plat_present_pump());
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
  // Changes the thread's show count; the display follows at the next pump. SDL_QUERY reads SDL's
  // state without changing it.
  ShowCursor(0);
  ASSERT_TRUE(plat_present_pump());
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  ShowCursor(1);
  ASSERT_TRUE(plat_present_pump());
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

// The display's input for a menu loop that waits: each step runs at one pump call.
struct MenuSteps {
  HWND window = nullptr;
  HMENU file = nullptr;
  std::vector<std::function<void()>> steps;
  // Index of the next step. It stops at steps.size(), so equality with that size shows that the
  // loop called the pump often enough.
  size_t calls = 0;
  int idles = 0;
  std::vector<uint32_t> shown_before_last;  // the display just before the last step
  std::vector<uint32_t> screen_before_last;
};
// Global because the presenter is handed over as a plain function, which cannot carry captured
// state.
MenuSteps g_menu;

bool pump_menu_steps() {
  // The pump runs before the step, so events a step pushes reach the window system at the next
  // call, one wait of the menu loop later.
  const bool open = plat_present_pump();
  if (g_menu.calls < g_menu.steps.size()) {
    // The pictures are taken before the last step, because that step chooses the item and closes
    // the menu.
    if (g_menu.calls + 1 == g_menu.steps.size()) {
      g_menu.shown_before_last = shown();
      g_menu.screen_before_last = screen_rgb();
    }
    g_menu.steps[g_menu.calls++]();
  }
  return open;
}

TEST_F(Present, TheMenuLoopWaitsForTheDisplaysKeysAndMouse) {
  HMENU bar = CreateMenu();
  g_menu.window = window_;
  g_menu.file = CreatePopupMenu();
  AppendMenu(g_menu.file, MF_STRING, 101, "&Open");
  AppendMenu(g_menu.file, MF_STRING, 102, "&Save");
  AppendMenu(bar, MF_POPUP, reinterpret_cast<uintptr_t>(g_menu.file), "&File");
  SetMenu(window_, bar);
  pump();
  std::vector<WPARAM> commands;
  // Returns false even for the messages it counts, so their usual handling still takes place.
  handler() = [&commands](HWND, UINT m, WPARAM wp, LPARAM, LRESULT*) {
    if (m == WM_COMMAND) commands.push_back(wp);
    if (m == WM_ENTERIDLE && wp == MSGF_MENU) ++g_menu.idles;
    return false;
  };
  // Asked when a step runs, not beforehand, because the pop-up's place is known once it is open.
  // Item positions count from 0, so 1 is "&Save".
  const auto save_rect = [] {
    RECT r{};
    EXPECT_TRUE(GetMenuItemRect(g_menu.window, g_menu.file, 1, &r));
    return r;
  };
  struct Case {
    const char* name;
    std::function<void()> opening;  // SDL events that open the menu
    // One is run per pump. An empty step lets a pump pass without new input.
    std::vector<std::function<void()>> steps;
  };
  RECT file_item;
  ASSERT_TRUE(GetMenuItemRect(window_, bar, 0, &file_item));
  const Case cases[] = {
      {"Alt, then Down, Down and Enter from the display, one pump apart",
       [] {
         // Alt selects the bar, the first Down opens File on "&Open", the second moves to "&Save"
         // and Enter picks it, hence command 102.
         push_key(SDLK_LALT, true);
         push_key(SDLK_LALT, false);
       },
       {[] {}, [] { push_key(SDLK_DOWN, true); }, [] { push_key(SDLK_DOWN, false); }, [] {},
        [] { push_key(SDLK_DOWN, true); }, [] { push_key(SDLK_DOWN, false); }, [] {},
        [] { push_key(SDLK_RETURN, true); }}},
      {"a click on File, then the pointer moves onto Save and clicks",
       [&file_item] {
         // Press and release both fall on File, which leaves the pop-up open for the steps that
         // follow.
         push_button(SDL_BUTTON_LEFT, true, file_item.left + 3, file_item.top + 3);
         push_button(SDL_BUTTON_LEFT, false, file_item.left + 3, file_item.top + 3);
       },
       {[] {}, [&] { const RECT r = save_rect(); push_motion(r.left + 8, r.top + 5); }, [] {},
        [&] {
          const RECT r = save_rect();
          push_button(SDL_BUTTON_LEFT, true, r.left + 8, r.top + 5);
          push_button(SDL_BUTTON_LEFT, false, r.left + 8, r.top + 5);
        }}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    commands.clear();
    g_menu.steps = c.steps;
    g_menu.calls = 0;
    g_menu.idles = 0;
    c.opening();
    // Puts the opening events in the queue before the step function is installed, so this pump
    // does not use up a step.
    ASSERT_TRUE(plat_present_pump());
    plat_dialog_set_presenter(pump_menu_steps);
    pump();
    // Taken out again so that later waits do not run steps.
    plat_dialog_set_presenter(nullptr);
    EXPECT_EQ(commands, std::vector<WPARAM>{102});
    EXPECT_EQ(g_menu.calls, c.steps.size()) << "the loop waited for every step";
    EXPECT_GE(g_menu.idles, 2);
    // While it waited, the display showed the screen with "&Save" highlighted: the second
    // item of the pop-up below the bar's line, inside its 2-pixel border.
    EXPECT_EQ(g_menu.shown_before_last, g_menu.screen_before_last);
    ASSERT_EQ(g_menu.screen_before_last.size(), size_t(kWidth) * kHeight);
    POINT origin;
    ClientToScreen(window_, &origin);
    // With the pop-up's top at origin.y, a 2-pixel border and one item of SM_CYMENU rows come
    // first, so y is 5 rows into the second item.
    const int x = file_item.left + 2 + 8, y = origin.y + 2 + GetSystemMetrics(SM_CYMENU) + 5;
    EXPECT_EQ(g_menu.screen_before_last[size_t(y) * kWidth + size_t(x)], 0x000080u)
        << "COLOR_HIGHLIGHT";
  }
}

TEST_F(Present, ClosingTheDisplayWindowEndsThePresenter) {
  SDL_Event e{};
  e.type = SDL_QUIT;
  push(e);
  // False is given at the pump that sees the close. The presenter is gone afterwards, so the next
  // pump answers true as it does without a display.
  EXPECT_FALSE(plat_present_pump());
  EXPECT_FALSE(plat_present_is_open());
  EXPECT_TRUE(plat_present_pump()) << "headless again";
}

// A program's cursor set in answer to WM_SETCURSOR goes to SDL as a colour cursor of its
// image with its hot spot.
TEST_F(Present, AProgramsCursorGoesToTheDisplayWithItsHotSpot) {
  HCURSOR drop = LoadCursor(GetModuleHandle(nullptr), "DROPCURSOR");
  ASSERT_NE(drop, nullptr);
  handler() = [drop](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
    // For WM_SETCURSOR the handler returns true with a result of 1, which marks the message as
    // answered, so default handling does not put the class cursor back.
    if (m != WM_SETCURSOR) return false;
    SetCursor(drop);
    *r = 1;
    return true;
  };
  POINT origin;
  ClientToScreen(window_, &origin);
  push_motion(origin.x + 20, origin.y + 20);
  ASSERT_TRUE(plat_present_pump());  // the motion goes in
  take_messages();                   // WM_SETCURSOR is answered
  ASSERT_TRUE(plat_present_pump());  // the display follows
  PLAT_PRESENTED_CURSOR shown;
  ASSERT_TRUE(plat_present_cursor(&shown));
  EXPECT_EQ(shown.cursor, drop);
  EXPECT_TRUE(shown.visible);
  // Zero marks an image of the program's own; a system cursor carries its number here, as the
  // border test below shows.
  EXPECT_EQ(shown.image.system, 0);
  EXPECT_EQ(shown.image.width, 32);
  EXPECT_EQ(shown.image.height, 32);
  EXPECT_EQ(shown.image.hot.x, 5);  // the cursor file's hot spot
  EXPECT_EQ(shown.image.hot.y, 7);
  PLAT_CURSOR_IMAGE resource;
  ASSERT_TRUE(plat_cursor_image(drop, &resource));
  EXPECT_EQ(shown.image.argb, resource.argb);
  // The dummy driver makes no colour cursors, so `made` is checked under other drivers only.
  if (std::strcmp(SDL_GetCurrentVideoDriver(), "dummy") != 0) {
    EXPECT_TRUE(shown.made);
  }
}

TEST_F(Present, AFramesLeftBorderShowsTheWestEastCursor) {
  RECT r;
  GetWindowRect(window_, &r);
  // One pixel inside the left edge and halfway down, clear of the corners, where a diagonal sizing
  // cursor would be due.
  push_motion(r.left + 1, (r.top + r.bottom) / 2);
  ASSERT_TRUE(plat_present_pump());
  take_messages();
  ASSERT_TRUE(plat_present_pump());
  PLAT_PRESENTED_CURSOR shown;
  ASSERT_TRUE(plat_present_cursor(&shown));
  EXPECT_EQ(shown.cursor, LoadCursor(nullptr, IDC_SIZEWE));
  EXPECT_EQ(shown.image.system, 32644);
  // Hidden by the thread, the choice says so.
  ShowCursor(0);
  ASSERT_TRUE(plat_present_pump());
  ASSERT_TRUE(plat_present_cursor(&shown));
  EXPECT_FALSE(shown.visible);
  // Evens out the thread's show count, which would otherwise stay lowered for tests that follow in
  // this process.
  ShowCursor(1);
}

TEST_F(Present, ClipCursorHoldsThePointerOnTheDisplay) {
  // Right and bottom lie outside the rectangle, as in any RECT: the width is 60 - 10 = 50 and the
  // height 70 - 20 = 50.
  RECT clip{10, 20, 60, 70};
  ClipCursor(&clip);
  ASSERT_TRUE(plat_present_pump());
  const SDL_Rect* held = SDL_GetWindowMouseRect(presenter_window());
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->x, 10);
  EXPECT_EQ(held->y, 20);
  EXPECT_EQ(held->w, 50);
  EXPECT_EQ(held->h, 50);
  push_motion(150, 5);  // the display may still report a point outside
  ASSERT_TRUE(plat_present_pump());
  POINT p;
  GetCursorPos(&p);
  // The point (150, 5) is moved to the nearest one inside: x to 60 - 1 = 59, the last column, and
  // y to the top row, 20.
  EXPECT_EQ(p.x, 59);
  EXPECT_EQ(p.y, 20);
  ClipCursor(nullptr);
  ASSERT_TRUE(plat_present_pump());
  EXPECT_EQ(SDL_GetWindowMouseRect(presenter_window()), nullptr);
}

void push_drop(Uint32 type, const char* file) {
  SDL_Event e{};
  e.type = type;
  e.drop.windowID = SDL_GetWindowID(presenter_window());
  e.drop.file = file ? SDL_strdup(file) : nullptr;  // the presenter frees it, as SDL's own
  push(e);
}

// Files dragged onto the display window arrive as one WM_DROPFILES, names as given.
TEST_F(Present, FilesDroppedOnTheDisplayArriveAsOneDrop) {
  // Without this the window does not take dropped files.
  DragAcceptFiles(window_, 1);
  std::vector<std::vector<std::string>> drops;
  std::vector<std::string> cut;
  std::vector<UINT> cut_result;
  handler() = [&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT* r) {
    if (m != WM_DROPFILES) return false;
    HDROP drop = reinterpret_cast<HDROP>(wp);
    std::vector<std::string> names;
    // With kDragQueryCount the call gives the number of files and needs no buffer.
    for (UINT i = 0; i < DragQueryFile(drop, kDragQueryCount, nullptr, 0); ++i) {
      char name[256];
      DragQueryFile(drop, i, name, sizeof name);
      names.emplace_back(name);
    }
    // Room for four characters and the terminator: "/home/ann/..." is cut to "/hom" and the result
    // is 4, the characters copied without the terminator.
    char small[5];
    cut_result.push_back(DragQueryFile(drop, 0, small, sizeof small));
    cut.emplace_back(small);
    // Ends the drop handle's life, so it comes after the last query; the names are already copied
    // into strings.
    DragFinish(drop);
    drops.push_back(names);
    *r = 0;
    return true;
  };
  POINT origin;
  ClientToScreen(window_, &origin);
  // SDL's drop events carry no position, so the pointer is first brought over the window that is
  // to receive the files.
  push_motion(origin.x + 10, origin.y + 10);
  push_drop(SDL_DROPBEGIN, nullptr);
  push_drop(SDL_DROPFILE, "/home/ann/Pictures/A b.RGB");
  push_drop(SDL_DROPFILE, "/home/ann/Pictures/Y.tif");
  push_drop(SDL_DROPCOMPLETE, nullptr);
  ASSERT_TRUE(plat_present_pump());
  take_messages();
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0], (std::vector<std::string>{"/home/ann/Pictures/A b.RGB",
                                                "/home/ann/Pictures/Y.tif"}));
  EXPECT_EQ(cut[0], "/hom");
  EXPECT_EQ(cut_result[0], 4u);
  // A drop whose end comes in a later pump is still one drop.
  push_drop(SDL_DROPBEGIN, nullptr);
  push_drop(SDL_DROPFILE, "/tmp/one");
  // This pump sees a begun drop without its end, so the presenter must keep "/tmp/one" until
  // SDL_DROPCOMPLETE arrives.
  ASSERT_TRUE(plat_present_pump());
  push_drop(SDL_DROPFILE, "/tmp/two");
  push_drop(SDL_DROPCOMPLETE, nullptr);
  ASSERT_TRUE(plat_present_pump());
  take_messages();
  ASSERT_EQ(drops.size(), 2u);
  EXPECT_EQ(drops[1], (std::vector<std::string>{"/tmp/one", "/tmp/two"}));
}

// F1 reaches the help index command through the accelerator table, as in the picture
// viewer; with a presenter the help file's page goes to xdg-open as its only argument.
TEST_F(Present, F1OpensTheHelpPageThroughXdgOpen) {
  StubProgram viewer("xdg-open");
  const std::string help_file = viewer.dir() + "/slides.hlp";
  // Same folder and base name as the .hlp file, which itself is not created: the page is what gets
  // opened.
  const std::string page = viewer.dir() + "/slides.html";
  std::ofstream(page) << "<p>Slides</p>\n";
  HACCEL accel = LoadAccelerators(GetModuleHandle(nullptr), "app_accel");
  ASSERT_NE(accel, nullptr);
  handler() = [&](HWND h, UINT m, WPARAM wp, LPARAM, LRESULT* r) {
    // The low word alone is the command id; for an accelerator the high word of wp is 1.
    if (m != WM_COMMAND || LOWORD(wp) != 3050) return false;
    WinHelp(h, help_file.c_str(), HELP_CONTENTS, 0);
    *r = 0;
    return true;
  };
  plat_dialog_set_presenter(plat_present_pump);
  // Forgets earlier requests so that the count of one below belongs to this key press.
  plat_help_clear();
  push_key(SDLK_F1, true);
  push_key(SDLK_F1, false);
  ASSERT_TRUE(plat_present_pump());
  ::testing::internal::CaptureStderr();
  // This pump is given the accelerator table, which turns the F1 key-down into WM_COMMAND 3050 for
  // window_, and the handler then calls WinHelp.
  pump(accel, window_);
  const std::string err = ::testing::internal::GetCapturedStderr();
  plat_dialog_set_presenter(nullptr);
  EXPECT_EQ(err, "WinHelp: " + help_file + " HELP_CONTENTS 0\n");
  const auto requests = plat_help_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].command, HELP_CONTENTS);
  // The stub's record begins with the number of arguments, then gives one per line; the page
  // arrives as a full path.
  EXPECT_EQ(viewer.arguments(), "1\n" + plat_full_path(page) + "\n");
  std::remove(page.c_str());
  plat_help_clear();
}

}  // namespace
