// OpenGL on windows: the formats offered, what a frame of each buffer reaches the
// window's pixels at, the buffer following the client size, and the calls refused.
#include <GL/gl.h>
#include <malloc.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/win/gdi.h"
#include "platform/win/surface.h"
#include "platform/win/tests/harness.h"
#include "platform/win/wgl.h"

namespace {

using wintest::WinTest;

constexpr int kScreenW = 1024, kScreenH = 768;
constexpr int kDouble = 1, kSingle = 2;
constexpr uint32_t kBlack = 0x000000, kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

class Wgl : public WinTest {
 protected:
  static void SetUpTestSuite() { setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0); }
  void SetUp() override {
    WinTest::SetUp();
    plat_screen_configure(kScreenW, kScreenH, 24);
  }
  void TearDown() override {
    wglMakeCurrent(nullptr, nullptr);
    WinTest::TearDown();
    plat_screen_configure(kScreenW, kScreenH, 8);
  }
  uint32_t at(int x, int y) {
    std::vector<uint32_t> screen(size_t(kScreenW) * kScreenH);
    plat_screen_copy_rgb(screen.data(), kScreenW);
    return screen[size_t(y) * kScreenW + size_t(x)];
  }
  HWND popup(int x, int y, int w, int h) {
    return make(wintest::kPlainClass, WS_POPUP | WS_VISIBLE, x, y, w, h);
  }
  // The window of the DC given the format and a new context made current on it; null
  // when any step fails.
  static HGLRC current_on(HDC dc, int format) {
    if (!SetPixelFormat(dc, format, nullptr)) return nullptr;
    HGLRC rc = wglCreateContext(dc);
    if (rc && !wglMakeCurrent(dc, rc)) {
      wglDeleteContext(rc);
      return nullptr;
    }
    return rc;
  }
  static void clear(float r, float g, float b) {
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
};

TEST_F(Wgl, OffersADoubleAndASingleBufferedRgbaFormat) {
  HDC dc = GetDC(nullptr);
  PIXELFORMATDESCRIPTOR pfd;
  ASSERT_EQ(DescribePixelFormat(dc, 1, sizeof(pfd), nullptr), 2);
  const struct {
    int format;
    uint32_t flags;
  } cases[] = {
      {kDouble, PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_GENERIC_FORMAT | PFD_DOUBLEBUFFER},
      {kSingle, PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_GENERIC_FORMAT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    ASSERT_EQ(DescribePixelFormat(dc, c.format, sizeof(pfd), &pfd), 2);
    EXPECT_EQ(pfd.nSize, sizeof(pfd));
    EXPECT_EQ(pfd.dwFlags, c.flags);
    EXPECT_EQ(pfd.iPixelType, PFD_TYPE_RGBA);
    EXPECT_EQ(pfd.cColorBits, 24);
    EXPECT_EQ(pfd.cDepthBits, 24);
    EXPECT_EQ(pfd.iLayerType, PFD_MAIN_PLANE);
  }
  EXPECT_EQ(DescribePixelFormat(dc, 3, sizeof(pfd), &pfd), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  ReleaseDC(nullptr, dc);
}

// Each case clears red and flushes, then clears green and swaps.
TEST_F(Wgl, FramesReachTheWindowAtFlushOfTheFrontAndAtSwapOfTheBack) {
  const struct {
    const char* name;
    int format;
    GLenum draw;  // 0: the format's default
    uint32_t after_flush, after_swap;
  } cases[] = {
      {"single", kSingle, 0, kRed, kRed},
      {"double, back", kDouble, 0, kBlack, kGreen},
      {"double, front", kDouble, GL_FRONT, kRed, kGreen},
  };
  int x = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HWND w = popup(x, 20, 40, 30);
    x += 60;
    HDC dc = GetDC(w);
    ASSERT_TRUE(SetPixelFormat(dc, c.format, nullptr));
    EXPECT_EQ(GetPixelFormat(dc), c.format);
    HGLRC rc = wglCreateContext(dc);
    ASSERT_NE(rc, nullptr);
    ASSERT_TRUE(wglMakeCurrent(dc, rc));
    EXPECT_EQ(wglGetCurrentContext(), rc);
    if (c.draw) glDrawBuffer(c.draw);
    clear(1, 0, 0);
    glFlush();
    EXPECT_EQ(at(x - 60, 20), c.after_flush);
    EXPECT_EQ(at(x - 60 + 39, 20 + 29), c.after_flush);
    EXPECT_EQ(at(x - 60 + 40, 20), kBlack);  // beside the window
    clear(0, 1, 0);
    EXPECT_TRUE(SwapBuffers(dc));
    EXPECT_EQ(at(x - 60 + 20, 35), c.after_swap);
    EXPECT_TRUE(wglDeleteContext(rc));
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    ReleaseDC(w, dc);
  }
}

TEST_F(Wgl, TheBufferFollowsTheClientSizeAndOutlivesItsContexts) {
  HWND w = popup(100, 100, 20, 20);
  HDC dc = GetDC(w);
  HGLRC first = current_on(dc, kSingle);
  ASSERT_NE(first, nullptr);
  clear(0, 0, 1);
  glFinish();
  EXPECT_EQ(at(119, 119), kBlue);
  // A new context on the same window keeps what the window shows.
  ASSERT_TRUE(wglDeleteContext(first));
  HGLRC second = wglCreateContext(dc);
  ASSERT_TRUE(wglMakeCurrent(dc, second));
  EXPECT_EQ(at(110, 110), kBlue);
  SetWindowPos(w, nullptr, 0, 0, 50, 40, SWP_NOMOVE | SWP_NOZORDER);
  ASSERT_TRUE(wglMakeCurrent(dc, second));
  GLint viewport[4] = {};
  clear(1, 0, 0);
  glFinish();
  EXPECT_EQ(at(149, 139), kRed);
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 20);  // a viewport is the program's, as on any window
  wglDeleteContext(second);
  ReleaseDC(w, dc);
}

TEST_F(Wgl, AFlushChangesOnlyTheWindowPixelsOpenGlDrew) {
  HWND w = popup(200, 200, 30, 30);
  HDC dc = GetDC(w);
  HGLRC rc = current_on(dc, kSingle);
  ASSERT_NE(rc, nullptr);
  clear(0, 0, 1);
  glFlush();
  // The window system draws over it; a flush with nothing new from OpenGL keeps that.
  const RECT box{0, 0, 10, 10};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(dc, &box, red);
  glFlush();
  EXPECT_EQ(at(205, 205), kRed);
  // What OpenGL draws replaces what lay there: one green pixel at client (20, 5).
  glEnable(GL_SCISSOR_TEST);
  glScissor(20, 30 - 1 - 5, 1, 1);
  clear(0, 1, 0);
  glDisable(GL_SCISSOR_TEST);
  FillRect(dc, &box, red);
  glFlush();
  EXPECT_EQ(at(220, 205), kGreen);
  EXPECT_EQ(at(221, 205), kBlue);
  // A clear counts as drawing everywhere.
  EXPECT_EQ(at(205, 205), kBlue);
  DeleteObject(red);
  wglDeleteContext(rc);
  ReleaseDC(w, dc);
}

// A buffer just made holds whatever Mesa's memory held (here the heap's fill byte, which
// the sanitizers' allocator writes too): none of it may reach the window, only what
// OpenGL draws. Each case fills the 40 x 40 window blue through the window system, draws
// a green square over its top left quarter without a clear and flushes.
TEST_F(Wgl, ANewBufferShowsOnlyWhatOpenGlDrawsOverTheWindowsPixels) {
  constexpr int kFillByte = 0x41;  // the heap gives blocks filled with its complement
  const struct {
    const char* name;
    bool resized;  // the buffer is remade at a new client size after a first frame
  } cases[] = {{"first buffer", false}, {"buffer of the new size", true}};
  int x = 300;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HWND w = popup(x, 300, c.resized ? 20 : 40, c.resized ? 20 : 40);
    HDC dc = GetDC(w);
    mallopt(M_PERTURB, kFillByte);
    HGLRC rc = current_on(dc, kSingle);
    ASSERT_NE(rc, nullptr);
    if (c.resized) {
      clear(1, 0, 0);
      glFlush();
      SetWindowPos(w, nullptr, 0, 0, 40, 40, SWP_NOMOVE | SWP_NOZORDER);
    }
    const RECT all{0, 0, 40, 40};
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(dc, &all, blue);
    DeleteObject(blue);
    ASSERT_TRUE(wglMakeCurrent(dc, rc));
    mallopt(M_PERTURB, 0);
    glViewport(0, 0, 40, 40);
    glColor3f(0, 1, 0);
    glBegin(GL_TRIANGLES);
    for (auto [vx, vy] : {std::pair{-1.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 1.0f},
                          {-1.0f, 0.0f}, {0.0f, 1.0f}, {-1.0f, 1.0f}})
      glVertex2f(vx, vy);
    glEnd();
    glFlush();
    EXPECT_EQ(at(x + 5, 305), kGreen);
    EXPECT_EQ(at(x + 19, 319), kGreen);
    for (auto [cx, cy] : {std::pair{20, 0}, {0, 20}, {39, 39}, {25, 10}})
      EXPECT_EQ(at(x + cx, 300 + cy), kBlue) << cx << ", " << cy;
    wglDeleteContext(rc);
    ReleaseDC(w, dc);
    x += 60;
  }
}

TEST_F(Wgl, RefusesWhatHasNoWindowOrAnotherFormat) {
  HWND w = popup(0, 0, 10, 10);
  HWND other = popup(20, 0, 10, 10);
  HDC dc = GetDC(w);
  HDC other_dc = GetDC(other);
  EXPECT_EQ(wglCreateContext(dc), nullptr);  // no format yet
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PIXEL_FORMAT);
  ASSERT_TRUE(SetPixelFormat(dc, kDouble, nullptr));
  EXPECT_TRUE(SetPixelFormat(dc, kDouble, nullptr));  // the same again
  EXPECT_FALSE(SetPixelFormat(dc, kSingle, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PIXEL_FORMAT);
  EXPECT_FALSE(SetPixelFormat(dc, 0, nullptr));
  HDC memory = CreateCompatibleDC(dc);
  EXPECT_FALSE(SetPixelFormat(memory, kSingle, nullptr));
  EXPECT_EQ(DescribePixelFormat(memory, 1, 0, nullptr), 0);
  DeleteDC(memory);
  HGLRC rc = wglCreateContext(dc);
  ASSERT_NE(rc, nullptr);
  ASSERT_TRUE(SetPixelFormat(other_dc, kSingle, nullptr));
  EXPECT_FALSE(wglMakeCurrent(other_dc, rc));  // a window of another format
  EXPECT_FALSE(SwapBuffers(dc));               // nothing current on it
  EXPECT_TRUE(wglDeleteContext(rc));
  EXPECT_FALSE(wglDeleteContext(rc));
  // A destroyed window's handle number takes no format along to the next window.
  ReleaseDC(w, dc);
  DestroyWindow(w);
  HWND again = popup(0, 0, 10, 10);
  HDC again_dc = GetDC(again);
  EXPECT_EQ(GetPixelFormat(again_dc), 0);
  ReleaseDC(again, again_dc);
  ReleaseDC(other, other_dc);
}

}  // namespace
