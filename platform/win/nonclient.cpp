// The fixed metrics table, the frame and caption geometry behind WM_NCCALCSIZE and
// WM_NCHITTEST, the default window procedure, and the process facts a windowed program
// asks for at start.

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

#include "platform/paths.h"
#include "platform/win/controls.h"
#include "platform/win/gdi_internal.h"
#include "platform/win/input_script_internal.h"
#include "platform/win/window_internal.h"

namespace platwin {

namespace {

// One row of the table that metric() searches by index, so the order of the rows has no meaning.
struct Metric {
  int index;
  int value;
};
// One fixed table (docs/platform.md lists it): the frame sizes of the era's look. The
// screen's size is the emulated screen's (surface.h).
constexpr Metric kMetrics[] = {
    {SM_CXVSCROLL, 17},  {SM_CYHSCROLL, 17},
    {SM_CYCAPTION, 19},   {SM_CXBORDER, 1},      {SM_CYBORDER, 1},    {SM_CXDLGFRAME, 4},
    {SM_CYDLGFRAME, 4},   {SM_CYVTHUMB, 17},     {SM_CXHTHUMB, 17},   {SM_CXICON, 32},
    {SM_CYICON, 32},      {SM_CXCURSOR, 32},     {SM_CYCURSOR, 32},   {SM_CYMENU, 19},
    {SM_CYVSCROLL, 17},   {SM_CXHSCROLL, 17},    {SM_CXMIN, 100},     {SM_CYMIN, 27},
    {SM_CXSIZE, 18},      {SM_CYSIZE, 18},       {SM_CXFRAME, 4},     {SM_CYFRAME, 4},
    {SM_CXMINTRACK, 100}, {SM_CYMINTRACK, 27},   {SM_CXDOUBLECLK, 4}, {SM_CYDOUBLECLK, 4},
    {SM_CXICONSPACING, 75}, {SM_CYICONSPACING, 75}, {SM_CXMINIMIZED, 36}, {SM_CYMINIMIZED, 36},
};
constexpr UINT kDoubleClickTime = 500;  // milliseconds

}  // namespace

// The first matching frame kind wins. WS_CAPTION is the border and dialog frame bits together, so
// the first test matches only a dialog frame without the border bit, and a captioned window falls
// through to the sizing frame or the thin border. A window with WS_CAPTION and WS_THICKFRAME gets
// x = 4, y = 4 and caption = 19 - 1 = 18.
Insets frame_insets(uint32_t style, uint32_t ex_style) {
  Insets in;
  if ((style & WS_CAPTION) == WS_DLGFRAME || (ex_style & WS_EX_DLGMODALFRAME)) {
    in.x = metric(SM_CXDLGFRAME);
    in.y = metric(SM_CYDLGFRAME);
  } else if (style & WS_THICKFRAME) {
    in.x = metric(SM_CXFRAME);
    in.y = metric(SM_CYFRAME);
  } else if (style & WS_BORDER) {
    in.x = metric(SM_CXBORDER);
    in.y = metric(SM_CYBORDER);
  }
  // The caption's bottom line is the client area's top border.
  if ((style & WS_CAPTION) == WS_CAPTION) in.caption = metric(SM_CYCAPTION) - metric(SM_CYBORDER);
  return in;
}

namespace {

// The argument vector the program was started with, as the system keeps it.
std::vector<std::string> program_arguments() {
  // The system ends each argument with a NUL byte, so spaces inside an argument survive. If the
  // file cannot be read, the list is empty.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> words;
  size_t start = 0;
  while (start < all.size()) {
    // Two NULs in a row give an empty word, which is kept as an argument of its own.
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    words.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// The right and bottom edges are outside, so zones that share an edge never both claim a point.
bool inside(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

}  // namespace

// The screen's size is asked for at each call, the other values come from the table, and an index
// in neither gives 0.
int metric(int index) {
  if (index == SM_CXSCREEN || index == SM_CYSCREEN) {
    int width, height;
    screen_extent(&width, &height);
    return index == SM_CXSCREEN ? width : height;
  }
  for (const Metric& m : kMetrics)
    if (m.index == index) return m.value;
  return 0;
}

// Distance from the window's top edge to its menu bar: 4 + 18 = 22 for a captioned window with a
// sizing frame.
int menu_bar_offset(uint32_t style, uint32_t ex_style) {
  const Insets in = frame_insets(style, ex_style);
  return in.y + in.caption;
}

// The bar's row of items and the border line below it.
int menu_bar_height() { return metric(SM_CYMENU) + metric(SM_CYBORDER); }

// Takes the frame, caption, menu bar and scroll bars off the window rectangle, in the coordinates
// it was given in. A 200 by 100 window at 0,0 with caption, sizing frame and menu bar has its
// client area at left 4, top 4 + 18 + 20 = 42, right 196, bottom 96. A vertical scroll bar moves
// the right edge to 179.
RECT nonclient_client(uint32_t style, uint32_t ex_style, const RECT& window, bool menu_bar) {
  RECT c = window;
  // A minimized window has an empty client area at its top left corner, whatever its other styles.
  if (style & WS_MINIMIZE) {
    c.right = c.left;
    c.bottom = c.top;
    return c;
  }
  Insets in = frame_insets(style, ex_style);
  c.left += in.x;
  c.right -= in.x;
  c.top += in.y + in.caption;
  if (menu_bar) c.top += menu_bar_height();
  c.bottom -= in.y;
  if (style & WS_VSCROLL) c.right -= metric(SM_CXVSCROLL);
  if (style & WS_HSCROLL) c.bottom -= metric(SM_CYHSCROLL);
  // A window smaller than its own frame would give negative sizes. With a height of 20, the top is
  // 22 and the bottom 16, so the bottom is raised to 22 and the area is empty.
  c.right = std::max(c.right, c.left);
  c.bottom = std::max(c.bottom, c.top);
  return c;
}

// Tests the zones in a fixed order: client area, frame, caption, menu bar, scroll bars. Later
// tests rely on earlier ones having returned, for example the scroll bar tests do not check the
// frame again. The point and all rectangles are in screen coordinates.
LRESULT default_hit_test(Window* w, POINT p) {
  const RECT r = screen_rect(w);
  if (!inside(r, p)) return HTNOWHERE;
  // With no client area or frame parts to tell apart, the whole minimized window acts as a
  // caption.
  if (w->style & WS_MINIMIZE) return HTCAPTION;
  const POINT o = client_origin(w);
  RECT client;
  client.left = o.x;
  client.top = o.y;
  client.right = o.x + w->client->right - w->client->left;
  client.bottom = o.y + w->client->bottom - w->client->top;
  if (inside(client, p)) return HTCLIENT;
  const Insets in = frame_insets(w->style, w->ex_style);
  // The window without its frame, but still with the caption and the menu bar.
  RECT inner = r;
  inner.left += in.x;
  inner.right -= in.x;
  inner.top += in.y;
  inner.bottom -= in.y;
  if (!inside(inner, p)) {
    // Without a sizing frame there is nothing to drag, so the frame is a plain border.
    if (!(w->style & WS_THICKFRAME)) return HTBORDER;
    // Corners reach along each edge as far as a caption is high.
    const int corner = metric(SM_CYCAPTION);
    const bool left = p.x < r.left + corner, right = p.x >= r.right - corner;
    const bool top = p.y < r.top + corner, bottom = p.y >= r.bottom - corner;
    // The corner is 19 pixels and the frame 4. In a 200 by 100 window at 0,0 the point 10,2 is the
    // top left corner, 50,2 the top edge, and 2,10 the top left corner again, reached from the
    // side.
    if (p.y < inner.top) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
    if (p.y >= inner.bottom) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
    if (p.x < inner.left) return top ? HTTOPLEFT : bottom ? HTBOTTOMLEFT : HTLEFT;
    // The point is in the frame but not at its top, bottom or left, so it is on the right side.
    return top ? HTTOPRIGHT : bottom ? HTBOTTOMRIGHT : HTRIGHT;
  }
  if (in.caption && p.y < inner.top + in.caption) {
    const int box = metric(SM_CXSIZE);
    if ((w->style & WS_SYSMENU) && p.x < inner.left + box) return HTSYSMENU;
    // The buttons are counted from the right, each 18 wide. With an inner right edge of 196 the
    // maximize box covers 178 to 195 and the minimize box 160 to 177. Without a maximize box the
    // minimize box takes the outer place.
    int right = inner.right;
    if (w->style & WS_MAXIMIZEBOX) {
      if (p.x >= right - box) return HTZOOM;
      right -= box;
    }
    if ((w->style & WS_MINIMIZEBOX) && p.x >= right - box) return HTREDUCE;
    return HTCAPTION;
  }
  if (has_menu_bar(w) && p.y >= inner.top + in.caption &&
      p.y < inner.top + in.caption + menu_bar_height())
    return HTMENU;
  if ((w->style & WS_VSCROLL) && p.x >= client.right && p.y < client.bottom) return HTVSCROLL;
  if ((w->style & WS_HSCROLL) && p.y >= client.bottom && p.x < client.right) return HTHSCROLL;
  // Reached, for one, by the square where the two scroll bars meet, which belongs to neither.
  return HTNOWHERE;
}

// A drag of the caption (move) or of the sizing frame (size, `edge` the hit code).
// Headless, a drag follows the mouse input already queued: it ends at the button's
// release or when no mouse message waits.
static void size_move_loop(Lock& lock, uint32_t handle, LRESULT edge, POINT start) {
  Window* w = find(handle);
  if (!w) return;
  const bool moving = edge == HTCAPTION;
  // The answer is not used; the drag goes on either way.
  if (moving && (w->style & WS_MINIMIZE)) send_locked(lock, handle, WM_QUERYDRAGICON, 0, 0);
  MINMAXINFO limits;
  // These are defaults. For a sizing drag the window may overwrite them in WM_GETMINMAXINFO, and
  // the clamps below use what it leaves here. The maximum lets the frame hang over the screen's
  // edge on both sides.
  limits.ptMinTrackSize.x = metric(SM_CXMINTRACK);
  limits.ptMinTrackSize.y = metric(SM_CYMINTRACK);
  limits.ptMaxTrackSize.x = metric(SM_CXSCREEN) + 2 * metric(SM_CXFRAME);
  limits.ptMaxTrackSize.y = metric(SM_CYSCREEN) + 2 * metric(SM_CYFRAME);
  if (!moving) send_locked(lock, handle, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  const uint32_t old_capture = sys().capture;
  sys().capture = handle;
  send_locked(lock, handle, WM_ENTERSIZEMOVE, 0, 0);
  // A handler may destroy the window, so the pointer is looked up again after each message sent in
  // this loop before it is used.
  if (!(w = find(handle))) return;
  // Every step is computed from this rectangle and the start point, not from the previous step, so
  // a drag held at a size limit picks up again where the pointer crosses it.
  const RECT origin = w->rect;
  MSG msg;
  ThreadQueue* q = current_queue();
  for (;;) {
    cook_raw(lock, q);
    // Takes the oldest mouse message and leaves the others, such as keys, in the queue in their
    // order.
    auto next = std::find_if(q->input.begin(), q->input.end(), [](const MSG& m) {
      return (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) ||
             (m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCMBUTTONDBLCLK);
    });
    if (next == q->input.end()) {
      // Headless the drag ends when no mouse event waits, unless an input script drives
      // it: then it waits for the script's next line.
      if (script_wait_for_line(lock)) continue;
      break;
    }
    // The message and its index are saved before the erase, which makes the iterator invalid.
    msg = *next;
    const size_t at = static_cast<size_t>(next - q->input.begin());
    --sys().waiting[handle_of(msg.hwnd)];
    q->input.erase(next);
    // input and input_keys run in parallel, so the same index must leave both. The queue's key
    // state becomes the one stored with this message.
    q->keys = q->input_keys[at];
    q->input_keys.erase(q->input_keys.begin() + static_cast<std::ptrdiff_t>(at));
    if (msg.message == WM_LBUTTONUP || msg.message == WM_NCLBUTTONUP) break;
    // Other mouse messages, such as a press of another button, are already out of the queue and
    // are dropped.
    if (msg.message != WM_MOUSEMOVE && msg.message != WM_NCMOUSEMOVE) continue;
    const int dx = msg.pt.x - start.x, dy = msg.pt.y - start.y;
    RECT r = origin;
    if (moving) {
      r.left += dx, r.right += dx, r.top += dy, r.bottom += dy;
    } else {
      // A corner code moves two edges, a side code one.
      if (edge == HTLEFT || edge == HTTOPLEFT || edge == HTBOTTOMLEFT) r.left += dx;
      if (edge == HTRIGHT || edge == HTTOPRIGHT || edge == HTBOTTOMRIGHT) r.right += dx;
      if (edge == HTTOP || edge == HTTOPLEFT || edge == HTTOPRIGHT) r.top += dy;
      if (edge == HTBOTTOM || edge == HTBOTTOMLEFT || edge == HTBOTTOMRIGHT) r.bottom += dy;
      const int width = std::clamp<int>(r.right - r.left, limits.ptMinTrackSize.x, limits.ptMaxTrackSize.x);
      const int height = std::clamp<int>(r.bottom - r.top, limits.ptMinTrackSize.y, limits.ptMaxTrackSize.y);
      // The clamped size is applied to the edge being dragged, so the opposite one stays still.
      // With a left edge dragged from 100 to 250, a right edge at 300 and a minimum width of 100,
      // the left edge ends at 200.
      if (r.left != origin.left) r.left = r.right - width;
      else r.right = r.left + width;
      if (r.top != origin.top) r.top = r.bottom - height;
      else r.bottom = r.top + height;
    }
    // The window sees the dragged rectangle on the screen first and may change it.
    if (!(w = find(handle))) return;
    // The offset between the window's stored rectangle and its place on the screen. It is added
    // before the message and the same values are taken off after it, so the handler's changes
    // carry over unshifted.
    const RECT on_screen = screen_rect(w);
    const int to_screen_x = on_screen.left - w->rect->left,
              to_screen_y = on_screen.top - w->rect->top;
    r.left += to_screen_x, r.right += to_screen_x, r.top += to_screen_y, r.bottom += to_screen_y;
    if (moving) {
      send_locked(lock, handle, WM_MOVING, 0, reinterpret_cast<LPARAM>(&r));
    } else {
      // The hit codes and the WMSZ codes list the edges in the same order, so a shift is enough:
      // HTLEFT (10) becomes 1 and HTBOTTOMRIGHT (17) becomes 8.
      send_locked(lock, handle, WM_SIZING, static_cast<WPARAM>(edge - HTLEFT) + WMSZ_LEFT,
                  reinterpret_cast<LPARAM>(&r));
    }
    if (!(w = find(handle))) return;
    r.left -= to_screen_x, r.right -= to_screen_x, r.top -= to_screen_y, r.bottom -= to_screen_y;
    set_pos_locked(lock, handle, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    if (!(w = find(handle))) return;
  }
  // The earlier holder may have been destroyed during the drag; then nobody holds the capture.
  sys().capture = find(old_capture) ? old_capture : 0;
  send_locked(lock, handle, WM_CAPTURECHANGED, 0, static_cast<LPARAM>(sys().capture));
  send_locked(lock, handle, WM_EXITSIZEMOVE, 0, 0);
}

}  // namespace platwin

using namespace platwin;

int GetSystemMetrics(int index) { return metric(index); }

UINT GetDoubleClickTime() { return kDoubleClickTime; }

// The reverse of nonclient_client, except that scroll bars are not added. A client area of
// 0,0,100,50 with caption, sizing frame and menu becomes -4,-42,104,54.
BOOL AdjustWindowRectEx(RECT* rect, uint32_t style, BOOL menu, uint32_t ex_style) {
  if (!rect) return 0;
  Insets in = frame_insets(style & ~WS_MINIMIZE, ex_style);
  rect->left -= in.x;
  rect->right += in.x;
  rect->top -= in.y + in.caption + (menu ? menu_bar_height() : 0);
  rect->bottom += in.y;
  return 1;
}

namespace {

// The default answer to a colour request: the DC's text and background colours and the
// brush for the kind of control (docs/platform.md, "Controls").
LRESULT default_control_colour(UINT message, HDC dc) {
  int text = COLOR_WINDOWTEXT, back = COLOR_BTNFACE;
  switch (message) {
    case WM_CTLCOLORBTN:
      text = COLOR_BTNTEXT;
      break;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
      back = COLOR_WINDOW;
      break;
    case WM_CTLCOLORSCROLLBAR:
      back = COLOR_SCROLLBAR;
      break;
    default:  // message boxes, dialogs, statics
      break;
  }
  // The text background and the returned brush use the same system colour, so text drawn by the
  // control does not stand out from the filled area.
  SetTextColor(dc, GetSysColor(text));
  SetBkColor(dc, GetSysColor(back));
  return reinterpret_cast<LRESULT>(GetSysColorBrush(back));
}

}  // namespace

// Colour requests are answered before the lock is taken and need no known window. For the others
// an unknown handle gives 0. Many cases turn one message into another sent to the window, so a
// program can step in at each stage: a press becomes WM_SYSCOMMAND, and its close command becomes
// WM_CLOSE.
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC)
    return default_control_colour(message, reinterpret_cast<HDC>(wparam));
  Lock lock(plat_clock_lock());
  Window* w = find(hwnd);
  if (!w) return 0;
  const uint32_t handle = handle_of(hwnd);
  switch (message) {
    case WM_NCCREATE: {
      const CREATESTRUCT* cs = reinterpret_cast<const CREATESTRUCT*>(lparam);
      if (cs && cs->lpszName) w->text = cs->lpszName;
      sync_title(w);
      // Zero here would make the creation of the window fail.
      return 1;
    }
    case WM_NCCALCSIZE: {
      // With wparam set, lparam points to a structure whose first rectangle is the proposed
      // window; otherwise it points to a single rectangle. In both forms the window rectangle is
      // replaced by the client rectangle.
      RECT* r = wparam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam)->rgrc[0]
                       : reinterpret_cast<RECT*>(lparam);
      if (r) *r = nonclient_client(w->style, w->ex_style, *r, has_menu_bar(w));
      return 0;
    }
    case WM_NCHITTEST: {
      POINT p;
      // These macros keep the sign, which points left of or above the screen's origin need.
      p.x = GET_X_LPARAM(lparam);
      p.y = GET_Y_LPARAM(lparam);
      return default_hit_test(w, p);
    }
    case WM_NCACTIVATE:
      // The state comes from wparam here, while WM_NCPAINT compares the handle with the active
      // window.
      paint_frame(lock, handle, wparam != 0);
      return 1;
    case WM_NCPAINT:
      paint_frame(lock, handle, sys().active == handle);
      return 0;
    case WM_ACTIVATE:
      // A high word other than zero means the window is minimized, and then it does not take the
      // focus.
      if (LOWORD(wparam) != WA_INACTIVE && !HIWORD(wparam)) set_focus_locked(lock, handle);
      return 0;
    case WM_MOUSEACTIVATE:
      // The parent is asked first and any answer but zero stands, so a container can decide for
      // its children.
      if ((w->style & WS_CHILD) && find(w->parent)) {
        LRESULT r = send_locked(lock, w->parent, WM_MOUSEACTIVATE, wparam, lparam);
        if (r) return r;
      }
      return MA_ACTIVATE;
    case WM_SETCURSOR: {
      if ((w->style & WS_CHILD) && find(w->parent) &&
          send_locked(lock, w->parent, WM_SETCURSOR, wparam, lparam))
        return 1;
      // The hit code is signed: HTERROR is -2 and arrives in the low word as 65534, so without the
      // cast the comparison below would not match.
      const int16_t hit = static_cast<int16_t>(LOWORD(lparam));
      // wparam names the window under the pointer, which may be a child of the one handling the
      // message. It is looked up after the parent's handler has run, as that may destroy windows.
      Window* target = find(static_cast<uint32_t>(wparam));
      const UINT mouse = HIWORD(lparam);
      if (hit == HTERROR) {
        // A press on a window that takes no input (a disabled owner of a modal box).
        if (mouse == WM_LBUTTONDOWN || mouse == WM_RBUTTONDOWN || mouse == WM_MBUTTONDOWN)
          ++sys().beeps;
        return 0;
      }
      if (hit == HTCLIENT) {
        if (!target || !target->cls->cursor) return 0;
        sys().cursor = target->cls->cursor;
        target->cursor = target->cls->cursor;
        return 1;
      }
      HCURSOR shape = cursor_for_hit(hit);
      sys().cursor = shape;
      if (target) target->cursor = shape;
      return 1;
    }
    case WM_WINDOWPOSCHANGED: {
      const WINDOWPOS* pos = reinterpret_cast<const WINDOWPOS*>(lparam);
      if (pos)
        send_move_size(lock, handle, !(pos->flags & SWP_NOCLIENTMOVE), !(pos->flags & SWP_NOCLIENTSIZE));
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint can send messages back to the window, so the lock is released first and only
      // hwnd is used afterwards. The empty paint validates the update region; without it WM_PAINT
      // would keep coming.
      lock.unlock();
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      // The class brush fills what the DC may draw on (the update region in painting).
      HBRUSH brush = w->cls->background;
      // Zero tells the sender that the background has not been erased. The brush is read while the
      // lock is held, and w is not touched after the unlock.
      if (!brush) return 0;
      lock.unlock();
      erase_background(reinterpret_cast<HDC>(wparam), brush);
      return 1;
    }
    case WM_CLOSE:
      destroy_locked(lock, handle);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits carry the part held, so SC_MOVE | HTCAPTION still matches SC_MOVE.
      switch (wparam & 0xFFF0) {
        case SC_CLOSE:
          send_locked(lock, handle, WM_CLOSE, 0, 0);
          break;
        case SC_MINIMIZE:
          show_locked(lock, handle, SW_MINIMIZE);
          break;
        case SC_MAXIMIZE:
          show_locked(lock, handle, SW_SHOWMAXIMIZED);
          break;
        case SC_RESTORE:
          show_locked(lock, handle, SW_RESTORE);
          break;
        case SC_MOVE:
        case SC_SIZE: {
          // The low bits name the part held: 2 the caption, else 1..8 the frame edges.
          const int part = static_cast<int>(wparam & 0xF);
          const LRESULT edge = (wparam & 0xFFF0) == SC_MOVE ? HTCAPTION : HTLEFT + part - 1;
          // A size command that names no edge is ignored.
          if ((wparam & 0xFFF0) == SC_SIZE && (part < 1 || part > 8)) break;
          size_move_loop(lock, handle, edge, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
          break;
        }
        case SC_KEYMENU:
        case SC_MOUSEMENU:
          menu_command(lock, handle, wparam, lparam);
          break;
        default:
          break;
      }
      return 0;
    case WM_KEYDOWN:
      // A key pressed while Alt is held cancels the pending menu, so releasing Alt afterwards does
      // not open it.
      sys().alt_pressed = 0;
      return 0;
    case WM_SYSKEYDOWN:
      // Alt pressed and released with no other key between opens the menu bar.
      sys().alt_pressed = (wparam == VK_MENU && !(lparam & kKeyWasDownBit)) ? handle : 0;
      // The focus may be on a child, so the command goes to its top-level window.
      if (wparam == VK_F4 && (lparam & kKeyAltBit))
        send_locked(lock, top_level_of(handle), WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    case WM_SYSKEYUP:
      // The same window must have seen Alt go down. An lparam of 0 asks for the menu without a
      // letter, whereas WM_SYSCHAR passes the character.
      if (wparam == VK_MENU && sys().alt_pressed == handle) {
        sys().alt_pressed = 0;
        send_locked(lock, top_level_of(handle), WM_SYSCOMMAND, SC_KEYMENU, 0);
      }
      return 0;
    case WM_SYSCHAR:
      // Alt with a key: Space opens the system menu, another key a bar item by its letter.
      sys().alt_pressed = 0;
      if (lparam & kKeyAltBit)
        send_locked(lock, top_level_of(handle), WM_SYSCOMMAND, SC_KEYMENU,
                    static_cast<LPARAM>(wparam));
      return 0;
    case WM_NCLBUTTONDOWN:
      switch (static_cast<LRESULT>(wparam)) {
        case HTREDUCE:
          send_locked(lock, handle, WM_SYSCOMMAND, SC_MINIMIZE, lparam);
          break;
        case HTCAPTION:
          // A maximized window is not moved by its caption.
          if (!(w->style & WS_MAXIMIZE))
            send_locked(lock, handle, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lparam);
          break;
        case HTLEFT:
        case HTRIGHT:
        case HTTOP:
        case HTTOPLEFT:
        case HTTOPRIGHT:
        case HTBOTTOM:
        case HTBOTTOMLEFT:
        case HTBOTTOMRIGHT:
          // HTBOTTOMRIGHT (17) gives SC_SIZE + 8, which the SC_SIZE case turns back into the same
          // hit code.
          if (w->style & WS_THICKFRAME)
            send_locked(lock, handle, WM_SYSCOMMAND, SC_SIZE + (wparam - HTLEFT + 1), lparam);
          break;
        case HTVSCROLL:
        case HTHSCROLL:
          press_scroll_bar(lock, handle, static_cast<LRESULT>(wparam) == HTVSCROLL ? SB_VERT : SB_HORZ,
                           POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
          break;
        case HTZOOM:
          send_locked(lock, handle, WM_SYSCOMMAND,
                      (w->style & WS_MAXIMIZE) ? SC_RESTORE : SC_MAXIMIZE, lparam);
          break;
        case HTMENU:
        case HTSYSMENU:
          // The added low bits tell the system menu from the bar. They are masked off in the
          // WM_SYSCOMMAND switch, but menu_command gets the full wparam.
          send_locked(lock, handle, WM_SYSCOMMAND,
                      static_cast<LRESULT>(wparam) == HTMENU ? SC_MOUSEMENU : SC_MOUSEMENU + HTSYSMENU,
                      lparam);
          break;
        default:
          break;
      }
      return 0;
    case WM_NCLBUTTONDBLCLK:
      if (static_cast<LRESULT>(wparam) == HTSYSMENU)
        send_locked(lock, handle, WM_SYSCOMMAND, SC_CLOSE, lparam);
      return 0;
    case WM_SETTEXT:
      w->text = lparam ? reinterpret_cast<const char*>(lparam) : "";
      sync_title(w);
      // Without a caption the text is not shown in the frame, so nothing is repainted.
      if (frame_insets(w->style, w->ex_style).caption) paint_frame(lock, handle, sys().active == handle);
      return 1;
    case WM_GETTEXT: {
      char* buffer = reinterpret_cast<char*>(lparam);
      if (!buffer || wparam == 0) return 0;
      // wparam counts the terminator too: with a size of 4, "Hello" is cut to "Hel" and the result
      // is 3.
      const size_t n = std::min(static_cast<size_t>(wparam) - 1, w->text.size());
      std::memcpy(buffer, w->text.data(), n);
      buffer[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w->text.size());
    case WM_SETREDRAW:
      // Off: the window and its children draw nothing and collect no invalidation (what
      // was already invalid waits); on again, painting resumes. Nothing is repainted by
      // itself: the program invalidates what it changed meanwhile.
      w->redraw_off = !wparam;
      // Painting held back so far may now be due, so the queue of the window's own thread is
      // notified, which need not be the calling thread.
      if (wparam)
        if (ThreadQueue* q = queue_of(w->thread)) note_arrival(q);
      return 0;
    default:
      return 0;
  }
}

// The line is built once, on the first call from any thread, and not changed afterwards, so the
// returned pointer stays valid and callers must not free it.
const char* GetCommandLine() {
  static std::once_flag once;
  static std::string line;
  std::call_once(once, [] {
    for (const std::string& word : program_arguments()) {
      if (!line.empty()) line += ' ';
      // Words with white space are quoted to keep them whole, and empty ones so that they are not
      // lost: the arguments prog, a b and an empty one give prog "a b" "".
      const bool quote = word.empty() || word.find_first_of(" \t\n\v\f\r") != std::string::npos;
      line += quote ? "\"" + word + "\"" : word;
    }
  });
  return line.c_str();
}

// The major version is in the low byte, the minor in the next and the build in the high word:
// 0x04213303. The top bit is clear, which programs read as Windows NT.
DWORD GetVersion() {
  constexpr DWORD kMajor = 3, kMinor = 51, kBuild = 1057;
  return kMajor | (kMinor << 8) | (kBuild << 16);
}
