// The file picker's directories without its form: the scan and its lists (names as on
// disk, sorted by lower case), the filter over lower-cased names, the path clean-up with
// the drive mapping, filter labels, and the directory history of "dir_hist.txt".
#include "forms/dirscan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/tests/scratch.h"
#include "qzprintf/qzprintf.h"

namespace {

// A plain callback function carries no state of its own, so what capture receives gathers here;
// the test that reads it clears it first.
std::string g_messages;
int capture(const char* text) {
  g_messages += text;
  return 0;
}

TEST(PickerCleanPath, KeepsCaseAndMapsTheDrive) {
  // With the variable unset, a drive prefix is expected to become the root, so "c:rel" gives
  // "/rel"; a mapping in the caller's environment would change these results.
  ScopedEnv no_drive("ORVANTA_DRIVE_C", nullptr);
  // A ".." above the root is dropped, but one that leads out of a relative path is kept:
  // "/a/../../b" gives "/b", while "a/../.." gives "..". A path that cancels out, like an empty
  // one, becomes "." and not an empty string.
  const struct {
    const char* path;
    const char* clean;
  } cases[] = {
      {"C:/A/B/../c/./d/", "/A/c/d"},
      {"c:", "/"},
      {"c:\\", "/"},
      {"C:\\Work\\..\\Images\\x.RGB", "/Images/x.RGB"},
      {"c:rel", "/rel"},
      {"a\\b//c/", "a/b/c"},
      {"//a//b", "/a/b"},
      {"/..", "/"},
      {"/a/../../b", "/b"},
      {"../x", "../x"},
      {"..\\*.bmp", "../*.bmp"},
      {"a/../..", ".."},
      {"a/..", "."},
      {"", "."},
      {"/", "/"},
      {"dir:x/y:z", "dir:x/y:z"},
      {"/tmp/a:b/", "/tmp/a:b"},
  };
  for (const auto& c : cases) EXPECT_EQ(picker_clean_path(c.path), c.clean) << c.path;
  // The slash that ends the mapping must not be doubled, and must go when nothing follows: "c:"
  // gives "/mnt/cdrive". The mapping belongs to drive C, so "d:/x" still starts at the root.
  ScopedEnv drive("ORVANTA_DRIVE_C", "/mnt/cdrive/");
  EXPECT_EQ(picker_clean_path("C:/A/./B"), "/mnt/cdrive/A/B");
  EXPECT_EQ(picker_clean_path("c:"), "/mnt/cdrive");
  EXPECT_EQ(picker_clean_path("d:/x"), "/x");
}

class DirScanTest : public ::testing::Test {
 protected:
  // Seven files, two directories and a link make the ten entries the scans count. "A.rgb" and
  // "a.rgb" are two files, so the scratch directory must be on a file system that tells letter
  // case apart.
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    for (const char* f : {"b.RGB", "A.rgb", "a.rgb", "c.tif", "d.rgbx", "README", "_under"})
      write_bytes(dir_ / f, "x");
    std::filesystem::create_directory(dir_ / "sub");
    std::filesystem::create_directory(dir_ / "Zed");
    // The link leads to a directory, and the lists are expected to treat it as one: it carries the
    // directory attribute and stays out of the file lists.
    std::filesystem::create_symlink(dir_ / "sub", dir_ / "link");
  }
  ScratchDir dir_;
};

TEST_F(DirScanTest, ListsEveryEntrySortedByLowerCase) {
  std::vector<Dir_entry> entries;
  // An assertion that ends the test here, because the loop below indexes entries by the expected
  // order and would run past the end of a shorter list.
  ASSERT_EQ(dir_scan(dir_.path(), &entries), 10);
  // "_" lies between the upper and lower letters: by lower case it sorts before them.
  const std::vector<std::string> order = {"_under", "A.rgb", "a.rgb", "b.RGB", "c.tif",
                                          "d.rgbx", "link", "README", "sub", "Zed"};
  for (size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(entries[i].name, order[i]);
    const bool directory = order[i] == "sub" || order[i] == "Zed" || order[i] == "link";
    EXPECT_EQ(entries[i].attributes, directory ? DIR_ATTR_DIRECTORY : 0) << order[i];
  }
  // The name already in dirs shows that dir_list_dirs appends to what the list holds. The
  // directory is given here with a closing slash and to dir_list_files without one.
  std::vector<std::string> dirs = {"kept"}, files;
  EXPECT_EQ(dir_list_dirs(dir_.path() + "/", &dirs), 0);
  EXPECT_EQ(dirs, (std::vector<std::string>{"kept", "link", "sub", "Zed"}));
  EXPECT_EQ(dir_list_files(dir_.path(), &files), 0);
  EXPECT_EQ(files, (std::vector<std::string>{"_under", "A.rgb", "a.rgb", "b.RGB", "c.tif",
                                             "d.rgbx", "README"}));
  // The directory named in another letter case, through the other separator.
  std::string upper = dir_.path();
  // The last component alone is changed to upper case, from its slash on, so the directory must be
  // found by a name that differs in case from the one on disk.
  for (size_t i = upper.rfind('/'); i < upper.size(); ++i) upper[i] = char(toupper(upper[i]));
  std::replace(upper.begin(), upper.end(), '/', '\\');
  // Going down into "sub" and up again must end in the same directory. The result is 10 and not
  // 20, although entries still holds the first scan.
  EXPECT_EQ(dir_scan(upper + "\\sub\\..", &entries), 10);
  // A directory that does not exist gives -1, which a caller can tell from an empty directory's
  // count.
  EXPECT_EQ(dir_scan(dir_ / "missing", &entries), -1);
  EXPECT_EQ(dir_list(dir_ / "missing", DIR_LIST_FILES, &files), -1);
}

TEST_F(DirScanTest, MatchesFilesByTheirLowerCasedNames) {
  // The names are lower-cased but the patterns are not, so "*.RGB" matches nothing, not even
  // "b.RGB". A pattern covers the whole name: "*.rgb" leaves out "d.rgbx", and "*.*" leaves out
  // the names without a dot.
  const struct {
    const char* patterns;
    std::vector<std::string> files;
  } cases[] = {
      {"*.rgb,*.tif", {"A.rgb", "a.rgb", "b.RGB", "c.tif"}},
      {"*.RGB", {}},
      {"readme", {"README"}},
      {"*.*", {"A.rgb", "a.rgb", "b.RGB", "c.tif", "d.rgbx"}},
      {"s*", {}},  // directories are never listed
      {"", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dir_match_files(dir_.path(), c.patterns), c.files) << c.patterns;
  }
  // dir_match_files returns the list itself, so a missing directory and one without files look the
  // same to its caller.
  EXPECT_TRUE(dir_match_files(dir_ / "missing", "*").empty());
  EXPECT_TRUE(dir_match_files(dir_ / "sub", "*").empty());
}

TEST_F(DirScanTest, APatternListThatDoesNotCompileListsEveryFile) {
  g_messages.clear();
  // The messages are captured just around the call, and the hook is taken off before the checks so
  // that later tests do not write to g_messages.
  qz_printf_set_batchprint(capture);
  const std::vector<std::string> files = dir_match_files(dir_.path(), "[");
  qz_printf_set_batchprint(nullptr);
  EXPECT_EQ(files, (std::vector<std::string>{"_under", "A.rgb", "a.rgb", "b.RGB", "c.tif",
                                             "d.rgbx", "README"}));
  // The whole text is compared, so the failure must be reported once, not once for each file.
  EXPECT_EQ(g_messages, "regexp error code = 49\n");
}

TEST_F(DirScanTest, LongPathsAndColonsAreOrdinary) {
  // The loop adds components of 38 characters until the path passes 300, beyond the 260 of
  // Windows' MAX_PATH, while each name stays well below the usual limit of 255 bytes.
  std::string deep = dir_ / "a:b";
  while (deep.size() <= 300) deep += "/directory-of-forty-characters-in-a-row";
  std::filesystem::create_directories(deep);
  write_bytes(deep + "/Deep.RGB", "x");
  EXPECT_EQ(dir_match_files(deep, "*.rgb"), std::vector<std::string>{"Deep.RGB"});
}

// A run is two or more neighbouring names with the same base and extension whose five-digit
// numbers go up by one. It is listed as base and extension, then the first and last number without
// leading zeros.
TEST(DirCollapseSequences, ListsRunsOfNumberedNamesAsRanges) {
  const std::string long_a = "a-name-of-twenty-0000001.rgb";  // 28 characters
  const std::string long_b = "a-name-of-twenty-0000002.rgb";
  // In the first case 1, 2 and 3 become "a.rgb,1,3", while 5 does not follow 3 and keeps its full
  // name. Names that start at 00000, have no base before the digits or are as long as long_a stay
  // as they are.
  const struct {
    std::vector<std::string> names;
    std::vector<std::string> listed;
  } cases[] = {
      {{"a00001.rgb", "a00002.rgb", "a00003.rgb", "a00005.rgb", "b.rgb"},
       {"a.rgb,1,3", "a00005.rgb", "b.rgb"}},
      {{"shot00000.tga", "shot00001.tga"}, {"shot00000.tga", "shot00001.tga"}},
      {{"frame12345"}, {"frame12345"}},
      {{"frame12345", "frame12346"}, {"frame,12345,12346"}},
      // The extension is what follows the last ".", so a dotted base stays whole.
      {{"x.y00001.tga", "x.y00002.tga"}, {"x.y.tga,1,2"}},
      // Another base, another extension or a plain name between ends a range.
      {{"a00001.rgb", "a00002.tif", "a00003.tif", "b00004.tif"}, {"a00001.rgb", "a.tif,2,3", "b00004.tif"}},
      {{"a00001.rgb", "a00002.rgb", "a0000x.rgb", "a00003.rgb"}, {"a.rgb,1,2", "a0000x.rgb", "a00003.rgb"}},
      {{"00001.rgb", "00002.rgb"}, {"00001.rgb", "00002.rgb"}},
      {{long_a, long_b}, {long_a, long_b}},
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(dir_collapse_sequences(c.names), c.listed) << c.names.size();
}

TEST_F(DirScanTest, SequencesModeCollapsesTheListedFiles) {
  for (const char* f : {"img00001.rgb", "img00002.rgb", "Img00003.rgb"}) write_bytes(dir_ / f, "x");
  ASSERT_EQ(dir_list_mode(), DIR_LIST_EVERY_FILE);
  // The mode holds for later calls too, so it is set back right after the one call that needs it;
  // the last check here and the tests that follow expect every file.
  dir_set_list_mode(DIR_LIST_SEQUENCES);
  const std::vector<std::string> collapsed = dir_match_files(dir_.path(), "*.rgb");
  dir_set_list_mode(DIR_LIST_EVERY_FILE);
  // Img00003.rgb has another base: case counts in the names, as on disk.
  EXPECT_EQ(collapsed, (std::vector<std::string>{"A.rgb", "a.rgb", "b.RGB", "img.rgb,1,2",
                                                 "Img00003.rgb"}));
  // In this mode the three files are listed singly. The pattern also takes "Img00003.rgb", since
  // matching ignores the case that kept it out of the range above.
  EXPECT_EQ(dir_match_files(dir_.path(), "img*").size(), 3u);
}

TEST(FilePickerFilterPattern, TakesTheTextInTheFirstParentheses) {
  // The limit is 127 characters between the parentheses. One more gives an empty pattern list, not
  // a shortened one that could match other files.
  const std::string longest = "(" + std::string(127, 'x') + ")";
  const std::string too_long = "(" + std::string(128, 'x') + ")";
  // A ")" before the first "(" is passed over, so "a) (b) (c)" gives "b"; without a closing
  // parenthesis there is no pattern.
  const struct {
    std::string label;
    std::string patterns;
  } cases[] = {
      {"Images (*.rgb,*.tif)", "*.rgb,*.tif"},
      {"All files", ""},
      {"Open (*.rgb", ""},
      {"a) (b) (c)", "b"},
      {"()", ""},
      {longest, std::string(127, 'x')},
      {too_long, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(file_picker_filter_pattern(c.label), c.patterns) << c.label;
}

class DirHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.ok()); }
  // Each call loads into a new history, so the entries of one text cannot reach the next. The file
  // must be written first, because load looks for it in the directory it is given.
  Dir_history read_text(const std::string& text) {
    write_bytes(dir_ / DIR_HISTORY_FILE, text);
    Dir_history h;
    h.load(dir_.path());
    return h;
  }
  ScratchDir dir_;
};

TEST_F(DirHistoryTest, ReadsTheWorkingDirectoryAndThirteenWords) {
  std::string text;
  // The directory itself comes first, with a slash added, and takes one of the fourteen places;
  // that leaves thirteen for words of the file.
  std::vector<std::string> expected = {dir_.path() + "/"};
  for (int i = 1; i <= 20; ++i) {
    const std::string word = "/data/dir" + std::to_string(i) + "/";
    // Every third word ends in a carriage return, a line feed and a tab, so a run of mixed white
    // space must count as one separator and give no empty words.
    text += word + (i % 3 ? " " : "\r\n\t");
    if (i <= 13) expected.push_back(word);
  }
  EXPECT_EQ(read_text(text).entries(), expected);
}

TEST_F(DirHistoryTest, PassesOverRepeatsAndWordsNoPathCanBe) {
  const std::string cwd = dir_.path() + "/";
  const std::string huge(DIR_HISTORY_WORD_LIMIT + 1, 'x');
  const std::string longest(DIR_HISTORY_WORD_LIMIT, 'y');
  // The directory's own name and the second "/a" are repeats and take no place, while "/A" is
  // another entry. The word one character over the limit is left out whole, and the one at the
  // limit is kept.
  const Dir_history h = read_text("/a /A " + cwd + " /a " + huge + "\n" + longest + " /b");
  EXPECT_EQ(h.entries(), (std::vector<std::string>{cwd, "/a", "/A", longest, "/b"}));
  EXPECT_EQ(read_text("").entries(), std::vector<std::string>{cwd});
  EXPECT_EQ(read_text("/last-word-without-end").entries(),
            (std::vector<std::string>{cwd, "/last-word-without-end"}));
  std::filesystem::remove(dir_ / DIR_HISTORY_FILE);
  Dir_history missing;
  // Without the file the history still holds the directory, and a slash already at its end is not
  // doubled.
  missing.load(dir_.path() + "/");
  EXPECT_EQ(missing.entries(), std::vector<std::string>{cwd});
}

TEST(DirHistory, KeepsFourteenNewestFirst) {
  Dir_history h;
  h.read("/start", nullptr);
  EXPECT_EQ(h.entries(), std::vector<std::string>{"/start/"});
  // With "/start/" this makes 21 entries for 14 places. The oldest fall off the end, which leaves
  // "/d20/" down to "/d7/".
  for (int i = 1; i <= 20; ++i) h.insert("/d" + std::to_string(i) + "/");
  std::vector<std::string> expected;
  for (int i = 20; i >= 7; --i) expected.push_back("/d" + std::to_string(i) + "/");
  EXPECT_EQ(h.entries(), expected);
  // An entry chosen again moves to the front; one differing in case is another entry.
  h.insert("/d10/");
  // Moving "/d10/" keeps the count at fourteen, but "/D20/" is new and pushes out "/d7/", so
  // "/d8/" is last.
  h.insert("/D20/");
  ASSERT_EQ(h.entries().size(), DIR_HISTORY_ENTRIES);
  EXPECT_EQ(h.entries()[0], "/D20/");
  EXPECT_EQ(h.entries()[1], "/d10/");
  EXPECT_EQ(h.entries()[2], "/d20/");
  EXPECT_EQ(h.entries().back(), "/d8/");
}

}  // namespace
