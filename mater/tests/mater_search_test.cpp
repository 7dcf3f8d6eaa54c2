// Search paths of the material files library: the path, its base name, the directories
// of the kind's variable, the limit and batch flags, the questions to the program, and
// the base-name function.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "mater/mater.h"

namespace fs = std::filesystem;

namespace {

struct Asked {
  std::string line1, path, line2, variable, kind;
};
std::vector<Asked> asked;
int answer_yes = 0;
std::function<int()> on_edit;  // the program's editing of the variable

void touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "x";
}

// A scratch directory that is also the current directory while the test runs, with the
// search variables and flags cleared.
class SearchPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "mater_XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    old_cwd_ = fs::current_path();
    fs::current_path(dir_);
    for (const char* v : {"QZ_PALETTE_PATH", "QZ_BUMP_PATH", "QZ_PATTERN_PATH", "QZ_REF_PATH",
                          "ORVANTA_DRIVE_C", "ORVANTA_DRIVE_D", "ORVANTA_DRIVE_E"})
      unsetenv(v);
    limit_path_search(0);
    set_path_search_batch(0);
    asked.clear();
    answer_yes = 0;
    on_edit = [] { return 0; };
  }
  void TearDown() override {
    fs::current_path(old_cwd_);
    fs::remove_all(dir_);
    limit_path_search(0);
    set_path_search_batch(0);
  }
  fs::path dir_, old_cwd_;
};

TEST_F(SearchPaths, PathThenBaseNameInTheCurrentDirectory) {
  touch(dir_ / "maps" / "oak.rgb");
  touch(dir_ / "wood.rgb");
  setenv("ORVANTA_DRIVE_C", dir_.c_str(), 1);

  char existing[] = "maps/oak.rgb";
  EXPECT_EQ(resolve_bump_path(existing), existing);

  // Only wood.rgb in the current directory: the base name comes back, and the caller's
  // text keeps its separators whichever it used.
  for (std::string given : {"c:/maps/wood.rgb", "c:\\maps\\wood.rgb"}) {
    std::string before = given;
    const char* r = resolve_bump_path(given.c_str());
    EXPECT_STREQ(r, "wood.rgb") << before;
    EXPECT_EQ(given, before);
  }
  EXPECT_TRUE(asked.empty());
}

TEST_F(SearchPaths, DirectoriesOfTheVariable) {
  setenv("ORVANTA_DRIVE_D", (dir_ / "d").c_str(), 1);
  setenv("ORVANTA_DRIVE_E", (dir_ / "e").c_str(), 1);
  fs::create_directories(dir_ / "d" / "img");
  touch(dir_ / "e" / "tex" / "bricks.tga");
  touch(dir_ / "e" / "Upper" / "Case.TGA");
  touch(dir_ / "f" / "last.tga");
  touch(dir_ / "here.tga");

  struct Case {
    const char* value;
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"d:\\img;e:\\tex", "bricks.tga", "e:\\tex/bricks.tga"},
      {"d:\\img,e:\\tex\\", "x/bricks.tga", "e:\\tex\\bricks.tga"},
      {";;d:/img;;e:/tex/", "bricks.tga", "e:/tex/bricks.tga"},
      {"e:/upper", "case.tga", "e:/upper/case.tga"},  // found in any letter case
      {"d:/img", "here.tga", "here.tga"},              // the base name wins before the list
      {"d:/img", "f/last.tga", "f/last.tga"},          // so does the path itself
  };
  for (const Case& c : cases) {
    setenv("QZ_PATTERN_PATH", c.value, 1);
    EXPECT_STREQ(resolve_pattern_path(c.name), c.expected) << c.value << " " << c.name;
  }
  EXPECT_TRUE(asked.empty());
}

TEST_F(SearchPaths, EachKindUsesItsOwnVariable) {
  touch(dir_ / "lib" / "a.pal");
  struct Kind {
    const char* variable;
    const char* (*resolve)(const char*);
    const char* word;
  };
  const Kind kinds[] = {{"QZ_PALETTE_PATH", resolve_palette_path, "palette"},
                        {"QZ_BUMP_PATH", resolve_bump_path, "bump map"},
                        {"QZ_PATTERN_PATH", resolve_pattern_path, "pattern"},
                        {"QZ_REF_PATH", resolve_ref_path, "reference file"}};
  set_path_search_batch(0);
  for (const Kind& k : kinds) {
    std::string lib = (dir_ / "lib").string();
    setenv(k.variable, lib.c_str(), 1);
    EXPECT_EQ(std::string(k.resolve("a.pal")), lib + "/a.pal") << k.variable;
    unsetenv(k.variable);
    asked.clear();
    EXPECT_STREQ(k.resolve("a.pal"), "a.pal");
    ASSERT_EQ(asked.size(), 1u) << k.variable;
    EXPECT_EQ(asked[0].line1, std::string("The following ") + k.word + " cannot be found:");
    EXPECT_EQ(asked[0].line2,
              std::string("Do you wish to modify the ") + k.word + " search path?");
    EXPECT_EQ(asked[0].path, "a.pal");
    EXPECT_TRUE(asked[0].variable.empty());  // answered no: not asked to edit
  }
}

TEST_F(SearchPaths, EntriesTooLongForTheResultAreSkipped) {
  touch(dir_ / "sub" / "model.dgn");
  std::string too_long(600, 'a');
  setenv("QZ_REF_PATH", (too_long + ";sub").c_str(), 1);
  EXPECT_STREQ(resolve_ref_path("model.dgn"), "sub/model.dgn");

  // A directory name that leaves no room for the base name in 512 characters is skipped
  // even when the file is there.
  std::string deep = "sub";
  fs::path p = dir_ / "sub";
  while (deep.size() < 505) {
    deep += "/" + std::string(40, 'd');
    p /= std::string(40, 'd');
  }
  touch(p / "deep.dgn");
  setenv("QZ_REF_PATH", deep.c_str(), 1);
  set_path_search_batch(1);
  EXPECT_STREQ(resolve_ref_path("deep.dgn"), "deep.dgn");
}

TEST_F(SearchPaths, LimitAndBatchFlags) {
  touch(dir_ / "m" / "x.mat");
  limit_path_search(1);
  EXPECT_STREQ(resolve_palette_path("m/x.mat"), "x.mat");
  EXPECT_STREQ(resolve_palette_path("nowhere\\y.mat"), "y.mat");
  limit_path_search(0);

  set_path_search_batch(1);
  const char* missing = "nowhere/y.mat";
  EXPECT_EQ(resolve_palette_path(missing), missing);
  EXPECT_TRUE(asked.empty());
}

TEST_F(SearchPaths, AnEditedSearchPathIsTriedAgain) {
  touch(dir_ / "found" / "r.dgn");
  answer_yes = 1;
  on_edit = [this] {
    setenv("QZ_REF_PATH", (dir_ / "found").c_str(), 1);
    return 1;
  };
  EXPECT_EQ(std::string(resolve_ref_path("r.dgn")), (dir_ / "found" / "r.dgn").string());
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].variable, "QZ_REF_PATH");
  EXPECT_EQ(asked[0].kind, "reference file");

  // Yes to the question but nothing edited: the path comes back unchanged.
  asked.clear();
  on_edit = [] { return 0; };
  const char* gone = "gone.dgn";
  EXPECT_EQ(resolve_ref_path(gone), gone);
  EXPECT_EQ(asked.size(), 1u);
}

TEST(GetBasename, PartAfterTheLastSeparatorOrColon) {
  struct Case {
    const char* path;
    const char* expected;  // none: null
  };
  const Case cases[] = {{"c:file", "file"},     {"file", nullptr},       {"a/b\\c.pal", "c.pal"},
                        {"a\\b/c.pal", "c.pal"}, {"dir/", ""},            {"d:\\x:y", "y"}};
  for (const Case& c : cases) {
    const char* r = get_basename(c.path);
    if (!c.expected) {
      EXPECT_EQ(r, nullptr) << c.path;
    } else {
      ASSERT_NE(r, nullptr) << c.path;
      EXPECT_STREQ(r, c.expected) << c.path;
    }
  }
  EXPECT_EQ(get_basename(nullptr), nullptr);
}

}  // namespace

int yes_no_box(const char* line1, const char* path, const char* line2) {
  asked.push_back({line1, path, line2, "", ""});
  return answer_yes;
}

int edit_search_path(const char* variable, const char* kind) {
  if (!asked.empty()) {
    asked.back().variable = variable;
    asked.back().kind = kind;
  }
  return on_edit();
}
