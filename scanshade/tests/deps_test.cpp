// A dependency run (-d b) lists every file the render reads: the design file, its
// reference file, its assignment file and the palette that names; none of them is ever
// opened for writing.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "platform/tests/scratch.h"
#include "tests/support/dgnwrite/dgnwrite.h"

namespace {

bool on_path(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

void make_job(const ScratchDir& dir) {
  dgnwrite::Symb s;
  s.level = 5;
  s.color = 3;
  const std::vector<dgnwrite::Pt> square = {{0, 0, 0}, {1000, 0, 0}, {1000, 1000, 0}, {0, 1000, 0}, {0, 0, 0}};
  ASSERT_TRUE(dgnwrite::save_design(dir / "part.dgn", {dgnwrite::shape(s, square)}));
  dgnwrite::Attachment a;
  a.file_spec = "part.dgn";
  dgnwrite::Header h;  // a displayed first view gives the default view
  h.views[0].displayed = true;
  h.views[0].origin = {0, 0, 0};
  h.views[0].extent = {100000, 50000, 10000};
  ASSERT_TRUE(dgnwrite::save_design(dir / "house.dgn",
                                    {dgnwrite::shape(s, square), dgnwrite::reference(a)}, h));
  write_bytes(dir / "stones.pal", "QZ_PL--0\n\nmaterial granite\n color 0.25 0.25 0.25\nend\n\n");
  write_bytes(dir / "house.mat", "QZ_AS--0\n\npalette stones.pal\n\nassign\ngranite\n 5 3\nend\n");
}

int run(const ScratchDir& dir, const std::string& prefix, const std::string& args) {
  const std::string cmd = "cd '" + dir.path() + "' && ORVANTA_WINDIR='" + dir.path() + "' QZ_PALETTE_PATH='" +
                          dir.path() + "' " + prefix + " '" SCANSHADE_BINARY "' " + args +
                          " > '" + (dir / "said.txt") + "' 2>&1";
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DependencyRun, ListsEveryInputFile) {
  ScratchDir dir;
  make_job(dir);
  ASSERT_EQ(run(dir, "", "-d bdeps.txt house.dgn out.tif -o tiff"), 0) << read_bytes(dir / "said.txt");
  const std::string deps = read_bytes(dir / "deps.txt");
  for (const char* name : {"house.dgn", "part.dgn", "house.mat", "stones.pal"})
    EXPECT_NE(deps.find(name), std::string::npos) << name << " missing from:\n" << deps;
  EXPECT_EQ(deps.find("out.tif"), std::string::npos) << deps;
}

// The leak checker cannot run under a tracer, so it is off for the traced run.
TEST(DependencyRun, OpensNoInputFileForWriting) {
  if (!on_path("strace")) GTEST_SKIP() << "strace not installed";
  ScratchDir dir;
  make_job(dir);
  ASSERT_EQ(run(dir, "ASAN_OPTIONS=detect_leaks=0 strace -f -e trace=openat -o trace.txt",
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
