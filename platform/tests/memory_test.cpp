#include "platform/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

namespace {

// The VmFlags line of the mapping of /proc/self/smaps that holds address; empty when none.
std::string mapping_flags(const void* address) {
  std::ifstream smaps("/proc/self/smaps");
  const auto at = reinterpret_cast<uintptr_t>(address);
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    unsigned long long lo = 0, hi = 0;
    char dash = 0;
    std::istringstream head(line);
    if (head >> std::hex >> lo >> dash >> hi && dash == '-' && line.find(':') > line.find(' ')) {
      inside = lo <= at && at < hi;
      continue;
    }
    if (inside && line.rfind("VmFlags:", 0) == 0) return line + " ";
  }
  return "";
}

TEST(LargeBlock, IsPageAlignedZeroedAndWritableToItsEnd) {
  for (size_t size : {(size_t)1, (size_t)4095, (size_t)4097, (size_t)(3 << 20) + 5}) {
    PlatLargeBlock block(size);
    ASSERT_TRUE(block) << size;
    EXPECT_EQ(block.size(), size);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block.get()) % 4096, 0u) << size;
    size_t nonzero = 0;
    for (size_t i = 0; i < size; ++i) nonzero += block.get()[i] != 0;
    EXPECT_EQ(nonzero, 0u) << size;
    block.get()[0] = 1;
    block.get()[size - 1] = 2;
    EXPECT_EQ(block.get()[size - 1], 2);
  }
}

TEST(LargeBlock, NothingAskedOrTooMuchGivesAnEmptyBlock) {
  for (size_t size : {(size_t)0, SIZE_MAX, SIZE_MAX / 2 + 1, (size_t)1 << 62}) {
    PlatLargeBlock block(size);
    EXPECT_FALSE(block) << size;
    EXPECT_EQ(block.get(), nullptr);
    EXPECT_EQ(block.size(), 0u);
  }
}

TEST(LargeBlock, MovingHandsTheBlockOverAndTheOldOneGoes) {
  PlatLargeBlock a(10000);
  ASSERT_TRUE(a);
  uint8_t* first = a.get();
  first[9999] = 7;
  PlatLargeBlock b(std::move(a));
  EXPECT_FALSE(a);
  EXPECT_EQ(b.get(), first);
  EXPECT_EQ(b.get()[9999], 7);
  PlatLargeBlock c(20000);
  c = std::move(b);  // c's own block is given back
  EXPECT_FALSE(b);
  EXPECT_EQ(c.get(), first);
  EXPECT_EQ(c.size(), 10000u);
  EXPECT_FALSE(mapping_flags(first).empty());
  c = PlatLargeBlock();
  EXPECT_EQ(mapping_flags(first), "");  // unmapped
}

// A block of several huge pages starts on a huge page boundary and asks for huge pages;
// smaller blocks do not ask.
TEST(LargeBlock, LargeBlocksAskForHugePagesWhereTheSystemOffersThem) {
  const size_t huge = plat_huge_page_size();
  if (huge == 0) GTEST_SKIP() << "no huge pages on this system";
  PlatLargeBlock large(4 * huge + 4096);
  ASSERT_TRUE(large);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(large.get()) % huge, 0u);
  EXPECT_NE(mapping_flags(large.get()).find(" hg "), std::string::npos)
      << mapping_flags(large.get());
  PlatLargeBlock small(huge / 2);
  ASSERT_TRUE(small);
  EXPECT_EQ(mapping_flags(small.get()).find(" hg "), std::string::npos);
}

}  // namespace
