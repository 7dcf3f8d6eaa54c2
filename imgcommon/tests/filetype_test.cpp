// The file-type table: the built-in one, filetype.dat and its changes, classification of
// paths; and the path normaliser.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "imgcommon/filetype.h"
#include "platform/tests/scratch.h"

namespace {

namespace fs = std::filesystem;

// A suite root of the test's own, with or without filetype.dat.
class Root {
 public:
  Root() : env_("ORVANTA", dir_.path().c_str()) {}
  std::string file() const { return dir_ / FILETYPE_FILE_NAME; }
  const ScratchDir& dir() const { return dir_; }

 private:
  // Must be declared before env_, whose constructor is given this directory's path; members are
  // built in order of declaration and destroyed in reverse.
  ScratchDir dir_;
  ScopedEnv env_;
};

struct Lookup {
  const char* name;
  int result;
  uint32_t mask;
};

// The mask starts at 0, a value no lookup gives, so a call that left it unwritten would fail the
// comparison.
void expect_lookups(const std::vector<Lookup>& lookups) {
  for (const Lookup& l : lookups) {
    uint32_t mask = 0;
    EXPECT_EQ(file_type_of_name(l.name, &mask), l.result) << l.name;
    EXPECT_EQ(mask, l.mask) << l.name;
  }
}

}  // namespace

// The table outlives each test, so loading under a root without filetype.dat is what brings the
// built-in one into place here. Type 5 shows as 0x20, and "glim" is found though it is longer than
// three characters, while "tiff" is not.
TEST(FileTypes, TheBuiltInTable) {
  Root root;
  load_file_types();
  expect_lookups({
      {"x.TIF", 0, 0x20},         {"walk.seq", 0, 2},         {"x.tiff", -1, 1},
      {"noext", -1, 1},           {"render.glim", 0, 0x80},   {"RENDER.GLIM", 0, 0x80},
      {"house.kxa", 0, 4},        {"house.vfa", 0, 4},        {"sun.rs", 0, 0x20},
      {"dir.tif/file", -1, 1},    {"a.b/c.dgn", 0, 0x10},     {"c:\\x.d\\plan.dxf", 0, 1u << 14},
      {"pen.rgp", 0, 0x80},       {"x.flt", 0, 1u << 21},     {"x.", -1, 1},
  });
}

// Each text is a whole filetype.dat. In the first, "abcd" is too long and stops the reading, so
// rgb after it stays unknown. Type numbers wrap modulo 32: 33 gives bit 1, mask 2, and -1 gives
// bit 31.
TEST(FileTypes, PairsOfFiletypeDat) {
  struct Case {
    const char* text;
    std::vector<Lookup> lookups;
  } cases[] = {
      {"tif 5\r\nseq 1\r\nabcd 3\r\nrgb 5\r\n", {{"a.tif", 0, 0x20}, {"a.seq", 0, 2}, {"a.rgb", -1, 1}}},
      {"TIF 5\n", {{"a.tif", -1, 1}, {"a.TIF", -1, 1}}},
      {"", {{"a.tif", -1, 1}, {"a.seq", -1, 1}}},
      {"glim 7\ntif 5\n", {{"a.glim", -1, 1}, {"a.tif", -1, 1}}},
      {"xyz 33 neg -1 pos +6", {{"a.xyz", 0, 2}, {"a.neg", 0, 0x80000000}, {"a.pos", 0, 0x40}}},
      {"tif five\nrgb 5\n", {{"a.tif", -1, 1}, {"a.rgb", -1, 1}}},
      {"tif 5x\nrgb 5\n", {{"a.tif", -1, 1}}},
      {"tif 99999999999\nrgb 5\n", {{"a.tif", -1, 1}, {"a.rgb", -1, 1}}},
      {"zz 3\naa 4\nmm 5\n", {{"a.zz", 0, 8}, {"a.aa", 0, 0x10}, {"a.mm", 0, 0x20}}},
      {"tif", {{"a.tif", -1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A new directory for each case, but the table in memory carries over, so the load must see
    // each file as changed from the one before.
    Root root;
    write_bytes(root.file(), c.text);
    load_file_types();
    expect_lookups(c.lookups);
  }
}

// A changed file is read again, a removed one brings back the built-in table.
TEST(FileTypes, TheTableFollowsTheFile) {
  Root root;
  write_bytes(root.file(), "tif 9\n");
  load_file_types();
  // Type 9 is bit 9, 0x200. seq is unknown because the file's pairs replace the built-in table and
  // are not added to it.
  expect_lookups({{"a.tif", 0, 0x200}, {"a.seq", -1, 1}});
  write_bytes(root.file(), "tif 8\n");  // the same size: the times tell the change
  // The time is moved on by hand, since two writes in quick succession could carry the same one.
  fs::last_write_time(root.file(), fs::last_write_time(root.file()) + std::chrono::seconds(5));
  load_file_types();
  expect_lookups({{"a.tif", 0, 0x100}});
  fs::remove(root.file());
  load_file_types();
  expect_lookups({{"a.tif", 0, 0x20}, {"a.seq", 0, 2}});
  // The file comes back while the built-in table is in use, so it has to be read whatever was
  // loaded earlier.
  write_bytes(root.file(), "seq 3\n");
  load_file_types();
  expect_lookups({{"a.tif", -1, 1}, {"a.seq", 0, 8}});
}

// No filetype.dat is written, so the types are the built-in ones. "C:" alone is a drive but "C:\"
// a directory, and "X.tif" must find the file written as "x.TIF". "plain" exists yet gives -1,
// having no extension. The name of 600 letters must fail in the same way as a missing file.
TEST(FileTypes, PathsClassified) {
  Root root;
  const ScratchDir& dir = root.dir();
  write_bytes(dir / "x.TIF", "");
  write_bytes(dir / "plain", "");
  fs::create_directories(dir / "Old Images");
  struct Case {
    std::string path;
    int result;
    uint32_t mask;
  } cases[] = {
      {"C:", 0, FILETYPE_MASK_DRIVE},
      {"C:\\", 0, FILETYPE_MASK_DIRECTORY},
      {dir.path(), 0, FILETYPE_MASK_DIRECTORY},
      {dir / "Old Images/./", 0, FILETYPE_MASK_DIRECTORY},
      {dir / "Old Images/../x.TIF", 0, 0x20},
      {dir / "X.tif", 0, 0x20},
      {dir / "plain", -1, 1},
      {dir / "missing.tif", -1, 1},
      {"/" + std::string(600, 'a') + ".tif", -1, 1},
  };
  for (const Case& c : cases) {
    uint32_t mask = 0;
    EXPECT_EQ(classify_file(c.path, &mask), c.result) << c.path;
    EXPECT_EQ(mask, c.mask) << c.path;
  }
}

// The paths need not exist, as only their text is worked on. "..b" is an ordinary name because
// components are compared whole, and the colon in "a:b" is no drive since it is not at the start.
// The two separators before "host" become one, and ".." after the root stays, as there is nothing
// for it to remove.
TEST(PathNormaliser, NormalForms) {
  struct Case {
    const char* path;
    const char* normal;
  } cases[] = {
      {"C:/Images/./Old/../x.TIF", "C:/Images/x.TIF"},
      {"c:\\a\\\\b\\", "c:/a/b"},
      {"c:", "c:/"},
      {"\\a\\..", "/"},
      {"\\..", "/.."},
      {"", "/"},
      {"\\\\host\\share\\x", "/host/share/x"},
      {"/Data/My Images/.", "/Data/My Images"},
      {"/a/..b/c", "/a/..b/c"},
      {"a/../x", "x"},
      {"a/..", "."},
      {"../../x", "../../x"},
      {"/data/a:b/./c", "/data/a:b/c"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_path(c.path), c.normal) << c.path;
}
