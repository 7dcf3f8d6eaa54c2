// Timers of 1/60 s ticks: 32 places sharing one platform timer on the screen window,
// armed for the earliest due time, whose expiries become timer events; a wait of a number
// of ticks that keeps the windows alive; the pointer's position in windows.

#include <algorithm>

#include "forms/layer_internal.h"

namespace layer {

namespace {

// Ticks of 1/60 s in milliseconds, integer arithmetic.
DWORD ticks_ms(int ticks) { return ticks <= 0 ? 0 : DWORD(int64_t(ticks) * 50 / 3); }

// Replaces the one platform timer with one that runs out at `earliest`. A due time already reached
// gets 1 ms, because `earliest - now` is unsigned and would wrap to a wait of weeks.
void arm(DWORD earliest, DWORD now) {
  Layer& L = state();
  if (L.armed) KillTimer(L.screen, kSoftTimerId);
  const DWORD delay = plat_tick_before(now, earliest) ? earliest - now : 1;
  SetTimer(L.screen, kSoftTimerId, delay, nullptr);
  L.armed = true;
  L.armed_time = earliest;
}

// The earliest due time of the places in use; false when none is.
bool earliest_due(DWORD* earliest) {
  const Layer& L = state();
  bool any = false;
  for (int i = 0; i < L.places_in_use; ++i) {
    const TimerPlace& p = L.timers[size_t(i)];
    if (!p.in_use) continue;
    if (!any || plat_tick_before(p.due, *earliest)) *earliest = p.due;
    any = true;
  }
  return any;
}

// Only freeing the last place lowers the count, and only by one; a place freed lower down stays as
// a hole until Add_timer fills it. With places 0, 1 and 2 in use, freeing 1 leaves the count at 3,
// and freeing 2 then makes it 2.
void free_place(int n) {
  Layer& L = state();
  L.timers[size_t(n)].in_use = false;
  if (n == L.places_in_use - 1) L.places_in_use = n;
}

}  // namespace

// A platform timer repeats until killed, so it is stopped and marked unarmed first; Check_timers
// then arms it again if a place is still waiting.
void Timer_dispatch() {
  Layer& L = state();
  KillTimer(L.screen, kSoftTimerId);
  L.armed = false;
  Check_timers();
}

void Check_timers() {
  Layer& L = state();
  const DWORD now = GetTickCount();
  bool have = false;
  DWORD earliest = 0;
  for (int i = 0; i < L.places_in_use; ++i) {
    TimerPlace& p = L.timers[size_t(i)];
    if (!p.in_use) continue;
    if (!plat_tick_before(now, p.due)) {
      Post_timer_event(i);
      if (p.repeat) {
        // Counted from now rather than from the old due time, so a late check posts one event and
        // drops the periods it missed.
        p.due = now + p.period;
      } else {
        free_place(i);
        continue;
      }
    }
    if (!have || plat_tick_before(p.due, earliest)) earliest = p.due;
    have = true;
  }
  if (!have) return;
  // A timer set for a later or already passed moment is replaced; one that fires too early does no
  // harm, as the check then finds nothing due and arms again.
  if (!L.armed || plat_tick_before(earliest, L.armed_time) || plat_tick_before(L.armed_time, now))
    arm(earliest, now);
}

}  // namespace layer

using namespace layer;

int Add_timer(int ticks, int repeat, int* timer) {
  Layer& L = state();
  const DWORD now = GetTickCount();
  if (!L.screen || !IsWindow(L.screen)) return -1;
  int place = 0;
  while (place < L.places_in_use && L.timers[size_t(place)].in_use) ++place;
  if (place >= kTimerCount) return -1;
  if (place == L.places_in_use) ++L.places_in_use;
  TimerPlace& p = L.timers[size_t(place)];
  p.in_use = true;
  // One tick gives 16 ms and 60 ticks give 1000; zero or negative ticks become 1 ms, so that a
  // repeating timer still moves forward.
  p.period = std::max<DWORD>(ticks_ms(ticks), 1);
  p.repeat = repeat != 0;
  p.due = now + p.period;
  if (timer) *timer = place;
  DWORD earliest = 0;
  earliest_due(&earliest);
  if (!L.armed || plat_tick_before(L.armed_time, now) || plat_tick_before(earliest, L.armed_time))
    arm(earliest, now);
  return 0;
}

// Returns the number of places from this one to the end, taken before freeing: with 5 places,
// deleting timer 2 returns 3. The platform timer keeps running.
int Delete_timer(int timer) {
  Layer& L = state();
  if (timer < 0 || timer >= L.places_in_use || !L.timers[size_t(timer)].in_use) return -1;
  const int result = L.places_in_use - timer;
  free_place(timer);
  return result;
}

int Wait_ticks(int ticks) {
  Layer& L = state();
  if (!L.screen || !IsWindow(L.screen)) return -1;
  DWORD delay = ticks_ms(ticks);
  // Only a negative count arrives here with no delay, since one tick is already 16 ms.
  if (ticks != 0 && delay == 0) delay = 1;
  const DWORD end = GetTickCount() + delay;
  while (plat_tick_before(GetTickCount(), end)) {
    wait_for_message(true, end);
    Pump_messages();
  }
  return 0;
}

int Inq_mouse_in_win(int window, int* x, int* y, int* inside) {
  Win_record* r = record(window);
  if (!r || !r->hwnd) return -1;
  POINT p;
  GetCursorPos(&p);
  ScreenToClient(r->hwnd, &p);
  RECT c;
  GetClientRect(r->hwnd, &c);
  if (x) *x = p.x;
  if (y) *y = p.y;
  if (inside) *inside = p.x >= 0 && p.x < c.right && p.y >= 0 && p.y < c.bottom;
  return 0;
}

int Inq_mouse_on_screen(int* window, int* x, int* y, int* inside) {
  POINT p;
  GetCursorPos(&p);
  int slot = Find_win_slot(WindowFromPoint(p));
  // A pointer over none of the numbered windows is reported relative to window 0, and `inside`
  // tells whether it lies in that window's client area.
  if (slot < 0) slot = 0;
  if (window) *window = slot;
  Inq_mouse_in_win(slot, x, y, inside);
  return 0;
}
