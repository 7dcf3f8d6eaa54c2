// Inputs that once crashed the library or read outside its buffers (kept in fuzz_cases/
// beside this file, or found by longer runs and kept with the sample files): each must
// now open and read to its end, or be refused, cleanly.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/rqx_read_all.h"

namespace {

TEST(FuzzCases, EveryKeptInputReadsOrIsRefusedCleanly) {
  // The folder named by the build, not by __FILE__: a compiler cache may hand the compiler
  // a relative source path, which the test would resolve against its own working folder.
  auto dir = std::filesystem::path(RQX_TESTS_DIR) / "fuzz_cases";
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    SCOPED_TRACE(entry.path().string());
    rqx_read_all::read_file(entry.path().c_str());
    ++seen;
  }
  EXPECT_GT(seen, 0);
}

struct FoundCase {
  const char* name;     // under the sample files' fuzz-found/
  int32_t open_status;  // of the open: 0 when it must open and read
};

TEST(FuzzCases, InputsFoundByLongerRunsReadOrAreRefusedWithTheirStatus) {
  const FoundCase cases[] = {
      // A tile length of millions of rows in a file of 2,816 bytes: refused at the open,
      // before the tile-row reader could ask for 805 MB.
      {"tiff_tile_row_alloc.tif", RQX_READ_FAILED},
  };
  auto dir = std::filesystem::path(ORVANTA_TESTDATA) / "fuzz-found";
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no sample folder " << dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto path = dir / c.name;
    if (!std::filesystem::exists(path)) continue;
    EXPECT_EQ(rqx_read_all::read_file(path.c_str()), c.open_status);
  }
}

}  // namespace
