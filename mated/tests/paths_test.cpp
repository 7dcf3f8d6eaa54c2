// The remembered current directory and absolute names against it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "mated/paths.h"
#include "platform/paths.h"
#include "platform/tests/scratch.h"

namespace {

namespace fs = std::filesystem;

// Enters a directory for the test and goes back to where the test started.
class InDirectory {
 public:
  // The member initialiser runs before the body, so before_ holds a copy of the old directory by
  // the time set_current_dir changes the remembered one.
  explicit InDirectory(const std::string& dir) : before_(get_current_dir(nullptr, 0)) {
    EXPECT_EQ(set_current_dir(dir.c_str()), 0);
  }
  // The tests declare InDirectory after ScratchDir, so this runs first and the process has left
  // the scratch tree before that object is destroyed.
  ~InDirectory() { set_current_dir(before_.c_str()); }

 private:
  std::string before_;
};

// A refused name comes back as null, which std::string cannot be built from, so it becomes
// "(none)" and fits the table.
std::string full(const std::string& name) {
  const char* path = make_full_path(name.c_str());
  return path ? path : "(none)";
}

}  // namespace

TEST(FullPaths, NamesAgainstTheCurrentDirectory) {
  ScratchDir dir;
  fs::create_directories(dir / "orvanta-renders");
  InDirectory in(dir / "orvanta-renders");
  // Ends in a slash because "." and "sub/.." are expected to give the directory with one.
  const std::string here = dir / "orvanta-renders/";
  struct Case {
    std::string name;
    std::string path;
  } cases[] = {
      {"walkthrough_of_the_house00001.rgb", here + "walkthrough_of_the_house00001.rgb"},
      {"Sub Dir\\Final.TIF", here + "Sub Dir/Final.TIF"},
      {"../b", dir / "b"},
      {"./x/./y", here + "x/y"},
      {".", here},
      {"sub/..", here},
      {"sub/", here + "sub/"},
      {"", here},
      {"/abs/./p", "/abs/p"},
      {"C:\\Work\\img.tif", "C:/Work/img.tif"},
      {"d:plan.dgn", "d:/plan.dgn"},
      {"/", "/"},
      {"a//b", "(none)"},
      {"/a/../../b", "(none)"},
      {"/..", "(none)"},
      {"/" + std::string(MATED_PATH_MAX - 1, 'n'), "/" + std::string(MATED_PATH_MAX - 1, 'n')},
      {"/" + std::string(MATED_PATH_MAX, 'n'), "(none)"},
  };
  // The last two cases sit on the limit: a slash and MATED_PATH_MAX - 1 letters make exactly
  // MATED_PATH_MAX characters and pass, and one more is refused.
  for (const Case& c : cases) EXPECT_EQ(full(c.name), c.path) << c.name;
  EXPECT_EQ(make_full_path(nullptr), nullptr);
}

TEST(CurrentDir, ChangesAreRemembered) {
  ScratchDir dir;
  fs::create_directories(dir / "orvanta-renders/Frames");
  InDirectory in(dir.path());
  EXPECT_EQ(set_current_dir(nullptr), 1);
  EXPECT_EQ(set_current_dir(("/" + std::string(MATED_PATH_MAX, 'd')).c_str()), 1);
  EXPECT_EQ(set_current_dir("missing"), -1);
  // The three failed calls above must leave the remembered directory as it was.
  EXPECT_EQ(std::string(get_current_dir(nullptr, 0)), dir.path() + "/");
  ASSERT_EQ(set_current_dir("orvanta-renders\\Frames\\"), 0);
  EXPECT_EQ(std::string(get_current_dir(nullptr, 0)), dir / "orvanta-renders/Frames/");
  EXPECT_EQ(plat_getcwd(), dir / "orvanta-renders/Frames");
  ASSERT_EQ(set_current_dir(".."), 0);
  EXPECT_EQ(std::string(get_current_dir(nullptr, 0)), dir / "orvanta-renders/");
  // Room for four characters and the terminating null, so the path is cut rather than refused.
  char small[5];
  get_current_dir(small, sizeof small);
  EXPECT_EQ(std::string(small), dir.path().substr(0, 4));
}
