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
#include <vector>

#include "platform/tests/scratch.h"
#include "scanshade/tests/small_job.h"

namespace {

bool on_path(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(DependencyRun, ListsEveryInputFile) {
  ScratchDir dir;
  make_small_job(dir);
  // The second run replaces the image the first wrote: looking at the old one first is
  // no read of the render's.
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_EQ(run_small_job(dir, "", "-d bdeps.txt house.dgn out.tif -o tiff"), 0) << read_bytes(dir / "said.txt");
    const std::string deps = read_bytes(dir / "deps.txt");
    for (const char* name : {"house.dgn", "part.dgn", "house.mat", "stones.pal"})
      EXPECT_NE(deps.find(name), std::string::npos) << name << " missing from:\n" << deps;
    EXPECT_EQ(deps.find("out.tif"), std::string::npos) << deps;
  }
}

// A list whose lines are lost (a full disk) fails the dependency run with the list named;
// one that names a file the render read (found only as the render goes) is discarded and
// that file kept. The run ends as an error either way.
TEST(DependencyRun, ListThatCannotBeWrittenFailsTheRun) {
  ScratchDir dir;
  make_small_job(dir);
  const std::string palette = read_bytes(dir / "stones.pal");
  const std::string assignments = read_bytes(dir / "house.mat");
  struct Case {
    std::string list, message;
  };
  std::vector<Case> cases = {
      {"stones.pal",
       "Refusing to write " + dir / "stones.pal" + ": this render reads that file.\n"},
      {"house.mat",
       "Refusing to write " + dir / "house.mat" + ": this render reads that file.\n"}};
  if (access("/dev/full", W_OK) == 0)
    cases.push_back({"/dev/full", "Failed to write /dev/full.\n"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    EXPECT_EQ(run_small_job(dir, "", "-d b" + c.list + " house.dgn out.tif -o tiff"), 1);
    const std::string said = read_bytes(dir / "said.txt");
    EXPECT_NE(said.find(c.message + "Stage: ERROR\n"), std::string::npos) << said;
    EXPECT_EQ(read_bytes(dir / "stones.pal"), palette);
    EXPECT_EQ(read_bytes(dir / "house.mat"), assignments);
  }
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
