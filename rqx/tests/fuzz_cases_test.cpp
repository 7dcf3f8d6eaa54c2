// Inputs that once crashed the library or read outside its buffers (kept in fuzz_cases/
// beside this file): each must now open and read to its end, or be refused, cleanly.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/rqx_read_all.h"

namespace {

TEST(FuzzCases, EveryKeptInputReadsOrIsRefusedCleanly) {
  auto dir = std::filesystem::path(__FILE__).parent_path() / "fuzz_cases";
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    SCOPED_TRACE(entry.path().string());
    rqx_read_all::read_file(entry.path().c_str());
    ++seen;
  }
  EXPECT_GT(seen, 0);
}

}  // namespace
