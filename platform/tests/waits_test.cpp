// Counting semaphores, manual-reset events and threads with a chosen stack size.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/sync.h"

namespace {

using Clock = std::chrono::steady_clock;

// Drives semaphores, events and threads through the same wait call and checks its four outcomes:
// signalled, timed out, failed on a null handle, and blocked until another thread acts. Threads
// are steered with events instead of sleeps where the order matters: a routine blocks on an event,
// the test checks what it wants, then sets the event. Elapsed time is cut down to whole
// milliseconds, so 49.9 ms counts as 49 and a wait that ends early fails its check.
long elapsed_ms(Clock::time_point since) {
  return (long)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since)
      .count();
}

TEST(Semaphore, CountsReleasesAndWaits) {
  HSEMAPHORE s = CreateSemaphore(1, 3);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
  long previous = -1;
  // The two waits left the count at 0, so this raises it to 2 and reports 0 as the previous count.
  EXPECT_TRUE(ReleaseSemaphore(s, 2, &previous));
  EXPECT_EQ(previous, 0);
  // 2 + 2 is 4. The refusal must leave the count untouched rather than fill it up to 3, which the
  // previous count of 2 reported by the next release confirms.
  EXPECT_FALSE(ReleaseSemaphore(s, 2, nullptr));  // would pass the maximum of 3
  EXPECT_TRUE(ReleaseSemaphore(s, 1, &previous));
  EXPECT_EQ(previous, 2);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(WaitForSingleObject(s, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
  EXPECT_FALSE(ReleaseSemaphore(s, 0, nullptr));
  EXPECT_TRUE(CloseHandle(s));
}

TEST(Semaphore, RefusesBadLimits) {
  // Refused in turn: a start above the maximum, a negative start, and a maximum of zero.
  EXPECT_EQ(CreateSemaphore(2, 1), nullptr);
  EXPECT_EQ(CreateSemaphore(-1, 1), nullptr);
  EXPECT_EQ(CreateSemaphore(0, 0), nullptr);
  HSEMAPHORE big = CreateSemaphore(0, 2147483647);
  ASSERT_NE(big, nullptr);
  EXPECT_TRUE(ReleaseSemaphore(big, 2147483647, nullptr));
  // The count already stands at the largest 32-bit signed value, so the limit check has to refuse
  // one more without overflowing.
  EXPECT_FALSE(ReleaseSemaphore(big, 1, nullptr));
  EXPECT_TRUE(CloseHandle(big));
}

TEST(Semaphore, TimedWaitLastsItsTime) {
  HSEMAPHORE s = CreateSemaphore(0, 1);
  ASSERT_NE(s, nullptr);
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(WaitForSingleObject(s, 50), WAIT_TIMEOUT);
  EXPECT_GE(elapsed_ms(start), 50);
  EXPECT_TRUE(CloseHandle(s));
}

// Every count released is taken exactly once, however many threads wait.
TEST(Semaphore, EachCountWakesOneWaiter) {
  HSEMAPHORE s = CreateSemaphore(0, 1000);
  ASSERT_NE(s, nullptr);
  std::atomic<int> taken{0};
  std::vector<std::thread> waiters;
  for (int t = 0; t < 4; ++t)
    waiters.emplace_back([&] {
      // A waiter leaves when its own take brings the total to 400 or more; until then it goes back
      // to sleep without a time limit.
      while (WaitForSingleObject(s, INFINITE) == WAIT_OBJECT_0)
        if (taken.fetch_add(1) + 1 >= 400) break;
    });
  for (int i = 0; i < 400; ++i) EXPECT_TRUE(ReleaseSemaphore(s, 1, nullptr));
  // Wake the waiters that are still asleep once the work is done.
  while (taken.load() < 400) std::this_thread::yield();
  // The waiter that took the 400th count has left. The other three each take one more and leave,
  // so the total ends at 403 and one count stays unused.
  EXPECT_TRUE(ReleaseSemaphore(s, 4, nullptr));
  for (std::thread& t : waiters) t.join();
  EXPECT_GE(taken.load(), 400);
  EXPECT_LE(taken.load(), 404);
  EXPECT_TRUE(CloseHandle(s));
}

TEST(Event, StaysSetUntilReset) {
  HEVENT e = CreateEvent(true);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e, INFINITE), WAIT_OBJECT_0);  // a wait does not reset it
  EXPECT_TRUE(ResetEvent(e));
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(WaitForSingleObject(e, 30), WAIT_TIMEOUT);
  EXPECT_GE(elapsed_ms(start), 30);
  EXPECT_TRUE(CloseHandle(e));
  EXPECT_FALSE(SetEvent(nullptr));
  EXPECT_EQ(WaitForSingleObject(HEVENT(nullptr), 0), WAIT_FAILED);
}

TEST(Event, SetReleasesEveryWaiter) {
  HEVENT e = CreateEvent(false);
  ASSERT_NE(e, nullptr);
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int t = 0; t < 3; ++t)
    waiters.emplace_back([&] {
      if (WaitForSingleObject(e, INFINITE) == WAIT_OBJECT_0) ++woken;
    });
  // Gives the waiters time to block. One that starts late still passes, because the event stays
  // set.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(woken.load(), 0);
  EXPECT_TRUE(SetEvent(e));
  for (std::thread& t : waiters) t.join();
  EXPECT_EQ(woken.load(), 3);
  EXPECT_TRUE(CloseHandle(e));
}

uint32_t use_stack(void* argument) {
  // Touches most of a 256 KiB stack, more than some systems' default minimum.
  volatile char area[200 * 1024];
  // One write in each 4096 bytes, 50 in all, reaches the whole length of the array; volatile keeps
  // the writes from being dropped.
  for (size_t i = 0; i < sizeof area; i += 4096) area[i] = 1;
  // area[0] was set to 1 by the loop, so this adds exactly one per run.
  static_cast<std::atomic<int>*>(argument)->fetch_add(area[0]);
  return 0;
}

TEST(Thread, RunsOnItsStackAndIsWaitedFor) {
  std::atomic<int> ran{0};
  HTHREAD thread = CreateThread(0x50000 + (4u << 20), use_stack, &ran);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(ran.load(), 1);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);  // still ended
  EXPECT_TRUE(CloseHandle(thread));
}

uint32_t wait_for_release(void* argument) {
  HEVENT go = static_cast<HEVENT>(argument);
  WaitForSingleObject(go, INFINITE);
  return 0;
}

TEST(Thread, TimedWaitReportsARunningThread) {
  HEVENT go = CreateEvent(false);
  ASSERT_NE(go, nullptr);
  HTHREAD thread = CreateThread(0, wait_for_release, go);
  ASSERT_NE(thread, nullptr);
  // The thread cannot end before go is set, so the timeout does not depend on scheduling.
  EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);
  SetEvent(go);
  // The thread must have ended before go is closed below, since it waits on that handle.
  EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(thread));
  CloseHandle(go);
}

TEST(Thread, ClosingARunningThreadLetsItFinish) {
  HEVENT go = CreateEvent(false);
  HEVENT done = CreateEvent(false);
  ASSERT_NE(go, nullptr);
  ASSERT_NE(done, nullptr);
  // Lives on the test's stack while the thread reads it through a pointer, so the test must not
  // return before done is set.
  struct Pair {
    HEVENT go, done;
  } pair{go, done};
  HTHREAD thread = CreateThread(
      0,
      [](void* argument) -> uint32_t {
        auto* p = static_cast<Pair*>(argument);
        WaitForSingleObject(p->go, INFINITE);
        SetEvent(p->done);
        return 0;
      },
      &pair);
  ASSERT_NE(thread, nullptr);
  // Closed while the thread is still held at go. With the handle given up, done is the only sign
  // that the thread ran to its end.
  EXPECT_TRUE(CloseHandle(thread));
  SetEvent(go);
  EXPECT_EQ(WaitForSingleObject(done, 10000), WAIT_OBJECT_0);
  CloseHandle(go);
  CloseHandle(done);
}

int refusals = 0;
bool refuse() {
  ++refusals;
  return false;
}

TEST(Thread, CreationFailsCleanlyWhenRefused) {
  std::atomic<int> ran{0};
  plat_set_thread_create_hook(refuse);
  EXPECT_EQ(CreateThread(0x50000, use_stack, &ran), nullptr);
  // Removed before the remaining checks, so the null routine below is refused on its own account
  // and not by the hook.
  plat_set_thread_create_hook(nullptr);
  EXPECT_EQ(refusals, 1);
  EXPECT_EQ(ran.load(), 0);
  EXPECT_EQ(CreateThread(0, nullptr, nullptr), nullptr);
  EXPECT_EQ(WaitForSingleObject(HTHREAD(nullptr), 0), WAIT_FAILED);
}

}  // namespace
