// A small render job for tests that run the renderer as a program: house.dgn draws a
// square and attaches part.dgn as a reference file; house.mat assigns the palette
// stones.pal to the square's level and colour.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/tests/scratch.h"
#include "tests/support/dgnwrite/dgnwrite.h"

inline void make_small_job(const ScratchDir& dir) {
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

// Runs `prefix scanshade args` in dir, which is also the settings directory and the
// palette search path; what it says goes to said.txt. Returns the exit status.
inline int run_small_job(const ScratchDir& dir, const std::string& prefix,
                         const std::string& args) {
  const std::string cmd = "cd '" + dir.path() + "' && ORVANTA_WINDIR='" + dir.path() +
                          "' QZ_PALETTE_PATH='" + dir.path() + "' " + prefix + " '" SCANSHADE_BINARY
                          "' " + args + " > '" + (dir / "said.txt") + "' 2>&1";
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
