// Tracked allocation: the list of live blocks and its totals, the traces printed with debug
// bit 0x10, frees of blocks the list does not hold, and the list staying consistent when
// several threads allocate and free at once.

#include <gmock/gmock.h>
#include <regex.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "rqx_test_support.h"

namespace {

using namespace rqxtest;
using testing::HasSubstr;

// Both fields stay at -1 when a line can't be parsed. The pattern in parse_trace admits digits
// only, so a failed parse can't equal totals that were read from a real trace.
struct Totals {
  long count = -1;
  long bytes = -1;
  bool operator==(const Totals& o) const { return count == o.count && bytes == o.bytes; }
};

// Lets a failed EXPECT_EQ print the two numbers instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Totals& t) {
  return os << "(# " << t.count << ", " << t.bytes << " bytes)";
}

// The 0x is optional because printf's %p differs between platforms. The parentheses make one
// capture group, which parse_trace has to allow for.
const char* const kHex = "(0x)?[0-9a-fA-F]+";

// Parses one trace line: address, the kind-specific middle, then the totals.
bool parse_trace(const std::string& line, const std::string& kind_pattern, Totals* t) {
  // Anchored at both ends and compiled without REG_NEWLINE, so the text must be exactly one trace
  // line; a second line or stray output makes the match fail.
  std::string pattern = std::string("^") + kHex + kind_pattern + "totals \\(# ([0-9]+), ([0-9]+) bytes\\)\n$";
  regex_t re;
  if (regcomp(&re, pattern.c_str(), REG_EXTENDED) != 0) {
    ADD_FAILURE() << "bad pattern " << pattern;
    return false;
  }
  // Slot 0 is the whole match, hence one more than the number of groups.
  std::vector<regmatch_t> m(re.re_nsub + 1);
  bool ok = regexec(&re, line.c_str(), m.size(), m.data(), 0) == 0;
  if (ok) {
    auto group = [&](size_t i) { return line.substr(m[i].rm_so, m[i].rm_eo - m[i].rm_so); };
    // The totals are counted from the last group back, since kind_pattern may bring groups of its
    // own. A plain trace has 3 groups and the totals are 2 and 3; the realloc trace uses kHex
    // twice, so they are 3 and 4.
    t->count = std::stol(group(re.re_nsub - 1));
    t->bytes = std::stol(group(re.re_nsub));
  }
  regfree(&re);
  return ok;
}

// The list totals now: a one-byte block allocated and freed with tracing on.
Totals list_totals() {
  // Sets the trace bit itself, as a caller may be running at level 0. The totals come from the
  // trace of the free, which no longer counts the one-byte block, so calling this leaves the
  // result of the next call unchanged.
  DebugLevel trace(0x10);
  // The allocation's trace is captured apart and dropped, because parse_trace accepts a single
  // line.
  testing::internal::CaptureStderr();
  void* p = rqx_ckmalloc(1, "alloc_test.cpp", 1);
  testing::internal::GetCapturedStderr();
  testing::internal::CaptureStderr();
  rqx_ckfree(p);
  std::string out = testing::internal::GetCapturedStderr();
  Totals t;
  EXPECT_TRUE(parse_trace(out, " \\(1 bytes\\) f -- ", &t)) << "trace [" << out << "]";
  return t;
}

// Follows two blocks through the list. Relative to the start, the bytes go 100, 124, 324, 24 and
// back to 0, and the count 1, 2, 2, 1, 0.
TEST(TrackedAlloc, TracesCarryTheTotals) {
  Totals start = list_totals();
  DebugLevel trace(0x10);

  testing::internal::CaptureStderr();
  void* p = rqx_ckmalloc(100, "alloc_test.cpp", 10);
  std::string out = testing::internal::GetCapturedStderr();
  ASSERT_NE(p, nullptr);
  // The pattern is checked at byte 99 after the realloc, to show that the old contents moved
  // along.
  memset(p, 1, 100);
  Totals t;
  ASSERT_TRUE(parse_trace(out, " \\(100 bytes\\) m -- ", &t)) << out;
  EXPECT_EQ(t, (Totals{start.count + 1, start.bytes + 100}));

  testing::internal::CaptureStderr();
  void* q = rqx_ckcalloc(3, 8, "alloc_test.cpp", 11);
  out = testing::internal::GetCapturedStderr();
  ASSERT_NE(q, nullptr);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(static_cast<unsigned char*>(q)[i], 0) << i;
  ASSERT_TRUE(parse_trace(out, " \\(24 bytes\\) c -- ", &t)) << out;
  EXPECT_EQ(t, (Totals{start.count + 2, start.bytes + 124}));

  testing::internal::CaptureStderr();
  // A realloc replaces the entry: the count stays, and the bytes become 124 - 100 + 300 = 324. Its
  // trace also gives the old address and size.
  void* p2 = rqx_ckrealloc(p, 300, "alloc_test.cpp", 12);
  out = testing::internal::GetCapturedStderr();
  ASSERT_NE(p2, nullptr);
  EXPECT_EQ(static_cast<unsigned char*>(p2)[99], 1);
  ASSERT_TRUE(parse_trace(out, std::string(" \\(300 bytes\\) r \\(") + kHex + " old pos 100 old bytes\\)-- ", &t))
      << out;
  EXPECT_EQ(t, (Totals{start.count + 2, start.bytes + 324}));

  testing::internal::CaptureStderr();
  rqx_ckfree(p2);
  out = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(parse_trace(out, " \\(300 bytes\\) f -- ", &t)) << out;
  EXPECT_EQ(t, (Totals{start.count + 1, start.bytes + 24}));

  testing::internal::CaptureStderr();
  rqx_ckfree(q);
  out = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(parse_trace(out, " \\(24 bytes\\) f -- ", &t)) << out;
  EXPECT_EQ(t, start);
}

TEST(TrackedAlloc, NoTraceWithoutTheAllocationBit) {
  // Level 1 turns debugging on but has bit 0x10 clear, so neither call may print.
  DebugLevel plain(1);
  testing::internal::CaptureStderr();
  void* p = rqx_ckmalloc(10, "alloc_test.cpp", 20);
  rqx_ckfree(p);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(TrackedAlloc, SecondFreeIsReportedAndFreesNothing) {
  Totals start = list_totals();
  void* p = rqx_ckmalloc(64, "alloc_test.cpp", 30);
  ASSERT_NE(p, nullptr);
  rqx_ckfree(p);
  EXPECT_EQ(list_totals(), start);
  {
    DebugLevel trace(0x10);
    testing::internal::CaptureStderr();
    rqx_ckfree(p);  // a real second free() would show under the address checker
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_THAT(out, HasSubstr("Pointer already freed !!!!\n"));
  }
  EXPECT_EQ(list_totals(), start);

  // At level 0 the repeated free is still ignored, but without the message.
  DebugLevel quiet(0);
  testing::internal::CaptureStderr();
  rqx_ckfree(p);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(TrackedAlloc, NullBlockInTheListIsReportedNotFreed) {
  Totals start = list_totals();
  // Puts the null entry in by hand, with a made-up size of 5. The free must drop the entry, so
  // that the totals return to the start, and report it.
  RQX_add_to_list(nullptr, 5, "alloc_test.cpp", 40);
  EXPECT_EQ(list_totals(), (Totals{start.count + 1, start.bytes + 5}));
  DebugLevel trace(0x10);
  testing::internal::CaptureStderr();
  rqx_ckfree(nullptr);
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_THAT(out, HasSubstr("Trying to free NULL pointer !!!!!\n"));
  EXPECT_EQ(list_totals(), start);
}

TEST(TrackedAlloc, ListOperationsReturnTheBlockSize) {
  Totals start = list_totals();
  // The list only records addresses, so two local variables will do; they are taken out again by
  // RQX_del_from_list and not passed to rqx_ckfree.
  int a = 0, b = 0;
  RQX_add_to_list(&a, 77, "alloc_test.cpp", 50);
  RQX_add_to_list(&b, 33, "alloc_test.cpp", 51);
  EXPECT_EQ(list_totals(), (Totals{start.count + 2, start.bytes + 110}));
  EXPECT_EQ(RQX_del_from_list(&a), 77u);
  // The entry is already gone, and size 0 says that nothing was found.
  EXPECT_EQ(RQX_del_from_list(&a), 0u);
  EXPECT_EQ(RQX_del_from_list(&b), 33u);
  EXPECT_EQ(list_totals(), start);
}

TEST(TrackedAlloc, ConcurrentThreadsKeepTheListConsistent) {
  DebugLevel quiet(0);
  Totals start = list_totals();
  const int kThreads = 8;
  const int kSteps = 3000;
  std::vector<std::thread> threads;
  // One counter per thread: each thread writes its own element only, and the main thread reads
  // them after the joins, so no lock is needed.
  std::vector<int> bad(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &bad] {
      // A fixed seed per thread repeats the same sequence of calls on each run; only the
      // interleaving varies.
      std::mt19937 gen(static_cast<uint32_t>(t + 1));
      std::vector<std::pair<unsigned char*, size_t>> live;
      for (int i = 0; i < kSteps; ++i) {
        // An empty list forces an allocation, which keeps the modulo by live.size() below from
        // dividing by zero. At 16 blocks the thread has to free or resize.
        if (live.size() < 16 && (live.empty() || gen() % 3 != 0)) {
          size_t n = 1 + gen() % 200;
          auto* p = static_cast<unsigned char*>(i % 2 ? rqx_ckmalloc(n, "alloc_test.cpp", 60)
                                                      : rqx_ckcalloc(n, 1, "alloc_test.cpp", 61));
          // Fills the block with the thread's number, so a block handed to two threads at once
          // shows up as foreign bytes.
          memset(p, t, n);
          live.emplace_back(p, n);
        } else {
          size_t k = gen() % live.size();
          auto [p, n] = live[k];
          for (size_t j = 0; j < n; ++j) {
            if (p[j] != static_cast<unsigned char>(t)) ++bad[t];
          }
          if (gen() % 4 == 0) {
            size_t m = 1 + gen() % 300;
            p = static_cast<unsigned char*>(rqx_ckrealloc(p, m, "alloc_test.cpp", 62));
            // Filled anew over the whole new size, as the grown part of a realloc has no defined
            // contents.
            memset(p, t, m);
            live[k] = {p, m};
          } else {
            rqx_ckfree(p);
            live.erase(live.begin() + static_cast<long>(k));
          }
        }
      }
      // What is left must go too, or the final totals could not equal the start.
      for (auto [p, n] : live) rqx_ckfree(p);
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(bad[t], 0) << "thread " << t << " saw another thread's bytes";
  EXPECT_EQ(list_totals(), start);
}

}  // namespace
