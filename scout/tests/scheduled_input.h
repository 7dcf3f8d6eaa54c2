// Input for the viewer's window-layer tests, scheduled on the fake clock 300 ms apart: a
// click at a place relative to an origin (a click of the reset button at the reset point
// when x is below 0), or typed text ('\b' backspace, '\r' Return, '\x1b' Escape).
#pragma once

#include <vector>

#include "platform/win/window.h"
#include "platform/win/window_input.h"

struct Step {
  int x, y;          // a click when text is none
  const char* text;
};
constexpr Step kReset{-1, -1, nullptr};

inline WPARAM key_of(char c) {
  if (c >= 'a' && c <= 'z') return WPARAM(c - 'a' + 'A');
  switch (c) {
    case ',': return VK_OEM_COMMA;
    case '.': return VK_OEM_PERIOD;
    case '-': return VK_OEM_MINUS;
    case '\b': return VK_BACK;
    case '\r': return VK_RETURN;
    case '\x1b': return VK_ESCAPE;
    default: return WPARAM(c);
  }
}

// The steps from the clock's time on; `reset_at` is where resets are clicked (screen).
inline void schedule(const std::vector<Step>& steps, POINT origin, POINT reset_at = {0, 0}) {
  DWORD t = GetTickCount() + 300;
  for (const Step& s : steps) {
    if (!s.text) {
      const int button = s.x < 0 ? PLAT_BUTTON_RIGHT : PLAT_BUTTON_LEFT;
      if (s.x >= 0)
        plat_schedule_mouse_move(t, origin.x + s.x, origin.y + s.y);
      else
        plat_schedule_mouse_move(t, reset_at.x, reset_at.y);
      plat_schedule_button(t, button, true);
      plat_schedule_button(t + 20, button, false);
    } else {
      for (const char* c = s.text; *c; ++c) {
        plat_schedule_key(t, key_of(*c), true);
        plat_schedule_key(t, key_of(*c), false);
      }
    }
    t += 300;
  }
}
