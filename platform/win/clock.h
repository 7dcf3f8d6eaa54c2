// The one clock of the window system: GetTickCount, message times, timers and Sleep all
// read it. Tests switch to a fake clock that moves only when told to, or by itself to the
// nearest deadline when every thread that waits on the clock is waiting. Times are
// milliseconds in 32 bits that wrap after about 49.7 days; compare them only through
// plat_tick_before.
#pragma once

#include <cstdint>
#include <mutex>

typedef uint32_t DWORD;

// True when tick a lies before tick b, across a wrap of the counter (the two must lie
// less than 2^31 ms apart).
inline bool plat_tick_before(DWORD a, DWORD b) { return static_cast<int32_t>(a - b) < 0; }

DWORD GetTickCount();  // milliseconds of the window system's clock
void Sleep(DWORD milliseconds);  // 0xFFFFFFFF (INFINITE): for ever

// Fake clock for tests, starting at `start` (a start near 0xFFFFFFFF tests the wrap).
void plat_clock_use_fake(DWORD start);
void plat_clock_use_real();
bool plat_clock_is_fake();
// Moves the fake clock forward and wakes the waits that came due (no effect when real).
void plat_clock_advance(DWORD milliseconds);
// The calling thread takes part from now on (threads that start together call this
// first, so that none of them sees the others as absent).
void plat_clock_join();
// The calling thread no longer takes part in the fake clock's "every thread waits" rule
// (a thread takes part from its first wait on the clock until it ends or calls this).
void plat_clock_leave();

// For the window system itself: the lock that guards its state and every wait on the
// clock, a wait under that lock, and a wake-up of every waiting thread.
std::mutex& plat_clock_lock();
// Waits until woken or until the deadline (when has_deadline) has come. The caller holds
// the lock and checks its own condition again afterwards.
void plat_clock_wait(std::unique_lock<std::mutex>& lock, bool has_deadline, DWORD deadline);
// Wakes every waiting thread; call with the lock held.
void plat_clock_wake_all();
// The clock's time; call with the lock held.
DWORD plat_clock_now_locked();
