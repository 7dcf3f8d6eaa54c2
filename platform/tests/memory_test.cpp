#include "platform/memory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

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

TEST(Prefault, MakesTheWholePagesInsidePresentAndChangesNoByte) {
  const size_t page = (size_t)sysconf(_SC_PAGESIZE);
  const size_t pages = 8;
  void* raw = mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                   -1, 0);
  ASSERT_NE(raw, MAP_FAILED);
  auto* base = static_cast<uint8_t*>(raw);
  // what another thread wrote before: kept, on a page that is present already
  for (size_t i = 0; i < 300; ++i) base[page + 50 + i] = (uint8_t)(i * 7 + 1);
  // from inside page 0 to inside page 7: pages 1 to 6 lie wholly within
  plat_prefault(base + 100, (pages - 1) * page);
  for (size_t i = 0; i < 300; ++i) ASSERT_EQ(base[page + 50 + i], (uint8_t)(i * 7 + 1)) << i;
  std::vector<unsigned char> present(pages);
  ASSERT_EQ(mincore(raw, pages * page, present.data()), 0);
  EXPECT_FALSE(present[0] & 1);
  EXPECT_FALSE(present[7] & 1);
  // Systems without the request leave the pages to the first write.
  void* probe = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(probe, MAP_FAILED);
#ifdef MADV_POPULATE_WRITE
  const bool supported = madvise(probe, page, MADV_POPULATE_WRITE) == 0;
#else
  const bool supported = false;
#endif
  munmap(probe, page);
  if (supported)
    for (size_t i = 1; i + 1 < pages; ++i) EXPECT_TRUE(present[i] & 1) << "page " << i;
  for (size_t i = page; i < 7 * page; ++i)
    if (i < page + 50 || i >= page + 350) ASSERT_EQ(base[i], 0) << i;
  plat_prefault(base, 0);  // nothing asked: nothing happens
  munmap(raw, pages * page);
}

}  // namespace
