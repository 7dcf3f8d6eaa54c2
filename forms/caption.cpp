// Small collapsible captions: windows made with the small-caption flag carry a caption
// bar of the layer's own drawing, 11 pixels high, with a system box and minimise and
// maximise buttons, kept in two window properties and handled in the non-client messages.

#include <algorithm>
#include <cstring>

#include "forms/layer_internal.h"
#include "platform/win/gdi_text.h"
#include "platform/win/present/present.h"

namespace layer {

namespace {

// Names of the two window properties. The first holds the caption height as an integer in the
// handle value, the second is non-zero after a press on the system box has opened the menu.
constexpr const char* kSizeProp = "ibSize";
constexpr const char* kFlagProp = "ibFlag";
constexpr DWORD kCaptionTextVersion = 777;  // later platforms draw the caption's text
constexpr int kBoldAbove = 19;
constexpr int kWideBevelFrom = 20;
constexpr COLORREF kLightGrey = RGB(192, 192, 192), kDarkGrey = RGB(128, 128, 128);
constexpr COLORREF kBlackColour = RGB(0, 0, 0), kWhiteColour = RGB(255, 255, 255);

// One setting for all windows, written again whenever a window with such a caption is created.
bool& caption_text_drawn() {
  static bool drawn = true;
  return drawn;
}

// A window without the property yields 0, which draw_caption takes as having no caption.
int caption_size(HWND hwnd) {
  return int(reinterpret_cast<intptr_t>(GetProp(hwnd, kSizeProp)));
}

// "Off" is stored as 0, which reads back as null, so a cleared flag and a missing property look
// the same.
bool flag_set(HWND hwnd) { return GetProp(hwnd, kFlagProp) != nullptr; }
void set_flag(HWND hwnd, bool on) {
  SetProp(hwnd, kFlagProp, reinterpret_cast<HANDLE_VALUE>(intptr_t(on ? 1 : 0)));
}

uint32_t style_of(HWND hwnd) { return uint32_t(GetWindowLong(hwnd, GWL_STYLE)); }

// A part's rectangle is filled in only when its has_ flag is true. Check the flag before using the
// rectangle.
struct Geometry {
  RECT caption, system, minimise, maximise, title;
  bool has_system = false, has_minimise = false, has_maximise = false;
};

// The caption's parts in screen coordinates.
Geometry geometry(HWND hwnd) {
  Geometry g;
  const int h = caption_size(hwnd);
  const uint32_t style = style_of(hwnd);
  RECT r;
  GetWindowRect(hwnd, &r);
  // The caption lies inside the window's border, so the border's thickness is skipped first. A
  // sizing frame takes precedence over a thin border.
  int inset_x = 0, inset_y = 0;
  if (style & WS_THICKFRAME) {
    inset_x = GetSystemMetrics(SM_CXFRAME);
    inset_y = GetSystemMetrics(SM_CYFRAME);
  } else if (style & WS_BORDER) {
    inset_x = GetSystemMetrics(SM_CXBORDER);
    inset_y = GetSystemMetrics(SM_CYBORDER);
  }
  g.caption = {r.left + inset_x, r.top + inset_y, r.right - inset_x, r.top + inset_y + h};
  const RECT& c = g.caption;
  g.title = c;
  g.has_system = style & WS_SYSMENU;
  g.has_maximise = style & WS_MAXIMIZEBOX;
  g.has_minimise = style & WS_MINIMIZEBOX;
  if (g.has_system) {
    g.system = {c.left, c.top, c.left + h - 1, c.top + h - 1};
    g.title.left += h;
  }
  // Buttons are placed from the right edge inwards, each h - 1 wide. With h = 11 and the caption
  // ending at 99, maximise spans 89 to 99 and minimise 79 to 89. Without a maximise box, minimise
  // takes the outer place.
  int right = c.right;
  if (g.has_maximise) {
    g.maximise = {right - (h - 1), c.top, right, c.bottom};
    right -= h - 1;
    g.title.right -= h;
  }
  if (g.has_minimise) {
    g.minimise = {right - (h - 1), c.top, right, c.bottom};
    g.title.right -= h;
  }
  return g;
}

// Right and bottom edges are excluded, so a point on the edge shared by two buttons belongs to
// just one of them.
bool in(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// Rectangles of a window DC are relative to the window's top-left corner.
RECT local(HWND hwnd, const RECT& r) {
  RECT w;
  GetWindowRect(hwnd, &w);
  return {r.left - w.left, r.top - w.top, r.right - w.left, r.bottom - w.top};
}

// FillRect leaves out the right and bottom edges, so a rectangle one pixel wide or high draws a
// line. The brush is created and deleted within the call.
void fill(HDC dc, const RECT& r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

// A black triangle of rows growing by two pixels, pointing up or down, centred at cx.
void triangle(HDC dc, int cx, int top, int rows, bool up) {
  for (int i = 0; i < rows; ++i) {
    // For three rows pointing up, half is 0, 1, 2 and the rows are 1, 3 and 5 pixels wide.
    // Pointing down takes the same widths in reverse.
    const int half = up ? i : rows - 1 - i;
    fill(dc, RECT{cx - half, top + i, cx + half + 1, top + i + 1}, kBlackColour);
  }
}

void draw_system_box(HWND hwnd, HDC dc, const Geometry& g, bool inverted) {
  const int h = caption_size(hwnd);
  const RECT box = local(hwnd, g.system);
  // The last column is the line that parts the box from the title. It is not part of face, so
  // inverting leaves it alone.
  fill(dc, RECT{box.right - 1, box.top, box.right, box.bottom},
       GetSysColor(COLOR_WINDOWFRAME));
  const RECT face{box.left, box.top, box.right - 1, box.bottom};
  fill(dc, face, GetNearestColor(dc, kLightGrey));
  if (h > 4) {
    // With h = 11 the grey bar covers rows 5 to 7 and the black outline, shifted up and left by
    // one, rows 4 to 6. White fills row 5, and the grey left showing below and to the right looks
    // like a shadow.
    const int top = face.top + (h - 1) / 2;
    const RECT bar{face.left + 3, top, face.right - 1, top + 3};
    fill(dc, bar, kDarkGrey);
    const RECT outline{bar.left - 1, bar.top - 1, bar.right - 1, bar.bottom - 1};
    HBRUSH black = CreateSolidBrush(kBlackColour);
    FrameRect(dc, &outline, black);
    DeleteObject(black);
    fill(dc, RECT{outline.left + 1, outline.top + 1, outline.right - 1, outline.top + 2},
         kWhiteColour);
  }
  if (inverted) InvertRect(dc, &face);
}

// Repaints the whole button in either state, so changing between pressed and released needs no
// erasing first.
void draw_button(HWND hwnd, HDC dc, const RECT& screen_rect, bool maximise, bool pressed) {
  const int h = caption_size(hwnd);
  const RECT b = local(hwnd, screen_rect);
  fill(dc, RECT{b.left, b.top, b.left + 1, b.bottom}, GetSysColor(COLOR_WINDOWFRAME));
  const RECT face{b.left + 1, b.top, b.right, b.bottom};
  fill(dc, face, GetNearestColor(dc, kLightGrey));
  const int bevel = h < kWideBevelFrom ? 1 : 2;
  if (pressed) {
    fill(dc, RECT{face.left, face.top, face.right, face.top + bevel}, kDarkGrey);
    fill(dc, RECT{face.left, face.top, face.left + bevel, face.bottom}, kDarkGrey);
  } else {
    fill(dc, RECT{face.left, face.top, face.right, face.top + bevel}, kWhiteColour);
    fill(dc, RECT{face.left, face.top, face.left + bevel, face.bottom}, kWhiteColour);
    // Heights below 20 give a shadow of 1 pixel, 20 gives 2 and anything above gives 3.
    const int shadow = bevel + (h > kWideBevelFrom ? 1 : 0);
    fill(dc, RECT{face.left, face.bottom - shadow, face.right, face.bottom}, kDarkGrey);
    fill(dc, RECT{face.right - shadow, face.top, face.right, face.bottom}, kDarkGrey);
  }
  // The triangle: about half the platform caption's height, shifted when pressed.
  const int shift = pressed ? (h >= kWideBevelFrom ? 4 : 2) : 0;
  // With a platform caption of 20 and h = 11 this is min(10, 9) / 2 = 4 rows. The lower bound of 1
  // keeps a triangle on very low captions.
  const int rows = std::max(1, std::min(GetSystemMetrics(SM_CYCAPTION) / 2, h - 2) / 2);
  const int cx = (face.left + face.right) / 2 + shift;
  const int cy = (face.top + face.bottom) / 2 + shift;
  // Minimise points down and maximise points up. On a maximised window the second button restores,
  // shown by one triangle above the other.
  if (!maximise) {
    triangle(dc, cx, cy - rows / 2, rows, false);
  } else if (IsZoomed(hwnd)) {
    triangle(dc, cx, cy - rows, rows, true);
    triangle(dc, cx, cy + 1, rows, false);
  } else {
    triangle(dc, cx, cy - rows / 2, rows, true);
  }
}

// Paints the bottom line, the title background, the text and then the parts, all in window
// coordinates. active selects the colours.
void draw_caption(HWND hwnd, bool active) {
  const int h = caption_size(hwnd);
  if (h <= 0) return;
  const Geometry g = geometry(hwnd);
  HDC dc = GetWindowDC(hwnd);
  const RECT cap = local(hwnd, g.caption);
  fill(dc, RECT{cap.left, cap.bottom - 1, cap.right, cap.bottom}, GetSysColor(COLOR_WINDOWFRAME));
  RECT title = local(hwnd, g.title);
  title.bottom = cap.bottom - 1;
  fill(dc, title, GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
  // The font height is h - 3. Zero would make CreateFont pick a default size and a negative value
  // has another meaning, so lower captions get no text.
  if (caption_text_drawn() && h > 3) {
    char text[256] = {};
    GetWindowText(hwnd, text, sizeof text);
    HFONT font = CreateFont(h - 3, 0, 0, 0, h > kBoldAbove ? FW_BOLD : FW_NORMAL, 0, 0, 0,
                            ANSI_CHARSET, 0, 0, 0, FF_SWISS, nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
    SetBkMode(dc, TRANSPARENT);
    SIZE extent;
    GetTextExtentPoint(dc, text, int(std::strlen(text)), &extent);
    // Centres the text, but never starts left of the title: a text that is too long keeps its
    // beginning and is clipped at the right.
    const int x = std::max(title.left, (title.left + title.right - extent.cx) / 2);
    const int y = title.top + (title.bottom - title.top - extent.cy) / 2;
    ExtTextOut(dc, x, y, ETO_CLIPPED, &title, text, int(std::strlen(text)), nullptr);
    // The font must leave the device context before it is deleted.
    SelectObject(dc, old);
    DeleteObject(font);
  }
  if (g.has_system) draw_system_box(hwnd, dc, g, false);
  if (g.has_minimise) draw_button(hwnd, dc, g.minimise, false, false);
  if (g.has_maximise) draw_button(hwnd, dc, g.maximise, true, false);
  ReleaseDC(hwnd, dc);
}

// Tracks the left button over a caption button; true when released inside it. Only mouse
// messages are taken meanwhile; the wait sleeps until one comes.
bool track_button(HWND hwnd, const RECT& button, bool maximise) {
  Layer& L = state();
  HDC dc = GetWindowDC(hwnd);
  // What is drawn at present, while inside follows the pointer. Comparing the two limits redrawing
  // to the moments when the pointer crosses the button's edge.
  bool pressed = true;
  draw_button(hwnd, dc, button, maximise, true);
  // With the capture, moves and the release are delivered even when the pointer has left the
  // window.
  SetCapture(hwnd);
  bool inside = true;
  for (;;) {
    if (L.presenting) plat_present_pump();
    MSG m;
    if (!PeekMessage(&m, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
      // The button is up and nothing more will come: the tracking is over.
      if (!(GetKeyState(int(VK_LBUTTON)) & 0x8000) || GetCapture() != hwnd || !IsWindow(hwnd))
        break;
      WaitMessage();
      continue;
    }
    // Mouse messages carry client coordinates of their own window, but button is in screen
    // coordinates.
    POINT p{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
    ClientToScreen(m.hwnd, &p);
    // Updated before the test for the release, so the place where the button comes up decides the
    // result.
    inside = in(button, p);
    if (m.message == WM_LBUTTONUP) break;
    if (m.message == WM_MOUSEMOVE && inside != pressed) {
      pressed = inside;
      draw_button(hwnd, dc, button, maximise, pressed);
    }
  }
  // The window may have been destroyed during the wait, and the capture is given up only if this
  // window still holds it.
  if (IsWindow(hwnd)) draw_button(hwnd, dc, button, maximise, false);
  if (GetCapture() == hwnd) ReleaseCapture();
  ReleaseDC(hwnd, dc);
  return inside;
}

// Returns false without a system menu, and the caller stores the result in the flag. The box is
// drawn inverted until TrackPopupMenu returns, which it does once the menu has closed.
bool open_system_menu(HWND hwnd) {
  const uint32_t style = style_of(hwnd);
  if (!(style & WS_SYSMENU)) return false;
  const Geometry g = geometry(hwnd);
  HDC dc = GetWindowDC(hwnd);
  draw_system_box(hwnd, dc, g, true);
  HMENU menu = GetSystemMenu(hwnd, 0);
  const bool iconic = IsIconic(hwnd), zoomed = IsZoomed(hwnd);
  // Sets either state explicitly, because the window's menu keeps its item states from one opening
  // to the next.
  auto grey = [&](UINT item, bool off) {
    EnableMenuItem(menu, item, MF_BYCOMMAND | (off ? MF_GRAYED : MF_ENABLED));
  };
  // WS_CAPTION is made of two bits, so it is compared as a whole. A plain bit test would already
  // succeed with WS_BORDER alone.
  grey(UINT(SC_MOVE), zoomed || iconic || (style & WS_CAPTION) != WS_CAPTION);
  grey(UINT(SC_SIZE), !(style & WS_THICKFRAME) || iconic || zoomed);
  grey(UINT(SC_MINIMIZE), !(style & WS_MINIMIZEBOX));
  grey(UINT(SC_MAXIMIZE), !(style & WS_MAXIMIZEBOX) || iconic);
  grey(UINT(SC_RESTORE), !zoomed);
  // One pixel above the client area, which places the menu directly under the caption.
  POINT at{0, -1};
  ClientToScreen(hwnd, &at);
  TrackPopupMenu(menu, TPM_LEFTBUTTON, at.x, at.y, 0, hwnd, nullptr);
  draw_system_box(hwnd, dc, g, false);
  ReleaseDC(hwnd, dc);
  return true;
}

}  // namespace

// Cases that need the result of Common_window_proc call it themselves and return. Those that leave
// the switch reach the call at the end, so a message is passed on at most once.
LRESULT Collapsible_nc_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_NCCREATE: {
      // A platform caption of 20 pixels gives 20 / 2 + 1 = 11.
      SetProp(hwnd, kSizeProp,
              reinterpret_cast<HANDLE_VALUE>(intptr_t(GetSystemMetrics(SM_CYCAPTION) / 2 + 1)));
      set_flag(hwnd, false);
      caption_text_drawn() = LOWORD(GetVersion()) > kCaptionTextVersion;
      const uint32_t style = style_of(hwnd);
      // Without WS_DLGFRAME the style no longer contains all of WS_CAPTION, so the platform
      // reserves and draws no caption of its own beside this one.
      if (style & WS_DLGFRAME) SetWindowLong(hwnd, GWL_STYLE, LONG_PTR(style & ~WS_DLGFRAME));
      break;
    }
    case WM_NCDESTROY:
      RemoveProp(hwnd, kSizeProp);
      RemoveProp(hwnd, kFlagProp);
      break;
    case WM_GETMINMAXINFO:
      if (style_of(hwnd) & WS_THICKFRAME) {
        const int h = caption_size(hwnd);
        auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
        // Leaves room for the caption parts at the smallest size. With h = 11, a button width of
        // 18 and a frame of 4, the limits are 22 + 54 = 76 wide and 11 + 8 - 1 = 18 high.
        info->ptMinTrackSize.x = 2 * h + 3 * GetSystemMetrics(SM_CXSIZE);
        info->ptMinTrackSize.y = h + 2 * GetSystemMetrics(SM_CYFRAME) - 1;
      }
      break;
    case WM_NCCALCSIZE: {
      // The default handling must run first: it turns the window rectangle into the client
      // rectangle, from whose top the caption is then taken.
      const LRESULT result = Common_window_proc(hwnd, message, wparam, lparam);
      if (!IsIconic(hwnd)) {
        RECT* client = wparam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam)->rgrc[0]
                              : reinterpret_cast<RECT*>(lparam);
        // The limit keeps the rectangle from turning inside out in a window lower than its
        // caption, whose client area then has no height.
        client->top = std::min(client->top + caption_size(hwnd), client->bottom);
      }
      return result;
    }
    case WM_NCHITTEST: {
      LRESULT hit = Common_window_proc(hwnd, message, wparam, lparam);
      // The default handling knows nothing of this caption and reports nowhere for it. Other
      // answers, such as the sizing borders, are kept.
      if (hit == HTNOWHERE && !IsIconic(hwnd)) {
        const Geometry g = geometry(hwnd);
        const POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
        if (in(g.caption, p)) {
          // Whatever is not a button or the system box counts as HTCAPTION, which lets the
          // platform move the window when it is dragged there.
          if (g.has_minimise && in(g.minimise, p)) hit = HTREDUCE;
          else if (g.has_maximise && in(g.maximise, p)) hit = HTZOOM;
          else if (g.has_system && in(g.system, p)) hit = HTSYSMENU;
          else hit = HTCAPTION;
        }
      }
      // Moving off the system box forgets that its menu was opened, so the next press on the box
      // opens it again.
      if (hit != HTSYSMENU) set_flag(hwnd, false);
      return hit;
    }
    case WM_NCPAINT:
    case WM_NCACTIVATE: {
      if (IsIconic(hwnd)) break;
      const LRESULT result = Common_window_proc(hwnd, message, wparam, lparam);
      // The caption goes on top of the default painting. During WM_NCACTIVATE the new state is in
      // wparam, and GetActiveWindow might not show it yet.
      draw_caption(hwnd, message == WM_NCACTIVATE ? wparam != 0 : GetActiveWindow() == hwnd);
      return result;
    }
    case WM_NCLBUTTONDOWN:
      if (wparam == WPARAM(HTSYSMENU)) {
        // The flag stays set after the menu has closed, so a second press on the box only clears
        // it. Otherwise the click meant to dismiss the menu would open it again.
        if (flag_set(hwnd)) set_flag(hwnd, false);
        else set_flag(hwnd, open_system_menu(hwnd));
        return 0;
      }
      if (wparam == WPARAM(HTREDUCE) || wparam == WPARAM(HTZOOM)) {
        const Geometry g = geometry(hwnd);
        const bool maximise = wparam == WPARAM(HTZOOM);
        // Nothing happens when the button is released elsewhere, so a press can be taken back by
        // moving away.
        if (track_button(hwnd, maximise ? g.maximise : g.minimise, maximise)) {
          const WPARAM command = !maximise      ? SC_MINIMIZE
                                 : IsZoomed(hwnd) ? SC_RESTORE
                                                  : SC_MAXIMIZE;
          SendMessage(hwnd, WM_SYSCOMMAND, command, 0);
        }
        return 0;
      }
      break;
    case WM_NCLBUTTONDBLCLK:
      if (wparam == WPARAM(HTSYSMENU)) {
        SendMessage(hwnd, WM_CLOSE, 0, 0);
        return 0;
      }
      break;
    case WM_SYSCHAR:
      if (wparam == ' ') {
        open_system_menu(hwnd);
        return 0;
      }
      break;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP: {
      // The platform's own Alt+Space would open its system menu at the wrong place.
      const uint32_t style = style_of(hwnd);
      // The style bit is gone only while the default handling runs, and comes back afterwards if
      // the window still exists.
      SetWindowLong(hwnd, GWL_STYLE, LONG_PTR(style & ~WS_SYSMENU));
      const LRESULT result = Common_window_proc(hwnd, message, wparam, lparam);
      if (IsWindow(hwnd)) SetWindowLong(hwnd, GWL_STYLE, LONG_PTR(style));
      return result;
    }
    case WM_COMMAND:
      // A choice from the menu arrives as WM_COMMAND, because TrackPopupMenu is called without a
      // system-menu flag. System command numbers start at 0xF000, so they are passed on as
      // WM_SYSCOMMAND.
      if (LOWORD(wparam) > 0xEFFF) PostMessage(hwnd, WM_SYSCOMMAND, wparam, lparam);
      break;
    default:
      break;
  }
  return Common_window_proc(hwnd, message, wparam, lparam);
}

}  // namespace layer

// Stores one less than the given height: 12 gives a caption of 11 pixels, and 1 stores 0, which
// removes it. Zero changes nothing.
void Set_small_caption(HWND hwnd, int height) {
  if (height == 0) return;
  SetProp(hwnd, layer::kSizeProp, reinterpret_cast<HANDLE_VALUE>(intptr_t(height - 1)));
  // Position, size and order stay as they are. SWP_FRAMECHANGED makes the platform send
  // WM_NCCALCSIZE, which reads the height just stored, so the property has to be set first.
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}
