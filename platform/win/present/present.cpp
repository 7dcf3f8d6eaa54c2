// The presenter: the screen's pixels go to a streaming texture of one SDL2 window (only
// when the screen's generation moved), and SDL's mouse and key events become injected
// input. Runs on the thread that opened it (SDL's video must stay on one thread); it never
// holds the window system's lock, so injecting from inside a window procedure is safe.

#include "platform/win/present/present.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/win/drop.h"
#include "platform/win/input_script.h"
#include "platform/win/present/present_cursor.h"
#include "platform/win/surface.h"
#include "platform/win/window_input.h"
#include "platform/win/window_internal.h"

namespace {

constexpr const char* kWindowTitle = "Orvanta";
// 0x00RRGGBB in one native 32-bit word: the screen's own layout, so rows copy straight in.
constexpr Uint32 kTextureFormat = SDL_PIXELFORMAT_RGB888;

// Keys passed on, apart from the letters, digits and F1..F12 that run in order.
struct KeyEntry {
  SDL_Keycode sdl;
  WPARAM vk;
};
constexpr KeyEntry kKeys[] = {
    {SDLK_LEFT, VK_LEFT},     {SDLK_UP, VK_UP},         {SDLK_RIGHT, VK_RIGHT},
    {SDLK_DOWN, VK_DOWN},     {SDLK_HOME, VK_HOME},     {SDLK_END, VK_END},
    {SDLK_PAGEUP, VK_PRIOR},  {SDLK_PAGEDOWN, VK_NEXT}, {SDLK_INSERT, VK_INSERT},
    {SDLK_DELETE, VK_DELETE}, {SDLK_RETURN, VK_RETURN}, {SDLK_ESCAPE, VK_ESCAPE},
    {SDLK_TAB, VK_TAB},       {SDLK_BACKSPACE, VK_BACK}, {SDLK_SPACE, VK_SPACE},
    {SDLK_LSHIFT, VK_SHIFT},  {SDLK_RSHIFT, VK_SHIFT},  {SDLK_LCTRL, VK_CONTROL},
    {SDLK_RCTRL, VK_CONTROL}, {SDLK_LALT, VK_MENU},     {SDLK_RALT, VK_MENU},
    // Punctuation of a US keyboard, by the unshifted key SDL names.
    {SDLK_SEMICOLON, VK_OEM_1}, {SDLK_EQUALS, VK_OEM_PLUS}, {SDLK_COMMA, VK_OEM_COMMA},
    {SDLK_MINUS, VK_OEM_MINUS}, {SDLK_PERIOD, VK_OEM_PERIOD}, {SDLK_SLASH, VK_OEM_2},
    {SDLK_BACKQUOTE, VK_OEM_3}, {SDLK_LEFTBRACKET, VK_OEM_4}, {SDLK_BACKSLASH, VK_OEM_5},
    {SDLK_RIGHTBRACKET, VK_OEM_6}, {SDLK_QUOTE, VK_OEM_7},
    // The keypad.
    {SDLK_KP_0, VK_NUMPAD0},     {SDLK_KP_1, VK_NUMPAD0 + 1}, {SDLK_KP_2, VK_NUMPAD0 + 2},
    {SDLK_KP_3, VK_NUMPAD0 + 3}, {SDLK_KP_4, VK_NUMPAD0 + 4}, {SDLK_KP_5, VK_NUMPAD0 + 5},
    {SDLK_KP_6, VK_NUMPAD0 + 6}, {SDLK_KP_7, VK_NUMPAD0 + 7}, {SDLK_KP_8, VK_NUMPAD0 + 8},
    {SDLK_KP_9, VK_NUMPAD9},     {SDLK_KP_MULTIPLY, VK_MULTIPLY}, {SDLK_KP_PLUS, VK_ADD},
    {SDLK_KP_MINUS, VK_SUBTRACT}, {SDLK_KP_PERIOD, VK_DECIMAL}, {SDLK_KP_DIVIDE, VK_DIVIDE},
    {SDLK_KP_ENTER, VK_RETURN},
};

WPARAM virtual_key(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
  if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + (key - SDLK_F1);
  for (const KeyEntry& entry : kKeys)
    if (entry.sdl == key) return entry.vk;
  return 0;
}

int button_of(Uint8 sdl_button) {
  switch (sdl_button) {
    case SDL_BUTTON_LEFT: return PLAT_BUTTON_LEFT;
    case SDL_BUTTON_RIGHT: return PLAT_BUTTON_RIGHT;
    case SDL_BUTTON_MIDDLE: return PLAT_BUTTON_MIDDLE;
    default: return -1;
  }
}

// SDL reports "offscreen" and other drivers even without a display, so the choice is made
// from the environment before SDL is asked.
bool display_exists() {
  for (const char* name : {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = plat_getenv(name);
    if (value && *value) return true;
  }
  return false;
}

// SDL's drivers that draw into memory only.
bool shows_something(const char* driver) {
  return std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

struct WindowDeleter {
  void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};
struct RendererDeleter {
  void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
};
struct TextureDeleter {
  void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};
class Presenter {
 public:
  // Null (with the reason on standard error) when SDL cannot open the window.
  static std::unique_ptr<Presenter> open();
  ~Presenter();
  bool pump();
  const PLAT_PRESENTED_CURSOR& cursor() const { return cursor_.choice(); }

 private:
  Presenter() = default;
  bool fit_to_screen();  // window and texture of the screen's current size
  void show();
  void handle(const SDL_Event& event);
  void move_pointer(int x, int y);
  void key(SDL_Keycode code, bool down);
  void button(int button, bool down);
  void release_held();  // keys and buttons still down go up
  void drop();          // the names dropped so far go to the window system as one drop

  std::unique_ptr<SDL_Window, WindowDeleter> window_;
  std::unique_ptr<SDL_Renderer, RendererDeleter> renderer_;
  std::unique_ptr<SDL_Texture, TextureDeleter> texture_;
  int width_ = 0, height_ = 0;
  uint64_t shown_generation_ = 0;
  bool shown_ = false;   // something was shown since the texture was made
  bool redraw_ = false;  // the display lost the window's pixels
  bool closed_ = false;  // the user closed the window
  POINT pointer_{-1, -1};
  std::set<WPARAM> held_;    // keys injected down and not yet up
  std::set<int> buttons_;    // buttons injected down and not yet up
  PresentCursor cursor_;
  std::vector<std::string> dropped_;  // names of the drop under way
  bool dropping_ = false;             // between SDL's begin and end of a drop
};

std::unique_ptr<Presenter> Presenter::open() {
  // SIGINT and SIGTERM keep the program's own handling; SDL would turn them into a
  // request to close the window.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // SDL draws in software: an OpenGL context of its own, current on the program's thread,
  // would keep the program's OpenGL (EGL) contexts from being made current there.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "presenter: no display: %s\n", SDL_GetError());
    return nullptr;
  }
  // A display that DISPLAY or WAYLAND_DISPLAY names but that cannot be reached leaves SDL
  // to a driver that shows nothing: a program would then wait for a user who cannot see
  // it. Only a driver the user named may be one of those.
  const char* asked = plat_getenv("SDL_VIDEODRIVER");
  const char* chosen = SDL_GetCurrentVideoDriver();
  if (!(asked && *asked) && chosen && !shows_something(chosen)) {
    std::fprintf(stderr, "presenter: no display: the display named cannot be reached\n");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  // Files dragged from the desktop onto the window.
  for (Uint32 type : {SDL_DROPBEGIN, SDL_DROPFILE, SDL_DROPCOMPLETE})
    SDL_EventState(type, SDL_ENABLE);
  std::unique_ptr<Presenter> p(new Presenter);
  int width = 0, height = 0;
  plat_screen_size(&width, &height);
  p->window_.reset(SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_UNDEFINED,
                                    SDL_WINDOWPOS_UNDEFINED, width, height, 0));
  if (p->window_) p->renderer_.reset(SDL_CreateRenderer(p->window_.get(), -1, SDL_RENDERER_SOFTWARE));
  if (!p->renderer_ || !p->fit_to_screen()) {
    std::fprintf(stderr, "presenter: cannot open a window: %s\n", SDL_GetError());
    p.reset();  // releases the window before the video goes
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  // Characters come from the window system's TranslateMessage, not from SDL's text input.
  SDL_StopTextInput();
  return p;
}

Presenter::~Presenter() {
  release_held();
  texture_.reset();
  renderer_.reset();
  window_.reset();
}

bool Presenter::fit_to_screen() {
  int width = 0, height = 0;
  plat_screen_size(&width, &height);
  if (texture_ && width == width_ && height == height_) return true;
  if (width <= 0 || height <= 0) return false;
  texture_.reset(SDL_CreateTexture(renderer_.get(), kTextureFormat,
                                   SDL_TEXTUREACCESS_STREAMING, width, height));
  if (!texture_) return false;
  SDL_SetWindowSize(window_.get(), width, height);
  // A window manager may still give the window another size: the picture is scaled and
  // the pointer's positions come back in screen pixels.
  SDL_RenderSetLogicalSize(renderer_.get(), width, height);
  width_ = width;
  height_ = height;
  shown_ = false;
  return true;
}

void Presenter::show() {
  const uint64_t generation = plat_screen_generation();
  if (shown_ && !redraw_ && generation == shown_generation_) return;
  if (!shown_ || generation != shown_generation_) {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_.get(), nullptr, &pixels, &pitch) != 0) return;
    plat_screen_copy_rgb(static_cast<uint32_t*>(pixels), pitch / int(sizeof(uint32_t)));
    SDL_UnlockTexture(texture_.get());
    shown_generation_ = generation;
    shown_ = true;
  }
  SDL_RenderClear(renderer_.get());
  SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, nullptr);
  SDL_RenderPresent(renderer_.get());
  redraw_ = false;
}

void Presenter::move_pointer(int x, int y) {
  x = std::clamp(x, 0, width_ - 1);
  y = std::clamp(y, 0, height_ - 1);
  if (x == pointer_.x && y == pointer_.y) return;
  pointer_ = {x, y};
  plat_inject_mouse_move(x, y);
}

void Presenter::key(SDL_Keycode code, bool down) {
  const WPARAM vk = virtual_key(code);
  if (!vk) return;
  if (down) {
    held_.insert(vk);
  } else if (!held_.erase(vk)) {
    return;  // pressed before the presenter saw it (or released on losing the focus)
  }
  plat_inject_key(vk, down);
}

void Presenter::button(int which, bool down) {
  if (down) {
    buttons_.insert(which);
  } else if (!buttons_.erase(which)) {
    return;  // pressed before the presenter saw it (or released on losing the focus)
  }
  plat_inject_button(which, down);
}

// Without the focus the display reports no releases, and a key or button left down would
// hold a capture or a modifier for good.
void Presenter::release_held() {
  for (WPARAM vk : held_) plat_inject_key(vk, false);
  held_.clear();
  for (int which : buttons_) plat_inject_button(which, false);
  buttons_.clear();
}

void Presenter::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      closed_ = true;
      break;
    case SDL_MOUSEMOTION:
      move_pointer(event.motion.x, event.motion.y);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const int which = button_of(event.button.button);
      if (which < 0) break;
      move_pointer(event.button.x, event.button.y);
      button(which, event.type == SDL_MOUSEBUTTONDOWN);
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      key(event.key.keysym.sym, event.type == SDL_KEYDOWN);
      break;
    case SDL_DROPBEGIN:
      dropping_ = true;
      break;
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
      if (event.type == SDL_DROPFILE && event.drop.file) dropped_.emplace_back(event.drop.file);
      SDL_free(event.drop.file);
      break;
    case SDL_DROPCOMPLETE:
      dropping_ = false;
      drop();
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) release_held();
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
          event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        redraw_ = true;
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
      break;
    default:
      break;
  }
}

// SDL gives no point for a drop: it lands where the pointer was last seen over the window
// (the middle of the screen before it was seen at all).
void Presenter::drop() {
  if (dropped_.empty()) return;
  POINT at = pointer_;
  if (at.x < 0) at = POINT{width_ / 2, height_ / 2};
  plat_inject_drop(at, dropped_);
  dropped_.clear();
}

bool Presenter::pump() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) handle(event);
  if (!dropping_) drop();  // drivers that report names without a begin and an end
  if (closed_) return false;
  cursor_.follow(window_.get(), renderer_.get());
  if (fit_to_screen()) show();
  return true;
}

// The program's presenter. Exit leaves it alone: when the display's connection breaks,
// Xlib ends the program with exit, and SDL's teardown would then wait on the dead
// connection for ever; the window goes with the process. plat_present_close closes it.
std::unique_ptr<Presenter>& presenter() {
  static auto* p = new std::unique_ptr<Presenter>;
  return *p;
}

}  // namespace

bool plat_present_open() {
  if (presenter()) return true;
  // A program an input script drives stays headless, display or not.
  if (plat_input_script_start() || !display_exists()) return false;
  presenter() = Presenter::open();
  return presenter() != nullptr;
}

bool plat_present_is_open() { return presenter() != nullptr; }

bool plat_present_pump() {
  if (!presenter()) return true;
  if (presenter()->pump()) return true;
  plat_present_close();
  return false;
}

bool plat_present_cursor(PLAT_PRESENTED_CURSOR* cursor) {
  if (!presenter() || !presenter()->cursor().cursor) return false;
  *cursor = presenter()->cursor();
  return true;
}

void plat_present_close() {
  if (!presenter()) return;
  presenter().reset();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
