// Changes of system-wide settings that windows hear of: SetSysColors and changes of
// win.ini, announced to the top-level windows as WM_SYSCOLORCHANGE and WM_WININICHANGE.
// What a window does with them (a dialog passes them on to its controls, a control
// repaints) is its own procedure's business.

#include <vector>

#include "platform/profile.h"
#include "platform/win/controls.h"
#include "platform/win/gdi_internal.h"
#include "platform/win/window_internal.h"

namespace platwin {

namespace {

// Sends the message to the calling thread's top-level windows, front to back, and posts
// it to other threads' (a send would wait on a thread that may not be taking messages).
// A pointer in lParam is only good during the call, so posts carry 0 instead.
void announce(UINT message, WPARAM wparam, LPARAM lparam) {
  Lock lock(plat_clock_lock());
  const DWORD me = current_queue()->thread;
  const std::vector<uint32_t> tops = sys().top_level;
  for (uint32_t handle : tops) {
    Window* w = find(handle);
    if (!w) continue;
    if (w->thread == me)
      send_locked(lock, handle, message, wparam, lparam);
    else
      post_locked(handle, message, wparam, 0, false, plat_clock_now_locked());
  }
}

void win_ini_written(const char* section) { plat_setting_change(section); }

}  // namespace

}  // namespace platwin

using namespace platwin;

BOOL SetSysColors(int count, const int* indices, const COLORREF* colours) {
  if (count < 1 || !indices || !colours) return 0;
  for (int i = 0; i < count; ++i)
    if (indices[i] < 0 || indices[i] >= kSysColorCount) return 0;
  for (int i = 0; i < count; ++i) set_system_colour(indices[i], colours[i]);
  refresh_system_brushes();
  announce(WM_SYSCOLORCHANGE, 0, 0);
  return 1;
}

void plat_setting_change(const char* section) {
  announce(WM_WININICHANGE, 0, reinterpret_cast<LPARAM>(section));
}

void platwin::listen_to_win_ini() { plat_profile_set_win_ini_listener(win_ini_written); }
