// Global and local memory blocks: handles, lock counts, sizes, reallocation in place and
// by moving, zeroed growth, and handles that name no block.

#include "platform/global_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

bool all_zero(const void* p, size_t from, size_t to) {
  const auto* bytes = static_cast<const uint8_t*>(p);
  for (size_t i = from; i < to; ++i)
    if (bytes[i]) return false;
  return true;
}

TEST(GlobalMemory, MovableBlocksCountTheirLocks) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_SHARE, 100);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalSize(h), 100u);
  void* p = GlobalLock(h);
  ASSERT_NE(p, nullptr);
  EXPECT_NE(p, h);  // the handle is not the address
  EXPECT_TRUE(all_zero(p, 0, 100));
  EXPECT_EQ(GlobalLock(h), p);
  EXPECT_NE(GlobalUnlock(h), 0);  // one lock left
  EXPECT_EQ(GlobalUnlock(h), 0);  // the last one went
  EXPECT_EQ(GlobalUnlock(h), 0);  // not locked
  EXPECT_EQ(GlobalFree(h), nullptr);
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(GlobalSize(h), 0u);
  EXPECT_EQ(GlobalFree(h), h);  // names no block any more
}

TEST(GlobalMemory, AFixedBlockIsItsAddress) {
  HGLOBAL h = GlobalAlloc(GMEM_FIXED, 8);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalLock(h), h);
  EXPECT_EQ(GlobalUnlock(h), 0);
  EXPECT_EQ(GlobalFree(h), nullptr);
}

// Growth is zero even where the block held other bytes before it shrank in place.
TEST(GlobalMemory, ReallocationZeroesWhatTheBlockGrowsBy) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 12);
  auto* p = static_cast<uint8_t*>(GlobalLock(h));
  std::memset(p, 0xAB, 12);
  EXPECT_EQ(GlobalReAlloc(h, 4, GMEM_ZEROINIT), h);  // shrinks where it lies, though locked
  EXPECT_EQ(GlobalReAlloc(h, 12, GMEM_ZEROINIT), h);
  EXPECT_EQ(GlobalLock(h), p);
  EXPECT_EQ(p[3], 0xAB);
  EXPECT_TRUE(all_zero(p, 4, 12));
  // Locked, it cannot move, so it cannot grow past its room.
  EXPECT_EQ(GlobalReAlloc(h, 4096, GMEM_MOVEABLE | GMEM_ZEROINIT), nullptr);
  EXPECT_EQ(GlobalSize(h), 12u);
  GlobalUnlock(h);
  GlobalUnlock(h);
  // Unlocked, it moves and keeps its handle and bytes.
  EXPECT_EQ(GlobalReAlloc(h, 4096, GMEM_ZEROINIT), h);
  EXPECT_EQ(GlobalSize(h), 4096u);
  auto* q = static_cast<uint8_t*>(GlobalLock(h));
  EXPECT_EQ(q[0], 0xAB);
  EXPECT_TRUE(all_zero(q, 4, 4096));
  GlobalUnlock(h);
  GlobalFree(h);
}

TEST(GlobalMemory, AFixedBlockMovesOnlyWhenAllowed) {
  HGLOBAL h = GlobalAlloc(GPTR, 4);
  static_cast<uint8_t*>(h)[0] = 7;
  EXPECT_EQ(GlobalReAlloc(h, 1000, GMEM_ZEROINIT), nullptr);
  EXPECT_EQ(GlobalSize(h), 4u);
  HGLOBAL moved = GlobalReAlloc(h, 1000, GMEM_MOVEABLE | GMEM_ZEROINIT);
  ASSERT_NE(moved, nullptr);
  EXPECT_NE(moved, h);
  EXPECT_EQ(GlobalSize(h), 0u);  // the old address names nothing
  EXPECT_EQ(static_cast<uint8_t*>(moved)[0], 7);
  EXPECT_TRUE(all_zero(moved, 1, 1000));
  EXPECT_EQ(GlobalFree(moved), nullptr);
}

TEST(GlobalMemory, EmptyAndImpossibleBlocks) {
  HGLOBAL empty = GlobalAlloc(GHND, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(GlobalSize(empty), 0u);
  EXPECT_NE(GlobalLock(empty), nullptr);
  GlobalUnlock(empty);
  GlobalFree(empty);
  EXPECT_EQ(GlobalAlloc(GHND, SIZE_MAX), nullptr);
  EXPECT_EQ(GlobalAlloc(GHND, SIZE_MAX - 3), nullptr);
  EXPECT_EQ(GlobalLock(nullptr), nullptr);
  int on_stack = 0;
  EXPECT_EQ(GlobalLock(&on_stack), nullptr);
  EXPECT_EQ(GlobalReAlloc(&on_stack, 10, GMEM_MOVEABLE), nullptr);
}

TEST(LocalMemory, LocalBlocksAreTheSameBlocks) {
  HLOCAL h = LocalAlloc(LHND, 6);
  auto* p = static_cast<uint8_t*>(LocalLock(h));
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(all_zero(p, 0, 6));
  EXPECT_EQ(LocalSize(h), 6u);
  EXPECT_EQ(LocalUnlock(h), 0);
  EXPECT_EQ(LocalReAlloc(h, 600, LMEM_ZEROINIT), h);
  EXPECT_EQ(LocalSize(h), 600u);
  EXPECT_EQ(LocalFree(h), nullptr);
  EXPECT_EQ(LocalFree(h), h);
}

}  // namespace
