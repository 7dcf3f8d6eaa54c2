// The window system's clock: the system's monotonic clock in milliseconds, or a fake one
// for tests. Waits go through one condition variable under the window system's lock, so
// that the fake clock knows when every taking-part thread is waiting and can jump.

#include "platform/win/clock.h"

#include <chrono>
#include <condition_variable>
#include <set>

#include "platform/win/input_script_internal.h"

namespace {

struct ClockState {
  std::mutex lock;
  std::condition_variable wake;
  bool fake = false;
  DWORD fake_now = 0;
  int threads = 0;  // threads taking part in the fake clock's rule
  int waiting = 0;  // of those, how many are waiting now
  std::multiset<DWORD> deadlines;  // deadlines of waits in progress, as offsets from fake_now
};

// Never destroyed: threads may still wait while static objects are torn down. A program
// run by an input script is on the fake clock from its first tick, starting at 0, so that
// whatever it times before its first message loop runs on the script's clock too.
ClockState& state() {
  static ClockState* s = [] {
    ClockState* c = new ClockState;
    c->fake = platwin::input_script_requested();
    return c;
  }();
  return *s;
}

DWORD real_now() {
  using namespace std::chrono;
  return static_cast<DWORD>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void jump_if_all_wait(ClockState& s);

// Registers the calling thread as taking part on its first wait; its end withdraws it.
struct Participant {
  bool joined = false;
  ~Participant();
  void join() {
    if (!joined) {
      joined = true;
      ++state().threads;
    }
  }
  void leave() {
    if (joined) {
      joined = false;
      --state().threads;
    }
  }
};
thread_local Participant participant;

Participant::~Participant() {
  if (!joined) return;
  std::lock_guard<std::mutex> hold(state().lock);
  leave();
  jump_if_all_wait(state());
}

// With every thread waiting, the fake clock moves to the nearest deadline. Deadlines are
// kept relative to the time they were entered at, so compare through plat_tick_before.
void jump_if_all_wait(ClockState& s) {
  if (!s.fake || s.waiting < s.threads || s.deadlines.empty()) return;
  DWORD nearest = 0;
  bool found = false;
  for (DWORD d : s.deadlines) {
    if (!found || plat_tick_before(d, nearest)) {
      nearest = d;
      found = true;
    }
  }
  if (plat_tick_before(s.fake_now, nearest)) s.fake_now = nearest;
  s.wake.notify_all();
}

}  // namespace

std::mutex& plat_clock_lock() { return state().lock; }

DWORD plat_clock_now_locked() {
  ClockState& s = state();
  return s.fake ? s.fake_now : real_now();
}

DWORD GetTickCount() {
  std::lock_guard<std::mutex> hold(state().lock);
  return plat_clock_now_locked();
}

void plat_clock_wake_all() { state().wake.notify_all(); }

void plat_clock_wait(std::unique_lock<std::mutex>& lock, bool has_deadline, DWORD deadline) {
  ClockState& s = state();
  if (has_deadline && !plat_tick_before(plat_clock_now_locked(), deadline)) return;
  participant.join();
  ++s.waiting;
  std::multiset<DWORD>::iterator entry;
  if (has_deadline) entry = s.deadlines.insert(deadline);
  if (s.fake) {
    jump_if_all_wait(s);
    // One wake-up is one round: the caller checks its condition and comes back.
    if (!has_deadline || plat_tick_before(s.fake_now, deadline)) s.wake.wait(lock);
  } else if (has_deadline) {
    DWORD left = deadline - real_now();
    if (static_cast<int32_t>(left) > 0) s.wake.wait_for(lock, std::chrono::milliseconds(left));
  } else {
    s.wake.wait(lock);
  }
  if (has_deadline) s.deadlines.erase(entry);
  --s.waiting;
}

void Sleep(DWORD milliseconds) {
  constexpr DWORD kForever = 0xFFFFFFFFu;
  // Deadlines are compared across the wrap, so they must lie less than 2^31 ms ahead:
  // longer sleeps go in steps.
  constexpr DWORD kLongestStep = 0x40000000u;
  std::unique_lock<std::mutex> lock(state().lock);
  if (milliseconds == kForever) {
    for (;;) plat_clock_wait(lock, false, 0);
  }
  while (milliseconds > 0) {
    const DWORD step = milliseconds < kLongestStep ? milliseconds : kLongestStep;
    milliseconds -= step;
    // The real tick counts whole milliseconds, so the current one is already partly gone:
    // one tick more makes the sleep last at least the time asked for.
    const DWORD deadline = plat_clock_now_locked() + step + (state().fake ? 0 : 1);
    while (plat_tick_before(plat_clock_now_locked(), deadline))
      plat_clock_wait(lock, true, deadline);
  }
}

void plat_clock_use_fake(DWORD start) {
  std::lock_guard<std::mutex> hold(state().lock);
  state().fake = true;
  state().fake_now = start;
  state().wake.notify_all();
}

void plat_clock_use_real() {
  std::lock_guard<std::mutex> hold(state().lock);
  state().fake = false;
  state().wake.notify_all();
}

bool plat_clock_is_fake() {
  std::lock_guard<std::mutex> hold(state().lock);
  return state().fake;
}

void plat_clock_advance(DWORD milliseconds) {
  std::lock_guard<std::mutex> hold(state().lock);
  if (!state().fake) return;
  state().fake_now += milliseconds;
  state().wake.notify_all();
}

void plat_clock_join() {
  std::lock_guard<std::mutex> hold(state().lock);
  participant.join();
}

void plat_clock_leave() {
  std::lock_guard<std::mutex> hold(state().lock);
  participant.leave();
  jump_if_all_wait(state());
}
