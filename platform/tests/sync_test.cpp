// Critical sections, thread-local slots and the processor count.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "platform/sync.h"

namespace {

// Tests locks and slots from several threads, because ownership and per-thread values only show
// from outside the thread that holds them. The helper tries the mutex in a thread of its own, as
// the owner's own try would succeed on a lock it may enter again, and it undoes a successful try
// so that the probe leaves no trace. The slot tests give back the slots they take, including after
// using up the whole supply.
bool free_in_another_thread(CRITICAL_SECTION* cs) {
  return std::async(std::launch::async, [cs] {
           if (!cs->mutex.try_lock()) return false;
           cs->mutex.unlock();
           return true;
         }).get();
}

TEST(CriticalSection, OwnerMayEnterAgain) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EXPECT_FALSE(free_in_another_thread(&cs));
  LeaveCriticalSection(&cs);
  EXPECT_FALSE(free_in_another_thread(&cs));  // still held once
  LeaveCriticalSection(&cs);
  EXPECT_TRUE(free_in_another_thread(&cs));
  {
    CriticalSectionGuard guard(&cs);
    EXPECT_FALSE(free_in_another_thread(&cs));
  }
  EXPECT_TRUE(free_in_another_thread(&cs));
  DeleteCriticalSection(&cs);
}

TEST(CriticalSection, OneThreadInsideAtATime) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  // Deliberately not atomic: only the critical section orders the increments, so a lock that
  // failed could lose some and end below 40000.
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 5000; ++i) {
        CriticalSectionGuard guard(&cs);
        // fetch_add gives the value before the addition, so anything but 0 means another thread is
        // inside too.
        if (inside.fetch_add(1) != 0) ++overlaps;
        ++counter;
        // Yields with the section still held, inviting the other threads to run into it.
        if (i % 64 == 0) std::this_thread::yield();
        inside.fetch_sub(1);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(counter, 8 * 5000);
  DeleteCriticalSection(&cs);
}

TEST(TlsSlots, EachThreadSeesItsOwnValue) {
  const uint32_t slot = TlsAlloc();
  ASSERT_NE(slot, TLS_OUT_OF_INDEXES);
  int mine = 0;
  ASSERT_TRUE(TlsSetValue(slot, &mine));

  // Sized before the threads start, so the element addresses they store stay put and differ from
  // each other.
  std::vector<int> theirs(4);
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      if (TlsGetValue(slot) != nullptr) ++wrong;  // null until this thread sets it
      TlsSetValue(slot, &theirs[t]);
      std::this_thread::yield();
      if (TlsGetValue(slot) != &theirs[t]) ++wrong;
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(TlsGetValue(slot), &mine);
  EXPECT_TRUE(TlsFree(slot));
}

TEST(TlsSlots, FreedSlotIsReusedAndStartsNull) {
  const uint32_t first = TlsAlloc();
  const uint32_t second = TlsAlloc();
  ASSERT_NE(second, TLS_OUT_OF_INDEXES);
  int value = 0;
  ASSERT_TRUE(TlsSetValue(first, &value));
  EXPECT_TRUE(TlsFree(first));
  EXPECT_FALSE(TlsFree(first));
  EXPECT_FALSE(TlsSetValue(first, &value));
  EXPECT_EQ(TlsGetValue(first), nullptr);

  EXPECT_EQ(TlsAlloc(), first);  // the first free slot
  // The slot last held &value; a new owner must not see it.
  EXPECT_EQ(TlsGetValue(first), nullptr);
  EXPECT_TRUE(TlsFree(first));
  EXPECT_TRUE(TlsFree(second));
  EXPECT_FALSE(TlsSetValue(TLS_OUT_OF_INDEXES, &value));
}

TEST(TlsSlots, RunOutThenRecover) {
  std::vector<uint32_t> slots;
  for (uint32_t slot; (slot = TlsAlloc()) != TLS_OUT_OF_INDEXES;) slots.push_back(slot);
  EXPECT_GE(slots.size(), 1000u);
  EXPECT_EQ(TlsAlloc(), TLS_OUT_OF_INDEXES);
  // With no other slot free, the next allocation has to return this one. It is then taken again,
  // so the loop below frees each slot once.
  const uint32_t middle = slots[slots.size() / 2];
  EXPECT_TRUE(TlsFree(middle));
  EXPECT_EQ(TlsAlloc(), middle);
  for (uint32_t slot : slots) EXPECT_TRUE(TlsFree(slot));
}

TEST(ProcessorCount, IsAtLeastOne) {
  const int count = plat_processor_count();
  EXPECT_GE(count, 1);
  const unsigned hardware = std::thread::hardware_concurrency();
  // The standard lets hardware_concurrency return 0 when the number is unknown, which gives no
  // upper bound to compare with.
  if (hardware > 0) {
    EXPECT_LE(count, int(hardware));
  }
}

}  // namespace
