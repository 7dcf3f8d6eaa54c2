// The forms' directory lists by kind: which entries each kind set lists, their marks, the
// way up and the root drive; and the order a scan comes in.
#include "forms/dirkinds.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/tests/scratch.h"

namespace {

namespace fs = std::filesystem;

TEST(DirEntryOrder, LowerCaseFirstThenBytes) {
  const struct {
    const char* a;
    const char* b;
    int order;
  } cases[] = {
      {"..", "a", -1},     {"A.rgb", "a.rgb", -1}, {"a.rgb", "A.rgb", 1}, {"abc", "ABD", -1},
      {"_x", "..", 1},     {"", "a", -1},          {"same", "same", 0},   {"\xe9t\xe9", "zz", 1},
      {"Walk", "walk2", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(dir_entry_compare(c.a, c.b), c.order) << c.a << " " << c.b;
}

std::vector<std::string> listed(const std::vector<Dir_named_entry>& entries) {
  std::vector<std::string> out;
  for (const Dir_named_entry& e : entries)
    out.push_back(e.name + (e.mark == DIR_MARK_DIRECTORY ? " d" : ""));
  return out;
}

TEST(DirListWithDrives, EntriesOfTheKindsAsked) {
  ScratchDir root, dir;
  ScopedEnv suite("ORVANTA", root.path().c_str());  // no filetype.dat: the built-in table
  fs::create_directories(dir / "Sub Dir");
  fs::create_directories(dir / "old.seq");
  for (const char* f : {"a.RGB", "walk.seq", "notes.txt", "README", "B.tif", "house.DGN"})
    write_bytes(dir / f, "");
  using Names = std::vector<std::string>;
  const struct {
    uint32_t kinds;
    Names names;
  } cases[] = {
      {8, {".. d", "old.seq d", "Sub Dir d"}},
      {0x20, {"a.RGB", "B.tif"}},
      {2, {"walk.seq"}},
      {1, {"notes.txt", "README"}},
      {0x10 | 2, {"house.DGN", "walk.seq"}},
      {8 | DIR_KIND_DRIVES, {".. d", "old.seq d", "Sub Dir d", "/ d"}},
      {DIR_KIND_DRIVES, {"/ d"}},
      {0x10000, {}},
  };
  for (const auto& c : cases) {
    std::vector<Dir_named_entry> entries;
    EXPECT_EQ(dir_list_with_drives(dir.path(), c.kinds, &entries), 0);
    EXPECT_EQ(listed(entries), c.names) << std::hex << c.kinds;
  }
  // Appended to what the list holds; the directory as typed (other separators, "." and
  // ".." components) lists the same.
  std::vector<Dir_named_entry> entries = {{"kept", DIR_MARK_FILE}};
  EXPECT_EQ(dir_list_with_drives(dir / "Sub Dir/./..", 2, &entries), 0);
  EXPECT_EQ(listed(entries), (Names{"kept", "walk.seq"}));

  // The root has no way up; a directory that cannot be read lists nothing but the drive.
  entries.clear();
  EXPECT_EQ(dir_list_with_drives("/", 8, &entries), 0);
  for (const Dir_named_entry& e : entries) EXPECT_NE(e.name, "..");
  entries.clear();
  EXPECT_EQ(dir_list_with_drives(dir / "missing", 8 | DIR_KIND_DRIVES, &entries), -1);
  EXPECT_TRUE(entries.empty());
}

}  // namespace
