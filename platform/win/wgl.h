// OpenGL on the window system's windows: pixel formats, rendering contexts and buffer
// swaps. Drawing goes to Mesa (llvmpipe on EGL's surfaceless platform) in an off-screen
// buffer of the window's client size; a frame reaches the window's pixels at glFlush or
// glFinish while the front buffer is drawn, and at SwapBuffers of a double-buffered format.
// docs/platform.md, "OpenGL on windows", gives the formats and the rules.
#pragma once

#include <cstdint>

#include "platform/win/window.h"

typedef struct PlatGlContextTag* HGLRC;

// A pixel format as programs ask for it (40 bytes).
struct PIXELFORMATDESCRIPTOR {
  uint16_t nSize = 0;
  uint16_t nVersion = 0;
  uint32_t dwFlags = 0;
  uint8_t iPixelType = 0;
  uint8_t cColorBits = 0;
  uint8_t cRedBits = 0, cRedShift = 0;
  uint8_t cGreenBits = 0, cGreenShift = 0;
  uint8_t cBlueBits = 0, cBlueShift = 0;
  uint8_t cAlphaBits = 0, cAlphaShift = 0;
  uint8_t cAccumBits = 0;
  uint8_t cAccumRedBits = 0, cAccumGreenBits = 0, cAccumBlueBits = 0, cAccumAlphaBits = 0;
  uint8_t cDepthBits = 0;
  uint8_t cStencilBits = 0;
  uint8_t cAuxBuffers = 0;
  uint8_t iLayerType = 0;
  uint8_t bReserved = 0;
  uint32_t dwLayerMask = 0;
  uint32_t dwVisibleMask = 0;
  uint32_t dwDamageMask = 0;
};
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40, "PIXELFORMATDESCRIPTOR keeps its layout");

// dwFlags bits.
constexpr uint32_t PFD_DOUBLEBUFFER = 0x00000001;
constexpr uint32_t PFD_STEREO = 0x00000002;
constexpr uint32_t PFD_DRAW_TO_WINDOW = 0x00000004;
constexpr uint32_t PFD_DRAW_TO_BITMAP = 0x00000008;
constexpr uint32_t PFD_SUPPORT_GDI = 0x00000010;
constexpr uint32_t PFD_SUPPORT_OPENGL = 0x00000020;
constexpr uint32_t PFD_GENERIC_FORMAT = 0x00000040;
// iPixelType and iLayerType.
constexpr uint8_t PFD_TYPE_RGBA = 0, PFD_TYPE_COLORINDEX = 1;
constexpr uint8_t PFD_MAIN_PLANE = 0;

// Error codes of GetLastError after a failed call here.
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INVALID_PIXEL_FORMAT = 2000;
constexpr DWORD ERROR_NO_SYSTEM_RESOURCES = 1450;
// The calling thread's last error of the calls here (0 after a success that sets none).
DWORD GetLastError();
void SetLastError(DWORD code);

// The number of formats the DC's device offers (0 when OpenGL cannot be had: no EGL
// display, or no DC), filling *pfd with format `format` when it is one of them.
int DescribePixelFormat(HDC dc, int format, UINT bytes, PIXELFORMATDESCRIPTOR* pfd);
// Gives the DC's window its format; a window keeps its first format (setting the same one
// again succeeds, another fails).
BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* pfd);
int GetPixelFormat(HDC dc);  // 0 when none was set
// A rendering context for windows of the DC's format; null when the window has none.
HGLRC wglCreateContext(HDC dc);
// Makes the context current on this thread drawing into the DC's window (null context:
// nothing current). The off-screen buffer follows the window's client size.
BOOL wglMakeCurrent(HDC dc, HGLRC context);
BOOL wglDeleteContext(HGLRC context);
HGLRC wglGetCurrentContext();
HDC wglGetCurrentDC();
// Shows the back buffer of a double-buffered window in the window; a single-buffered one
// is left as it is. The window's context must be current on this thread.
BOOL SwapBuffers(HDC dc);
