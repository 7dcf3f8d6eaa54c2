// Normalising paths, making them absolute against a directory, the current directory as
// the material library sees it, and the separator swaps.

#include "dpl/dpl.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/tests/scratch.h"

namespace {

// One row of the table. name becomes the last part of the test's name, so it must be unique within
// the table and made of letters, digits or underscores.
struct FixCase {
  const char* name;
  const char* path;
  const char* expected;
};

class DplFixDirectory : public ::testing::TestWithParam<FixCase> {};

TEST_P(DplFixDirectory, Normalises) {
  // Room for 260 characters and the terminator. The spare space matters because the edit is in
  // place and may lengthen the text: "" becomes "/" and "x:" becomes "x:/".
  char buffer[261];
  std::strcpy(buffer, GetParam().path);
  DPL_fix_directory(buffer);
  EXPECT_STREQ(buffer, GetParam().expected);
}

// In the first row the drive "c:" is set aside, the rest turns into "/a//b/./c/../d/" and reduces
// to "/a/b/d", then the drive goes back in front. "a/.." reduces to nothing and so gets "/".
INSTANTIATE_TEST_SUITE_P(
    Table, DplFixDirectory,
    ::testing::Values(FixCase{"MixedSeparatorsDotsAndRuns", "c:\\a\\\\b\\.\\c\\..\\d\\", "c:/a/b/d"},
                      FixCase{"RootStays", "/", "/"},
                      FixCase{"BareDriveGetsRoot", "x:", "x:/"},
                      FixCase{"EmptyGetsRoot", "", "/"},
                      FixCase{"LeadingDotSlash", "./a", "a"},
                      FixCase{"UpToNothing", "a/..", "/"},
                      FixCase{"NameBeginningWithTwoDots", "..a", "..a"},
                      FixCase{"NameBeginningWithADot", ".b/c/", ".b/c"},
                      FixCase{"TrailingSlash", "/tex/stone/", "/tex/stone"},
                      FixCase{"FinalSlashDot", "/tex/.", "/tex"},
                      FixCase{"FinalDotDot", "d:/mat/tex/..", "d:/mat"},
                      FixCase{"ThreeDotsIsAName", "/a/.../b", "/a/.../b"},
                      FixCase{"ParentOfRootIsRoot", "/../a", "/a"},
                      FixCase{"RelativeParentKept", "../a/../../b", "../../b"},
                      FixCase{"LetterCaseKept", "D:\\Mat\\Marble.RGB", "D:/Mat/Marble.RGB"}),
    [](const ::testing::TestParamInfo<FixCase>& info) { return std::string(info.param.name); });

struct BuildCase {
  const char* name;
  const char* path;
  const char* directory;
  const char* expected;
};

class DplBuildPath : public ::testing::TestWithParam<BuildCase> {};

TEST_P(DplBuildPath, MakesAbsolute) {
  char buffer[261];
  std::strcpy(buffer, GetParam().path);
  // The buffer holds the name on entry and the full path on return, while the directory is only
  // read.
  DPL_build_path(buffer, GetParam().directory);
  EXPECT_STREQ(buffer, GetParam().expected);
}

// In the last row the directory already ends in a separator, so the name is simply appended. The
// ".." then removes "stone", which leaves "d:/mat/tex/marble.rgb".
INSTANTIATE_TEST_SUITE_P(
    Table, DplBuildPath,
    ::testing::Values(
        BuildCase{"RootedTakesTheDrive", "/tex/marble.rgb", "d:/mat/", "d:/tex/marble.rgb"},
        BuildCase{"RelativeGoesAfterTheDirectory", "tex/marble.rgb", "d:/mat/", "d:/mat/tex/marble.rgb"},
        BuildCase{"DrivePathIsOnlyNormalised", "e:\\lib\\.\\wood.rgb", "d:/mat/", "e:/lib/wood.rgb"},
        BuildCase{"RootedWithoutDriveInDirectory", "/tex/marble.rgb", "/home/ann/", "/tex/marble.rgb"},
        BuildCase{"DirectoryWithoutFinalSlash", "marble.rgb", "/home/ann/mat", "/home/ann/mat/marble.rgb"},
        BuildCase{"BackslashesAndParents", "..\\tex\\marble.rgb", "d:\\mat\\stone\\", "d:/mat/tex/marble.rgb"}),
    [](const ::testing::TestParamInfo<BuildCase>& info) { return std::string(info.param.name); });

TEST(DplBuildPathLong, ResultIsCutAt260Characters) {
  // 152 characters. With the 108 of name the path comes to exactly 260, the longest result that is
  // kept whole.
  const std::string directory = "/" + std::string(150, 'd') + "/";
  const std::string name = std::string(104, 'n') + ".rgb";  // 260 characters with it
  char buffer[261 + 16];
  // The filler makes a write beyond the 261 permitted bytes visible in the check on buffer[261].
  std::memset(buffer, '#', sizeof buffer);
  std::strcpy(buffer, name.c_str());
  DPL_build_path(buffer, directory.c_str());
  EXPECT_EQ(std::string(buffer), directory + name);

  // Ten characters more make 270. The cut removes exactly these ten, so the expected text is the
  // same as before.
  std::strcpy(buffer, (name + "/stone.rgb").c_str());
  DPL_build_path(buffer, directory.c_str());
  EXPECT_EQ(std::string(buffer), directory + name);
  EXPECT_EQ(buffer[261], '#');
}

TEST(DplGetDefDir, CurrentDirectoryAsItIsWithTrailingSlash) {
  ScratchDir scratch;
  ASSERT_TRUE(scratch.ok());
  const std::string dir = scratch / "Mixed Case";
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  // The working directory belongs to the whole process, so it is saved here and restored before
  // the scratch folder goes away.
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  char buffer[258];
  DPL_get_def_dir(buffer);
  std::string got = buffer;

  // Longer than 256 characters: no directory rather than a cut one.
  const std::string deep = dir + "/" + std::string(250, 'z');
  // 250 characters stay within the usual limit of 255 for one file name, while the full path
  // exceeds 256.
  ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
  ASSERT_EQ(chdir(deep.c_str()), 0);
  // Wipes the first answer, so an empty string afterwards can only come from the second call.
  std::memset(buffer, '#', sizeof buffer);
  DPL_get_def_dir(buffer);
  std::string deep_got = buffer;
  ASSERT_EQ(chdir(old), 0);

  // The current directory may be reported with symbolic links resolved, so the scratch path is
  // resolved too before comparing.
  char real[PATH_MAX];
  ASSERT_NE(realpath(dir.c_str(), real), nullptr);
  EXPECT_EQ(got, std::string(real) + "/");
  EXPECT_EQ(deep_got, "");
}

TEST(DplSlashes, ForwardSwapsReturnTheLength) {
  for (auto fn : {DPL_fix_slashes, DPL_fwd_slashes}) {
    // Declared inside the loop, because each function edits its text in place and needs an
    // unswapped copy.
    char buffer[] = "c:\\Mat\\Stone/Wood\\";
    EXPECT_EQ(fn(buffer), 18);
    EXPECT_STREQ(buffer, "c:/Mat/Stone/Wood/");
  }
}

TEST(DplSlashes, BackwardSwaps) {
  for (auto fn : {DPL_bck_slashes, DPL_sys_slashes}) {
    char buffer[] = "c:/Mat\\Stone/Wood/";
    fn(buffer);
    EXPECT_STREQ(buffer, "c:\\Mat\\Stone\\Wood\\");
  }
}

}  // namespace
