// check_malloc's fatal failure, the image-buffer sizing rule on machines of several
// sizes, and rounding toward zero in the thread that asks and the threads it starts.

#include "util/util.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "qzprintf/qzprintf.h"

// The allocation that must fail is far too large for the sanitizers' allocator, which
// would otherwise stop the process itself instead of returning null.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

int qz_printf_ui(int level, const char* text) {
  std::fprintf(stderr, "[%d] %s", level, text);
  return 0;
}

namespace {

TEST(CheckMalloc, ReturnsUsableMemory) {
  auto* block = static_cast<char*>(check_malloc("pen atom", 4096));
  ASSERT_NE(block, nullptr);
  std::memset(block, 0x5a, 4096);
  EXPECT_EQ(block[4095], 0x5a);
  std::free(block);
}

TEST(CheckMallocDeathTest, FailureEndsTheRunAsFailedWithItsMessage) {
  const size_t huge = SIZE_MAX / 2;
  const std::string message =
      "\\[2\\] Error allocating " + std::to_string(huge) + " bytes for Image Buffer\\.";
  EXPECT_EXIT(check_malloc("Image Buffer", huge), ::testing::ExitedWithCode(1), message);
}

struct SizeCase {
  const char* name;
  int64_t total_physical;
  int64_t wanted;
  int64_t result;
  int64_t avail;
};

class InqMemory : public ::testing::TestWithParam<SizeCase> {};

constexpr int64_t MiB = 1024 * 1024;
constexpr int64_t GiB = 1024 * MiB;

TEST_P(InqMemory, SizesTheImageBuffer) {
  const SizeCase& c = GetParam();
  ::testing::internal::CaptureStdout();
  const int64_t result = inqmemory_for(c.total_physical, c.wanted);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(printed, "avail_phys = " + std::to_string(c.avail) + "\ninqmemory returning " +
                         std::to_string(c.result) + " bytes\n");
}

INSTANTIATE_TEST_SUITE_P(
    Machines, InqMemory,
    ::testing::Values(
        SizeCase{"Small64MiBAskedForAGiB", 64 * MiB, GiB, 50331648, 50331648},
        SizeCase{"Small64MiBAskedForLess", 64 * MiB, 20 * MiB, 20 * MiB, 50331648},
        SizeCase{"AskedForExactlyWhatIsThere", 64 * MiB, 50331648, 50331648, 50331648},
        SizeCase{"TinyMachineGetsOneMiB", 5 * MiB, GiB, MiB, 838860},
        SizeCase{"SmallerThanTheReserve", 2 * MiB, GiB, MiB, -1677721},
        SizeCase{"LargeMachineGivesWhatIsAsked", 16 * GiB, 3 * GiB, 3 * GiB, 13740539904},
        SizeCase{"LargeMachineAskedForMore", 8 * GiB, 16 * GiB, 6868592230, 6868592230}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

TEST(InqMemoryProbe, ReportsTheMachineAndStaysWithinTheRule) {
  ::testing::internal::CaptureStdout();
  const int64_t result = inqmemory(GiB);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_GE(result, MiB);
  EXPECT_LE(result, GiB);
  for (const char* line : {"Memory Load    = ", "Total Physical = ", "Avail Physical = ",
                           "avail_phys = ", "inqmemory returning "}) {
    EXPECT_NE(printed.find(line), std::string::npos) << line;
  }
}

TEST(UtilCntrlFp, RoundsTowardZeroHereAndInLaterThreads) {
  // A thread of its own, so that the rest of the tests keep the default mode.
  std::thread([] {
    cntrl_fp();
    EXPECT_EQ(std::fegetround(), FE_TOWARDZERO);
    volatile double up = 2.7, down = -2.7, one = 1.0;
    EXPECT_EQ(std::nearbyint(up), 2.0);
    EXPECT_EQ(std::nearbyint(down), -2.0);
    // The double nearest to 1/10 lies above it; toward zero gives the one below.
    EXPECT_LT(one / 10.0, 0.1);
    std::thread([] {
      EXPECT_EQ(std::fegetround(), FE_TOWARDZERO);
    }).join();
  }).join();
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
}

}  // namespace
