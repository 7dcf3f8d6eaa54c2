// OpenGL rendering contexts on the window system's windows, over EGL's surfaceless
// platform: each window with a pixel format gets an off-screen buffer (a pbuffer) of its
// client size, and its frames are copied into the window's pixels through the DC, so that
// dumps and the presenter see them. glFlush, glFinish, glClear and glDrawBuffer are taken
// here on their way to Mesa to know when a frame of the front buffer is complete and what
// of it changed.

#include "platform/win/wgl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "platform/win/gdi.h"
#include "platform/win/gdi_internal.h"

namespace {

// The formats offered: 1 double-buffered, 2 single-buffered; both RGBA with 8 bits a
// component, a 24-bit depth and an 8-bit stencil buffer. Mesa draws them in software,
// so they carry the generic flag.
constexpr int kWglFormatDouble = 1;
constexpr int kWglFormatSingle = 2;
constexpr int kWglFormatCount = 2;
constexpr uint8_t kWglColourBits = 24, kWglComponentBits = 8, kWglDepthBits = 24,
                  kWglStencilBits = 8;
constexpr uint16_t kWglDescriptorVersion = 1;
constexpr int kWglDibBits = 24;
constexpr int kWglRowAlignment = 4;

// One window's drawing target (handle 0 is the desktop).
struct WglDrawable {
  int format = 0;
  EGLSurface surface = EGL_NO_SURFACE;
  int width = 0, height = 0;
  // What the buffer held when it last reached the window (a bottom-up 24-bit DIB), and
  // whether it was cleared since: OpenGL changes only the window pixels it draws.
  std::vector<uint8_t> shown;
  bool cleared = false;
  // A new buffer's pixels are undefined (Mesa leaves whatever its memory held): they are
  // read into `shown` once a context is current on it, so that none of them reaches the
  // window before OpenGL draws there.
  bool unread = false;
};

struct WglSystem {
  std::mutex lock;
  bool tried = false;
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLConfig config = nullptr;
  std::map<uint32_t, WglDrawable> drawables;
  std::set<HGLRC> contexts;
};

void wgl_window_freed(uint32_t window);

WglSystem& wgl_system() {
  static WglSystem* s = [] {
    platwin::set_window_freed_hook(wgl_window_freed);
    return new WglSystem;  // lives to the end: contexts may be current at exit
  }();
  return *s;
}

// A freed window's handle number may come back for another window: its format and
// buffer go with it.
void wgl_window_freed(uint32_t window) {
  WglSystem& s = wgl_system();
  std::lock_guard<std::mutex> hold(s.lock);
  auto at = s.drawables.find(window);
  if (at == s.drawables.end()) return;
  if (at->second.surface != EGL_NO_SURFACE) eglDestroySurface(s.display, at->second.surface);
  s.drawables.erase(at);
}

}  // namespace

struct PlatGlContextTag {
  EGLContext context = EGL_NO_CONTEXT;
  int format = 0;
  uint32_t window = 0;       // the window it was last made current on
  bool drawing_front = false;  // glDrawBuffer's last choice names the front buffer
};

namespace {

thread_local DWORD wgl_last_error = 0;
thread_local HGLRC wgl_current = nullptr;
thread_local HDC wgl_current_dc = nullptr;

BOOL wgl_fail(DWORD code) {
  wgl_last_error = code;
  return 0;
}

// The display, made at first use; false when EGL's surfaceless platform cannot be had.
bool wgl_ready_locked(WglSystem& s) {
  if (s.tried) return s.display != EGL_NO_DISPLAY;
  s.tried = true;
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!client || !strstr(client, "EGL_MESA_platform_surfaceless")) return false;
  auto get_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!get_display) return false;
  EGLDisplay d = get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (d == EGL_NO_DISPLAY) return false;
  if (!eglInitialize(d, nullptr, nullptr)) return false;
  const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                           EGL_RED_SIZE, kWglComponentBits, EGL_GREEN_SIZE, kWglComponentBits,
                           EGL_BLUE_SIZE, kWglComponentBits, EGL_ALPHA_SIZE, kWglComponentBits,
                           EGL_DEPTH_SIZE, kWglDepthBits, EGL_STENCIL_SIZE, kWglStencilBits,
                           EGL_NONE};
  // EGL lists deeper colours first: take the one of exactly 8 bits a component.
  EGLint count = 0;
  std::vector<EGLConfig> configs;
  if (eglChooseConfig(d, wanted, nullptr, 0, &count) && count > 0) {
    configs.resize(size_t(count));
    if (!eglChooseConfig(d, wanted, configs.data(), count, &count)) count = 0;
    configs.resize(size_t(std::max(count, 0)));
  }
  EGLConfig config = nullptr;
  for (EGLConfig c : configs) {
    EGLint r = 0, g = 0, b = 0, a = 0, depth = 0;
    eglGetConfigAttrib(d, c, EGL_RED_SIZE, &r);
    eglGetConfigAttrib(d, c, EGL_GREEN_SIZE, &g);
    eglGetConfigAttrib(d, c, EGL_BLUE_SIZE, &b);
    eglGetConfigAttrib(d, c, EGL_ALPHA_SIZE, &a);
    eglGetConfigAttrib(d, c, EGL_DEPTH_SIZE, &depth);
    if (r == kWglComponentBits && g == kWglComponentBits && b == kWglComponentBits &&
        a == kWglComponentBits && depth == kWglDepthBits) {
      config = c;
      break;
    }
  }
  if (!config) {
    eglTerminate(d);
    return false;
  }
  s.display = d;
  s.config = config;
  return true;
}

bool wgl_ready() {
  WglSystem& s = wgl_system();
  std::lock_guard<std::mutex> hold(s.lock);
  return wgl_ready_locked(s);
}

// The window of a DC that can carry a pixel format (a window's or the screen's), and the
// size of what it draws on.
bool wgl_target(HDC dc, uint32_t* window, int* width, int* height) {
  PlatDc* d = plat_dc(dc);
  if (!d) return false;
  RECT r{};
  switch (d->kind) {
    case PlatDc::kScreen:
      *window = 0;
      *width = GetSystemMetrics(SM_CXSCREEN);
      *height = GetSystemMetrics(SM_CYSCREEN);
      return true;
    case PlatDc::kClient:
      if (!GetClientRect(reinterpret_cast<HWND>(uintptr_t(d->hwnd)), &r)) return false;
      break;
    case PlatDc::kWindow:
      if (!GetWindowRect(reinterpret_cast<HWND>(uintptr_t(d->hwnd)), &r)) return false;
      break;
    default:
      return false;
  }
  *window = d->hwnd;
  *width = r.right - r.left;
  *height = r.bottom - r.top;
  return true;
}

void wgl_describe(int format, PIXELFORMATDESCRIPTOR* pfd) {
  *pfd = PIXELFORMATDESCRIPTOR{};
  pfd->nSize = sizeof(PIXELFORMATDESCRIPTOR);
  pfd->nVersion = kWglDescriptorVersion;
  pfd->dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_GENERIC_FORMAT;
  if (format == kWglFormatDouble) pfd->dwFlags |= PFD_DOUBLEBUFFER;
  pfd->iPixelType = PFD_TYPE_RGBA;
  pfd->cColorBits = kWglColourBits;
  pfd->cRedBits = pfd->cGreenBits = pfd->cBlueBits = pfd->cAlphaBits = kWglComponentBits;
  pfd->cRedShift = 16;
  pfd->cGreenShift = 8;
  pfd->cBlueShift = 0;
  pfd->cAlphaShift = 24;
  pfd->cDepthBits = kWglDepthBits;
  pfd->cStencilBits = kWglStencilBits;
  pfd->iLayerType = PFD_MAIN_PLANE;
}

// Bytes of a row of a 24-bit DIB.
size_t wgl_row_bytes(int width) {
  return (size_t(width) * 3 + kWglRowAlignment - 1) / kWglRowAlignment * kWglRowAlignment;
}

// Makes the window's off-screen buffer match its size (its pixels are then undefined).
bool wgl_surface_locked(WglSystem& s, WglDrawable& d, int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (d.surface != EGL_NO_SURFACE && d.width == width && d.height == height) return true;
  const EGLint size[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
  EGLSurface fresh = eglCreatePbufferSurface(s.display, s.config, size);
  if (fresh == EGL_NO_SURFACE) return false;
  if (d.surface != EGL_NO_SURFACE) {
    // A context still bound to the old buffer lets it go when it is bound anew.
    eglDestroySurface(s.display, d.surface);
  }
  d.surface = fresh;
  d.width = width;
  d.height = height;
  d.shown.clear();
  d.cleared = false;
  d.unread = true;
  return true;
}

// The current context's read buffer as the rows of a bottom-up 24-bit DIB.
std::vector<uint8_t> wgl_read_frame(int width, int height) {
  std::vector<uint8_t> bits(wgl_row_bytes(width) * size_t(height));
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, kWglRowAlignment);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_PACK_SWAP_BYTES, GL_FALSE);
  glPixelStorei(GL_PACK_LSB_FIRST, GL_FALSE);
  // Rows bottom up in blue, green, red order.
  glReadPixels(0, 0, width, height, GL_BGR, GL_UNSIGNED_BYTE, bits.data());
  glPopClientAttrib();
  return bits;
}

// Copies what the current context's buffer changed since it last reached the window
// (all of it after a clear) into the window through its DC.
void wgl_show(HDC dc) {
  HGLRC c = wgl_current;
  if (!c || !dc) return;
  int width = 0, height = 0;
  std::vector<uint8_t> shown;
  bool cleared = true;
  {
    WglSystem& s = wgl_system();
    std::lock_guard<std::mutex> hold(s.lock);
    auto at = s.drawables.find(c->window);
    if (at == s.drawables.end() || at->second.surface == EGL_NO_SURFACE) return;
    width = at->second.width;
    height = at->second.height;
    shown.swap(at->second.shown);
    cleared = at->second.cleared;
  }
  const size_t row = wgl_row_bytes(width);
  std::vector<uint8_t> bits = wgl_read_frame(width, height);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = kWglDibBits;
  info.bmiHeader.biCompression = BI_RGB;
  if (cleared || shown.size() != bits.size()) {
    SetDIBitsToDevice(dc, 0, 0, DWORD(width), DWORD(height), 0, 0, 0, UINT(height), bits.data(),
                      &info, DIB_RGB_COLORS);
  } else {
    // Each row's changed columns, first to last.
    for (int r = 0; r < height; ++r) {
      const uint8_t* now = bits.data() + size_t(r) * row;
      const uint8_t* was = shown.data() + size_t(r) * row;
      int first = 0, last = width - 1;
      while (first < width && memcmp(now + 3 * first, was + 3 * first, 3) == 0) ++first;
      if (first == width) continue;
      while (memcmp(now + 3 * last, was + 3 * last, 3) == 0) --last;
      SetDIBitsToDevice(dc, first, height - 1 - r, DWORD(last - first + 1), 1, first, r, 0,
                        UINT(height), bits.data(), &info, DIB_RGB_COLORS);
    }
  }
  WglSystem& s = wgl_system();
  std::lock_guard<std::mutex> hold(s.lock);
  auto at = s.drawables.find(c->window);
  if (at != s.drawables.end() && at->second.width == width && at->second.height == height) {
    at->second.shown.swap(bits);
    at->second.cleared = false;
  }
}

bool wgl_front_frame() {
  HGLRC c = wgl_current;
  return c && (c->format == kWglFormatSingle || c->drawing_front);
}

// Mesa's own entry points of the calls taken here.
template <typename F>
F wgl_next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

DWORD GetLastError() { return wgl_last_error; }
void SetLastError(DWORD code) { wgl_last_error = code; }

int DescribePixelFormat(HDC dc, int format, UINT bytes, PIXELFORMATDESCRIPTOR* pfd) {
  uint32_t window = 0;
  int width = 0, height = 0;
  if (!wgl_target(dc, &window, &width, &height)) return wgl_fail(ERROR_INVALID_HANDLE);
  if (!wgl_ready()) return wgl_fail(ERROR_INVALID_PIXEL_FORMAT);
  if (!pfd) return kWglFormatCount;
  if (format < 1 || format > kWglFormatCount) return wgl_fail(ERROR_INVALID_PARAMETER);
  PIXELFORMATDESCRIPTOR full;
  wgl_describe(format, &full);
  memcpy(pfd, &full, std::min<size_t>(bytes, sizeof(full)));
  return kWglFormatCount;
}

BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR*) {
  uint32_t window = 0;
  int width = 0, height = 0;
  if (!wgl_target(dc, &window, &width, &height)) return wgl_fail(ERROR_INVALID_HANDLE);
  if (format < 1 || format > kWglFormatCount || !wgl_ready())
    return wgl_fail(ERROR_INVALID_PIXEL_FORMAT);
  WglSystem& s = wgl_system();
  std::lock_guard<std::mutex> hold(s.lock);
  WglDrawable& d = s.drawables[window];
  if (d.format != 0 && d.format != format) return wgl_fail(ERROR_INVALID_PIXEL_FORMAT);
  d.format = format;
  return 1;
}

int GetPixelFormat(HDC dc) {
  uint32_t window = 0;
  int width = 0, height = 0;
  if (!wgl_target(dc, &window, &width, &height)) return wgl_fail(ERROR_INVALID_HANDLE);
  WglSystem& s = wgl_system();
  std::lock_guard<std::mutex> hold(s.lock);
  auto at = s.drawables.find(window);
  return at == s.drawables.end() ? 0 : at->second.format;
}

HGLRC wglCreateContext(HDC dc) {
  uint32_t window = 0;
  int width = 0, height = 0;
  if (!wgl_target(dc, &window, &width, &height)) {
    wgl_fail(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  WglSystem& s = wgl_system();
  std::lock_guard<std::mutex> hold(s.lock);
  auto at = s.drawables.find(window);
  if (at == s.drawables.end() || at->second.format == 0 || !wgl_ready_locked(s)) {
    wgl_fail(ERROR_INVALID_PIXEL_FORMAT);
    return nullptr;
  }
  if (!eglBindAPI(EGL_OPENGL_API)) {
    wgl_fail(ERROR_NO_SYSTEM_RESOURCES);
    return nullptr;
  }
  EGLContext context = eglCreateContext(s.display, s.config, EGL_NO_CONTEXT, nullptr);
  if (context == EGL_NO_CONTEXT) {
    wgl_fail(ERROR_NO_SYSTEM_RESOURCES);
    return nullptr;
  }
  HGLRC c = new PlatGlContextTag;
  c->context = context;
  c->format = at->second.format;
  c->window = window;
  s.contexts.insert(c);
  return c;
}

BOOL wglMakeCurrent(HDC dc, HGLRC c) {
  WglSystem& s = wgl_system();
  if (!c) {
    if (wgl_current) {
      std::lock_guard<std::mutex> hold(s.lock);
      eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    wgl_current = nullptr;
    wgl_current_dc = nullptr;
    return 1;
  }
  uint32_t window = 0;
  int width = 0, height = 0;
  if (!wgl_target(dc, &window, &width, &height)) return wgl_fail(ERROR_INVALID_HANDLE);
  std::lock_guard<std::mutex> hold(s.lock);
  if (!s.contexts.count(c)) return wgl_fail(ERROR_INVALID_HANDLE);
  auto at = s.drawables.find(window);
  if (at == s.drawables.end() || at->second.format != c->format)
    return wgl_fail(ERROR_INVALID_PIXEL_FORMAT);
  WglDrawable& d = at->second;
  if (!wgl_surface_locked(s, d, width, height) ||
      !eglMakeCurrent(s.display, d.surface, d.surface, c->context))
    return wgl_fail(ERROR_NO_SYSTEM_RESOURCES);
  if (d.unread) {
    d.shown = wgl_read_frame(d.width, d.height);
    d.unread = false;
  }
  if (c->window != window) c->drawing_front = false;
  c->window = window;
  wgl_current = c;
  wgl_current_dc = dc;
  return 1;
}

BOOL wglDeleteContext(HGLRC c) {
  WglSystem& s = wgl_system();
  std::lock_guard<std::mutex> hold(s.lock);
  if (!c || !s.contexts.count(c)) return wgl_fail(ERROR_INVALID_HANDLE);
  if (c == wgl_current) {
    eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    wgl_current = nullptr;
    wgl_current_dc = nullptr;
  }
  eglDestroyContext(s.display, c->context);
  s.contexts.erase(c);
  delete c;
  return 1;
}

HGLRC wglGetCurrentContext() { return wgl_current; }
HDC wglGetCurrentDC() { return wgl_current_dc; }

BOOL SwapBuffers(HDC dc) {
  uint32_t window = 0;
  int width = 0, height = 0;
  if (!wgl_target(dc, &window, &width, &height)) return wgl_fail(ERROR_INVALID_HANDLE);
  HGLRC c = wgl_current;
  if (!c || c->window != window) return wgl_fail(ERROR_INVALID_HANDLE);
  if (c->format != kWglFormatDouble) return 1;  // one buffer: nothing to swap
  wgl_next<void (*)()>("glFinish")();
  wgl_show(dc);
  return 1;
}

// ---- The OpenGL calls that end a frame of the front buffer ----

extern "C" {

void glFlush() {
  static auto next = wgl_next<void (*)()>("glFlush");
  next();
  if (wgl_front_frame()) wgl_show(wgl_current_dc);
}

void glFinish() {
  static auto next = wgl_next<void (*)()>("glFinish");
  next();
  if (wgl_front_frame()) wgl_show(wgl_current_dc);
}

void glClear(GLbitfield mask) {
  static auto next = wgl_next<void (*)(GLbitfield)>("glClear");
  next(mask);
  HGLRC c = wgl_current;
  if (!c || !(mask & GL_COLOR_BUFFER_BIT)) return;
  WglSystem& s = wgl_system();
  std::lock_guard<std::mutex> hold(s.lock);
  auto at = s.drawables.find(c->window);
  if (at != s.drawables.end()) at->second.cleared = true;
}

void glDrawBuffer(GLenum mode) {
  static auto next = wgl_next<void (*)(GLenum)>("glDrawBuffer");
  next(mode);
  if (HGLRC c = wgl_current) {
    c->drawing_front = mode == GL_FRONT || mode == GL_FRONT_LEFT || mode == GL_FRONT_RIGHT ||
                       mode == GL_FRONT_AND_BACK || mode == GL_LEFT || mode == GL_RIGHT;
  }
}

}  // extern "C"
