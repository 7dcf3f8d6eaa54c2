// A dependency run (-d b) lists every file the render reads: the design file, its
// reference file, its assignment file and the palette that names; none of them is ever
// opened for writing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "platform/tests/scratch.h"
#include "scanshade/tests/small_job.h"

namespace {

bool on_path(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(DependencyRun, ListsEveryInputFile) {
  ScratchDir dir;
  make_small_job(dir);
  ASSERT_EQ(run_small_job(dir, "", "-d bdeps.txt house.dgn out.tif -o tiff"), 0) << read_bytes(dir / "said.txt");
  const std::string deps = read_bytes(dir / "deps.txt");
  for (const char* name : {"house.dgn", "part.dgn", "house.mat", "stones.pal"})
    EXPECT_NE(deps.find(name), std::string::npos) << name << " missing from:\n" << deps;
  EXPECT_EQ(deps.find("out.tif"), std::string::npos) << deps;
}

// A list whose lines are lost (a full disk) fails the dependency run with the list named.
TEST(DependencyRun, ListThatCannotBeWrittenFailsTheRun) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  ScratchDir dir;
  make_small_job(dir);
  EXPECT_EQ(run_small_job(dir, "", "-d b/dev/full house.dgn out.tif -o tiff"), 1);
  const std::string said = read_bytes(dir / "said.txt");
  EXPECT_NE(said.find("Failed to write /dev/full.\nStage: ERROR\n"), std::string::npos) << said;
}

// The leak checker cannot run under a tracer, so it is off for the traced run.
TEST(DependencyRun, OpensNoInputFileForWriting) {
  if (!on_path("strace")) GTEST_SKIP() << "strace not installed";
  ScratchDir dir;
  make_small_job(dir);
  ASSERT_EQ(run_small_job(dir, "ASAN_OPTIONS=detect_leaks=0 strace -f -e trace=openat -o trace.txt",
                "-d bdeps.txt house.dgn out.tif -o tiff"),
            0)
      << read_bytes(dir / "said.txt");
  std::istringstream trace(read_bytes(dir / "trace.txt"));
  int input_opens = 0;
  for (std::string line; std::getline(trace, line);) {
    for (const char* name : {"house.dgn\"", "part.dgn\"", "house.mat\"", "stones.pal\""}) {
      if (line.find(name) == std::string::npos || line.find("= -1") != std::string::npos) continue;
      ++input_opens;
      EXPECT_EQ(line.find("O_WRONLY"), std::string::npos) << line;
      EXPECT_EQ(line.find("O_RDWR"), std::string::npos) << line;
      EXPECT_EQ(line.find("O_CREAT"), std::string::npos) << line;
    }
  }
  EXPECT_GE(input_opens, 4);
}

}  // namespace
