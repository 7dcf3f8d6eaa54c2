// The clock: fake time that jumps only when every waiting thread waits, wrap-safe
// comparisons, and the real clock's sleeps.

#include <gtest/gtest.h>

#include <chrono>
#include <latch>
#include <thread>
#include <vector>

#include "platform/win/clock.h"

namespace {

using std::chrono::steady_clock;

class ClockTest : public ::testing::Test {
 protected:
  void TearDown() override { plat_clock_use_real(); }
};

TEST_F(ClockTest, FakeSleepTakesNoRealTime) {
  plat_clock_use_fake(5000);
  const auto before = steady_clock::now();
  Sleep(1000);
  Sleep(60000);
  const auto spent = steady_clock::now() - before;
  EXPECT_EQ(GetTickCount(), 5000u + 1000u + 60000u);
  EXPECT_LT(spent, std::chrono::milliseconds(500));
}

TEST_F(ClockTest, ComparisonsHoldAcrossTheWrap) {
  struct Case {
    DWORD a, b;
    bool before;
  };
  const Case cases[] = {
      {1, 2, true},          {2, 1, false},         {5, 5, false},
      {0xFFFFFFF0, 0x10, true}, {0x10, 0xFFFFFFF0, false}, {0x7FFFFFFF, 0x80000000, true},
  };
  for (const Case& c : cases) EXPECT_EQ(plat_tick_before(c.a, c.b), c.before) << c.a << " " << c.b;

  plat_clock_use_fake(0xFFFFFF00u);
  Sleep(0x200);
  EXPECT_EQ(GetTickCount(), 0x100u);
  Sleep(0xC0000000u);  // longer than half the counter's range
  EXPECT_EQ(GetTickCount(), 0xC0000100u);
}

TEST_F(ClockTest, JumpsOnlyWhenEveryThreadWaits) {
  plat_clock_use_fake(0);
  plat_clock_leave();  // the test thread only joins the others: it does not wait on the clock
  std::vector<DWORD> woke(3, 0);
  std::vector<std::thread> threads;
  const DWORD naps[] = {300, 100, 200};
  std::latch joined(3);
  for (int i = 0; i < 3; ++i)
    threads.emplace_back([&woke, &naps, &joined, i] {
      plat_clock_join();
      joined.arrive_and_wait();
      Sleep(naps[i]);
      woke[i] = GetTickCount();
    });
  for (std::thread& t : threads) t.join();
  // Each thread woke exactly at its own deadline: the clock never ran past a sleeper.
  EXPECT_EQ(woke[0], 300u);
  EXPECT_EQ(woke[1], 100u);
  EXPECT_EQ(woke[2], 200u);
}

TEST_F(ClockTest, AdvanceWakesASleeperOnItsDeadline) {
  plat_clock_use_fake(0);
  Sleep(1);  // the test thread now takes part, so the sleeper alone cannot move time
  DWORD woke = 0;
  std::thread sleeper([&woke] {
    Sleep(250);
    woke = GetTickCount();
  });
  for (int i = 0; i < 10; ++i) {
    plat_clock_advance(50);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  sleeper.join();
  EXPECT_GE(woke, 251u);
  EXPECT_LE(woke, 501u);
}

TEST_F(ClockTest, RealSleepWaits) {
  const auto before = steady_clock::now();
  const DWORD ticks = GetTickCount();
  Sleep(30);
  EXPECT_GE(steady_clock::now() - before, std::chrono::milliseconds(30));
  EXPECT_GE(GetTickCount() - ticks, 29u);
}

}  // namespace
