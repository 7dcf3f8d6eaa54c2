// The three window procedures of the layer: the screen window's, the numbered windows',
// and the common one after both, which turns button, motion, timer and user messages
// into the layer's events. What none of them takes goes to the program's app_window_proc.

#include "forms/layer_internal.h"
#include "platform/win/controls.h"

namespace layer {

namespace {

constexpr uint32_t kCollapsibleStyles = 0x4000 | 0x8000;
// The system uses the low four bits of a system command itself, so they are masked off before
// comparing.
constexpr WPARAM kSysCommandMask = 0xFFF0;

// The record that belongs to a platform window: window 0's may sit in the pop-up chain.
Win_record* record_of(HWND hwnd) {
  Layer& L = state();
  const int slot = Find_win_slot(hwnd);
  if (slot >= 0) return L.table[size_t(slot)];
  // While a pop-up is open, table[0] holds the pop-up's handle, and the screen window is found
  // only among the saved records. The pointer is good until that entry leaves the chain.
  if (Win_record* r0 = L.table[0])
    for (auto& saved : r0->saved)
      if (saved->hwnd == hwnd) return saved.get();
  return nullptr;
}

// Selects and realises the shared palette in one window; true when a colour changed.
bool realise_in(HDC dc) {
  Layer& L = state();
  if (!L.palette || !dc) return false;
  SelectPalette(dc, L.palette, 0);
  return RealizePalette(dc) > 0;
}

LRESULT pass_on(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // Windows with one of these style bits, the small caption's among them, go through
  // Collapsible_nc_proc; the others go straight to the common procedure.
  if (uint32_t(GetWindowLong(hwnd, GWL_STYLE)) & kCollapsibleStyles)
    return Collapsible_nc_proc(hwnd, message, wparam, lparam);
  return Common_window_proc(hwnd, message, wparam, lparam);
}

}  // namespace

// What the screen window and the numbered windows do alike; `screen` for the screen's.
bool shared_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM, bool screen,
                    LRESULT* result) {
  // True means the message is finished and `result` is the answer; false lets the caller carry on,
  // so key and motion messages are noted here and still reach Common_window_proc.
  Layer& L = state();
  switch (message) {
    case WM_SETFOCUS:
      if (strip_has_keyin_focus()) focus_keyin();
      return false;
    case WM_KEYDOWN:
      key_down_event(wparam);
      return false;
    case WM_CHAR:
      char_event(wparam);
      return false;
    case WM_SYSCOMMAND:
      // Answering here keeps the command from the platform's default handling, which would start
      // the screen saver.
      if ((wparam & kSysCommandMask) == SC_SCREENSAVE && !screen_saver_allowed()) {
        *result = 1;
        return true;
      }
      return false;
    case WM_MOUSEMOVE:
      set_cursor_for(Find_win_slot(hwnd));
      return false;
    case WM_EXITMENULOOP:
      L.size_move = false;
      return false;
    case WM_ENTERSIZEMOVE:
      // While this is set, neither the screen window nor the numbered windows paint; the end of
      // the drag clears it, and so does leaving a menu.
      L.size_move = true;
      *result = 0;
      return true;
    case WM_EXITSIZEMOVE:
      L.size_move = false;
      *result = 0;
      return true;
    case WM_QUERYNEWPALETTE: {
      if (!L.palette) {
        *result = 0;
        return true;
      }
      Win_record* r = record_of(hwnd);
      if (realise_in(r ? r->dc : GetDC(hwnd))) {
        // The windows share one palette, so a change seen by the screen window makes every
        // numbered window redraw; a numbered window redraws only itself.
        if (screen) {
          for (Win_record* w : L.table)
            if (w && w->hwnd) InvalidateRect(w->hwnd, nullptr, 1);
        } else {
          InvalidateRect(hwnd, nullptr, 1);
        }
      }
      *result = 1;
      return true;
    }
    case WM_PALETTECHANGED:
      if (L.palette) {
        // `wparam` is the window that caused the change. It is skipped, since realising again in
        // answer to its own message could go round without end.
        if (screen) {
          for (Win_record* w : L.table)
            if (w && w->hwnd && w->hwnd != reinterpret_cast<HWND>(wparam)) realise_in(w->dc);
        } else if (reinterpret_cast<HWND>(wparam) != hwnd) {
          Win_record* r = record_of(hwnd);
          if (r) realise_in(r->dc);
        }
      }
      *result = 0;
      return true;
    default:
      return false;
  }
}

LRESULT Screen_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  Layer& L = state();
  LRESULT result = 0;
  switch (message) {
    case WM_DESTROY: {
      close_help();
      // Looked up through record_of, because the screen window's record may be on the pop-up chain
      // at this moment.
      if (Win_record* r = record_of(hwnd)) release_gdi(r);
      PostQuitMessage(0);
      L.screen_destroyed = true;
      return 0;
    }
    case WM_SIZE:
      // SC_MAXIMIZE sets the flag and resets the scroll; sizes that arrive before the maximised
      // one are then ignored, so the scroll is worked out once, for the final size.
      if (wparam == SIZE_MAXIMIZED) L.maximising = false;
      if (!L.maximising && (wparam == SIZE_MAXIMIZED || wparam == SIZE_RESTORED)) {
        Update_screen_scroll(hwnd, int(wparam), LOWORD(lparam), HIWORD(lparam));
        if (L.strip.exists) Layout_msg_strip();
      }
      break;
    case WM_PAINT:
      // Nothing is drawn, but the area has to be validated or WM_PAINT would keep coming. During a
      // drag it stays invalid and is painted afterwards.
      if (!L.size_move) {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
      }
      return 0;
    case WM_ERASEBKGND:
      // Closing a pop-up gives the screen its own bits back; erasing would wipe them.
      if (L.suppress_refresh) return 1;
      break;
    case WM_CLOSE:
      // The program can refuse: without its consent the window stays open.
      if (app_close_query()) DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      if ((wparam & kSysCommandMask) == SC_MAXIMIZE) {
        L.maximising = true;
        Reset_screen_scroll(hwnd);
      }
      if (shared_message(hwnd, message, wparam, lparam, true, &result)) return result;
      break;
    case WM_HSCROLL:
      // The position is read as signed 16 bits, so that a negative one stays negative.
      Hscroll_screen(hwnd, LOWORD(wparam), int16_t(HIWORD(wparam)));
      return 0;
    case WM_VSCROLL:
      Vscroll_screen(hwnd, LOWORD(wparam), int16_t(HIWORD(wparam)));
      return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
      if (HBRUSH brush = strip_colour(reinterpret_cast<HDC>(wparam),
                                      reinterpret_cast<HWND>(lparam)))
        return reinterpret_cast<LRESULT>(brush);
      break;
    default:
      if (shared_message(hwnd, message, wparam, lparam, true, &result)) return result;
      break;
  }
  return Common_window_proc(hwnd, message, wparam, lparam);
}

LRESULT Layer_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  Layer& L = state();
  LRESULT result = 0;
  switch (message) {
    case WM_DESTROY:
      // Before Release_win_slot, which clears the table entry that record_of needs.
      if (Win_record* r = record_of(hwnd)) release_gdi(r);
      Release_win_slot(hwnd);
      return 0;
    case WM_MOVE:
      // The move and size flags add up until Layer_paint has reported them.
      if (Win_record* r = record_of(hwnd)) r->changes |= kChangeMoved;
      break;
    case WM_SIZE:
      if (wparam == SIZE_MAXIMIZED && L.strip.exists) Layout_msg_strip();
      if (Win_record* r = record_of(hwnd)) r->changes |= kChangeSized;
      break;
    case WM_PAINT:
      Layer_paint(hwnd);
      return 0;
    case WM_GETMINMAXINFO:
      if (L.strip.exists) {
        auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
        int less = L.strip.strip_height;
        // WS_CAPTION consists of two bits, one of them WS_BORDER, so the whole mask is compared; a
        // bare border would otherwise pass for a caption. With a strip of 40 and a caption of 20,
        // the maximum height shrinks by 60.
        if ((uint32_t(GetWindowLong(L.screen, GWL_STYLE)) & WS_CAPTION) == WS_CAPTION)
          less += GetSystemMetrics(SM_CYCAPTION);
        info->ptMaxSize.y -= less;
      }
      break;
    case WM_WINDOWPOSCHANGING: {
      const int slot = Find_win_slot(hwnd);
      Win_record* r = slot > 0 ? L.table[size_t(slot)] : nullptr;
      const uint8_t iconic = IsIconic(hwnd) ? 1 : 0;
      // set_collapsed changes the flag before the window, so a difference here comes from
      // elsewhere, such as the user; it is posted once and then recorded. Window 0 is left out.
      if (r && r->displayed && iconic != r->collapsed) {
        Post_collapse_event(slot, iconic);
        r->collapsed = iconic;
      }
      break;
    }
    default:
      if (shared_message(hwnd, message, wparam, lparam, false, &result)) return result;
      break;
  }
  return pass_on(hwnd, message, wparam, lparam);
}

LRESULT Common_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  Layer& L = state();
  // The time base is the moment of the first message that gets this far.
  if (!L.time_base_set) {
    L.time_base_set = true;
    L.time_base = GetTickCount();
  }
  switch (message) {
    case WM_TIMER:
      // The layer's timers all belong to the screen window; a WM_TIMER for another window goes to
      // the program.
      if (hwnd == L.screen) {
        if (wparam == kSoftTimerId) {
          Timer_dispatch();
          return 0;
        }
        if (wparam == kClickTimerId) {
          // A platform timer repeats, so this one is stopped at its first expiry.
          KillTimer(hwnd, kClickTimerId);
          return 0;
        }
        if (wparam == kPresentTimerId) return 0;
      }
      break;
    case WM_MOUSEMOVE:
      Track_motion(Find_win_slot(hwnd), lparam);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
      // The left button is passed on as kButtonLeftCtrl and the middle one as kButtonLeft.
      Button_transition(Find_win_slot(hwnd), kButtonLeftCtrl, message == WM_LBUTTONDOWN,
                        wparam, lparam);
      return 0;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
      Button_transition(Find_win_slot(hwnd), kButtonLeft, message == WM_MBUTTONDOWN, wparam,
                        lparam);
      return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      Button_transition(Find_win_slot(hwnd), kButtonRight, message == WM_RBUTTONDOWN, wparam,
                        lparam);
      return 0;
    default:
      if (message == WM_USER) {
        Post_user_event(0);
        return 0;
      }
      // The four messages after WM_USER become channels 0 to 3: WM_USER + 3 is channel 2.
      if (message >= WM_USER + 1 && message <= WM_USER + 4) {
        Post_channel_event(int(message - WM_USER - 1), int(wparam), int(lparam));
        return 0;
      }
      break;
  }
  return app_window_proc(hwnd, message, wparam, lparam);
}

// Draws nothing itself: it turns the invalid area into a refresh event, and the program does the
// drawing.
void Layer_paint(HWND hwnd) {
  Layer& L = state();
  // Returning without BeginPaint leaves the area invalid, so the paint comes again once the drag
  // is over.
  if (L.size_move) return;
  const int slot = Find_win_slot(hwnd);
  if (L.scroll.scrolling && L.scroll.pending && slot > 0) {
    Scroll_paint(hwnd, slot);
    return;
  }
  PAINTSTRUCT ps;
  BeginPaint(hwnd, &ps);
  const RECT& p = ps.rcPaint;
  // An empty area or a window without a slot only gets validated.
  if (p.right > p.left && p.bottom > p.top && slot >= 0) {
    Win_record* r = L.table[size_t(slot)];
    RECT client;
    GetClientRect(hwnd, &client);
    int x0, y0, x1, y1;
    Inq_win_region(slot, &x0, &y0, &x1, &y1);
    // The changed area in window coordinates, inclusive as regions are.
    RECT area = (r->changes & kChangeSized) ? client : p;
    // After a size change the whole client area is reported, otherwise just the invalid part. The
    // edges become inclusive, so a right edge of 100 is sent as 99.
    if (!L.suppress_refresh) {
      Post_refresh_area(slot, 0, x0, y0, x1, y1, area.left, area.top, area.right - 1,
                        area.bottom - 1, r->changes);
      // Cleared only once reported; under suppression the flags wait for the next paint. Other
      // bits, such as kChangeAlways, stay set.
      r->changes &= uint16_t(~(kChangeMoved | kChangeSized));
    }
  }
  EndPaint(hwnd, &ps);
}

}  // namespace layer
