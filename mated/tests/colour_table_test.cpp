// Colour tables made into palettes and assigned: the inverse curve, the bytes of a table
// file, the palette's name, and the assign action's files, mask and messages, with the
// editor's natural order of material names beside them.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "mated/colour_table.h"
#include "mated/editor_files.h"
#include "mated/preview.h"
#include "platform/tests/scratch.h"

namespace {

// Checks the colour table code from its small functions up to the whole assign action. The first
// tests feed fixed inputs to the curve, the table parser and the name rules, and need no files.
// The later ones work in a scratch directory: the Assign fixture writes a table there, runs
// colour_table_assign with callbacks that record what the user would see, and reads the palette
// and assignment files back through the material library. What is checked is therefore both the
// returned result and the files on disk.
TEST(ColourTable, InverseCurve) {
  struct Case {
    int byte, inverse;
  } cases[] = {{0, 0}, {11, 1}, {12, 2}, {13, 2}, {150, 71}, {151, 72}, {232, 204}, {254, 253}, {255, 255}};
  for (const Case& c : cases) EXPECT_EQ(colour_table_inverse(c.byte), c.inverse) << c.byte;
  EXPECT_EQ(colour_table_component(12), 2 * 0.003921569f);
}

// An entry is three bytes and a trailing part of one is dropped, so 301 bytes still give 100
// entries. The count stops at 256: 900 bytes would make 300. The single entry at the end shows
// that the curve is applied before packing, with the first byte highest: 255, 12, 0 become FF, 02,
// 00.
TEST(ColourTable, EntriesOfAFile) {
  struct Case {
    size_t bytes;
    int entries;
  } cases[] = {{0, 0}, {2, 0}, {3, 1}, {300, 100}, {301, 100}, {768, 256}, {900, 256}};
  for (const Case& c : cases) {
    std::vector<uint8_t> data(c.bytes);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
    Colour_table t;
    parse_colour_table(data.data(), data.size(), &t);
    EXPECT_EQ(t.count, c.entries) << c.bytes;
  }
  const uint8_t one[] = {255, 12, 0};
  Colour_table t;
  parse_colour_table(one, 3, &t);
  EXPECT_EQ(t.rgb[0][1], 2 * 0.003921569f);
  EXPECT_EQ(t.words[0], 0xFF0200u);
}

// A closing ".tbl" is replaced and the name before it kept whole, however long. A name without it
// is cut to ten characters before ".pal" is added, so "averyverylongname" gives "averyveryl.pal"
// while "ninechars" fits. Other endings count as part of the name, and "c.t" is shorter than the
// ending looked for.
TEST(ColourTable, PaletteNames) {
  struct Case {
    const char* table;
    const char* palette;
  } cases[] = {{"mytable.tbl", "mytable.pal"},
               {"averyverylongname", "averyveryl.pal"},
               {"ninechars", "ninechars.pal"},
               {"averyverylongname.tbl", "averyverylongname.pal"},
               {"plan.v2.tbl", "plan.v2.pal"},
               {"a.tb", "a.tb.pal"},
               {"c.t", "c.t.pal"}};
  for (const Case& c : cases) EXPECT_EQ(colour_table_palette_name(c.table), c.palette) << c.table;
}

// Runs of digits compare as numbers, so "a9b" comes before "a10" although '9' sorts after '1' as a
// character. Letters after the number decide nothing here: "a5x" precedes "a6x" by 5 and 6.
TEST(EditorNames, NaturalOrder) {
  std::vector<std::string> names = {"mat10", "mat2", "mat1", "a6x", "a5x", "b", "a10", "a9b"};
  std::stable_sort(names.begin(), names.end(), editor_name_less);
  const std::vector<std::string> expect = {"a5x", "a6x", "a9b", "a10", "b", "mat1", "mat2", "mat10"};
  EXPECT_EQ(names, expect);
}

TEST(EditorNames, AssignmentFileKeepsTheWholeName) {
  set_path_search_batch(1);
  // The last extension gives way to ".mat" in whatever case it was written. A dot in the
  // directory, as in "/d.x/", is not taken for one, and an absolute name ignores the directory.
  struct Case {
    const char* dir;
    const char* name;
    const char* file;
  } cases[] = {{"/d/", "averyverylongdesign.dgn", "/d/averyverylongdesign.mat"},
               {"/d/", "Plan.DXF", "/d/Plan.mat"},
               {"/d.x/", "noext", "/d.x/noext.mat"},
               {"/d/", "/e/abs.dwg", "/e/abs.mat"}};
  for (const Case& c : cases) EXPECT_EQ(editor_assignment_file(c.dir, c.name), c.file) << c.name;
}

// A folder or a pipe is there, but neither a palette nor an assignment file, and none of
// the tests waits on a pipe for a writer.
TEST(EditorFiles, KindsOfWhatIsNoFile) {
  const ScratchDir scratch;
  const std::string dir = scratch.path() + "/";
  ASSERT_EQ(mkdir((dir + "folder.pal").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo((dir + "pipe.pal").c_str(), 0600), 0);
  // The temporary stream is closed at the end of this statement, so the line is on disk before the
  // checks read it. This one line is enough for a palette.
  std::ofstream(dir + "plain.pal") << "QZ_PL--0\n";
  struct Case {
    const char* name;
    bool exists, regular, palette;
  } cases[] = {{"plain.pal", true, true, true}, {"folder.pal", true, false, false},
               {"pipe.pal", true, false, false}, {"missing.pal", false, false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(editor_file_exists(dir + c.name), c.exists) << c.name;
    EXPECT_EQ(editor_is_regular_file(dir + c.name), c.regular) << c.name;
    EXPECT_EQ(editor_is_palette_file(dir + c.name), c.palette) << c.name;
    EXPECT_FALSE(editor_is_assignment_file(dir + c.name)) << c.name;
  }
}

// Shared set-up for the assign action: a directory of its own, recording callbacks and a request
// to complete. The callbacks hold this fixture's address, so ui_ must not outlive it.
class Assign : public ::testing::Test {
 protected:
  void SetUp() override {
    set_path_search_batch(1);
    dir_ = scratch_.path() + "/";
    // Kept as "kind|first|second", with a null text recorded as empty.
    ui_.report = [this](int kind, const char* a, const char* b, int, int) {
      reports_.push_back(std::to_string(kind) + "|" + (a ? a : "") + "|" + (b ? b : ""));
    };
    // The leading "?" tells a question from a report in the same list. The answer is read when the
    // question is asked, so a test can change answer_ between two actions.
    ui_.confirm = [this](const char* title, const char* a, const char* b, int, int) {
      reports_.push_back(std::string("?") + title + "|" + a + "|" + b);
      return answer_;
    };
    // Only plan.dgn is known to the host, as file 0; any other name gets -1.
    ui_.find_design_file = [](const std::string& name) { return name == "plan.dgn" ? 0 : -1; };
  }
  // Entry i holds the bytes i, 255 - i and 12, so entry 7 is 7, 248, 12. The stream closes on
  // return, before the action reads the table.
  void write_table(const std::string& name, int entries) {
    std::ofstream f(dir_ + name, std::ios::binary);
    for (int i = 0; i < entries; ++i) f.put(char(i)).put(char(255 - i)).put(char(12));
  }
  // Table and designs share one directory, so the palette and the assignment files appear side by
  // side. Levels, colours and design files are left empty for each test to fill.
  Colour_table_request request() {
    Colour_table_request q;
    q.table_dir = q.design_dir = dir_;
    q.table_name = "mytable.tbl";
    q.base = editor_default_material();
    return q;
  }
  ScratchDir scratch_;
  std::string dir_;
  Colour_table_ui ui_;
  std::vector<std::string> reports_;
  int answer_ = 1;
};

TEST_F(Assign, TableOfAHundredEntriesMakesOnlyItsMaterials) {
  write_table("mytable.tbl", 100);
  Colour_table_request q = request();
  q.levels = {1, 2};
  // Colour 150 lies beyond the table's 100 entries: it is marked in the mask but gets no material
  // and no assignment.
  q.colours = {0, 7, 150};
  q.design_files = {"plan.dgn", "ref.dgn"};
  const Colour_table_result r = colour_table_assign(q, ui_);
  EXPECT_TRUE(r.done);
  EXPECT_TRUE(reports_.empty());
  EXPECT_EQ(r.assigned, 8);  // two files, two levels, colours 0 and 7
  // One mask array is indexed by file, level and colour number alike, with a bit for each use.
  // Element 0 carries two bits here, for plan.dgn as file 0 and for colour 0.
  EXPECT_EQ(r.mask[0], COLOUR_MASK_FILE | COLOUR_MASK_COLOUR);
  EXPECT_EQ(r.mask[1], COLOUR_MASK_LEVEL);
  EXPECT_EQ(r.mask[7], COLOUR_MASK_COLOUR);
  EXPECT_EQ(r.mask[150], COLOUR_MASK_COLOUR);
  EXPECT_EQ(r.words[7], (uint32_t(colour_table_inverse(7) * 0.003921569f * 255) << 16) |
                            (uint32_t(colour_table_inverse(248) * 0.003921569f * 255) << 8) | 2u);
  PALETTE* p = read_palette((dir_ + "mytable.pal").c_str());
  ASSERT_TRUE(p);
  // The palette gets a material for every table entry, not just for the two colours assigned.
  EXPECT_EQ(p->materials.count, 100);
  EXPECT_TRUE(palette_search(p, "PWRF_COLOR_99"));
  EXPECT_FALSE(palette_search(p, "PWRF_COLOR_150"));
  MATERIAL* m7 = palette_search(p, "PWRF_COLOR_7");
  ASSERT_TRUE(m7);
  EXPECT_NEAR(m7->properties.color[2], 2 * 0.003921569f, 1e-6);
  EXPECT_FLOAT_EQ(m7->properties.reflect, 0.4f);
  // m7 points into this palette and must not be used from here on.
  palette_remove(p);
  for (const char* file : {"plan.mat", "ref.mat"}) {
    ASSIGNMENTS* set = read_assignments((dir_ + file).c_str());
    ASSERT_TRUE(set) << file;
    for (int level : {1, 2})
      for (int colour : {0, 7}) {
        MATERIAL* m = assign_get_assignment(set, level, colour);
        ASSERT_TRUE(m) << file << " " << level << " " << colour;
        EXPECT_STREQ(m->name, colour_table_material_name(colour).c_str());
      }
    EXPECT_FALSE(assign_get_assignment(set, 1, 150));
    EXPECT_FALSE(assign_get_assignment(set, 3, 0));
    assign_remove(set);
  }
  mater_cleanup();
}

TEST_F(Assign, MessagesOfTheActionsThatAssignNothing) {
  // The table itself is good, so the last two cases fail only for their missing colours or files.
  write_table("mytable.tbl", 4);
  // A folder or a pipe under a table's name is no table (and a pipe is not waited on).
  ASSERT_EQ(mkdir((dir_ + "folder.tbl").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo((dir_ + "pipe.tbl").c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::string table;
    std::vector<int> colours;
    std::vector<std::string> files;
    std::string report;
  } cases[] = {
      {"no table", "", {1}, {"plan.dgn"}, "1|      No PWRF VLT selected.|"},
      {"unreadable", "missing.tbl", {1}, {"plan.dgn"}, "1|      Cannot open vlt file.|"},
      {"a folder", "folder.tbl", {1}, {"plan.dgn"}, "1|      Cannot open vlt file.|"},
      {"a pipe", "pipe.tbl", {1}, {"plan.dgn"}, "1|      Cannot open vlt file.|"},
      {"no colours", "mytable.tbl", {}, {"plan.dgn"},
       "2|          No assignment made.|  Must specify file, level and color."},
      {"no files", "mytable.tbl", {1}, {},
       "2|          No assignment made.|  Must specify file, level and color."},
  };
  for (const Case& c : cases) {
    // The cases share one fixture, and the count below must see this case's message alone.
    reports_.clear();
    Colour_table_request q = request();
    q.table_name = c.table;
    q.levels = {1};
    q.colours = c.colours;
    q.design_files = c.files;
    const Colour_table_result r = colour_table_assign(q, ui_);
    EXPECT_FALSE(r.done) << c.name;
    ASSERT_EQ(reports_.size(), 1u) << c.name;
    EXPECT_EQ(reports_[0], c.report) << c.name;
    // Refusal comes before any writing, so neither kind of file may be left behind.
    EXPECT_FALSE(editor_file_exists(dir_ + "plan.mat")) << c.name;
    EXPECT_FALSE(editor_file_exists(dir_ + "mytable.pal")) << c.name;
    EXPECT_FALSE(editor_file_exists(dir_ + colour_table_palette_name(c.table))) << c.name;
  }
}

TEST_F(Assign, ExistingPaletteIsOverwrittenOnlyWhenTheUserAgrees) {
  write_table("mytable.tbl", 2);
  {
    std::ofstream f(dir_ + "mytable.pal");
    f << "QZ_PL--0\nmaterial keep\nend\n";
  }
  Colour_table_request q = request();
  q.levels = {5};
  q.colours = {1};
  q.design_files = {"plan.dgn"};
  // A refusal stops the whole action: no assignment file is made and the palette keeps its single
  // material.
  answer_ = 0;
  EXPECT_FALSE(colour_table_assign(q, ui_).done);
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0],
            "?Create Material File| Palette file, mytable.pal, exists.|   Overwrite existing definition?");
  EXPECT_FALSE(editor_file_exists(dir_ + "plan.mat"));
  PALETTE* p = read_palette((dir_ + "mytable.pal").c_str());
  ASSERT_TRUE(p);
  EXPECT_EQ(p->materials.count, 1);
  palette_remove(p);
  answer_ = 1;
  // Agreeing merges rather than replaces the file: "keep" survives beside the table's two new
  // materials.
  EXPECT_TRUE(colour_table_assign(q, ui_).done);
  p = read_palette((dir_ + "mytable.pal").c_str());
  ASSERT_TRUE(p);
  EXPECT_EQ(p->materials.count, 3);  // keep, PWRF_COLOR_0, PWRF_COLOR_1
  palette_remove(p);
  EXPECT_TRUE(editor_is_assignment_file(dir_ + "plan.mat"));
  EXPECT_TRUE(editor_is_palette_file(dir_ + "mytable.pal"));
  EXPECT_FALSE(editor_is_palette_file(dir_ + "plan.mat"));
  mater_cleanup();
}

// A design file whose assignment file cannot be written (a folder stands under its name)
// is left out of what the host is told; with no file written the host is told nothing.
TEST_F(Assign, HostHearsOnlyOfTheFilesWritten) {
  struct Case {
    const char* blocked;
    std::vector<std::string> files;
    bool done;
    bool master_marked;
  } cases[] = {
      {"plan.mat", {"plan.dgn"}, false, false},
      {"plan.mat", {"plan.dgn", "ref.dgn"}, true, false},
      {"ref.mat", {"plan.dgn", "ref.dgn"}, true, true},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh directory: the second writes ref.mat, which would make the third's
    // mkdir of that name fail. dir_ must be moved before write_table and request, which both read
    // it.
    ScratchDir scratch;
    dir_ = scratch.path() + "/";
    write_table("mytable.tbl", 4);
    ASSERT_EQ(mkdir((dir_ + c.blocked).c_str(), 0700), 0);
    Colour_table_request q = request();
    q.levels = {1};
    q.colours = {2};
    q.design_files = c.files;
    const Colour_table_result r = colour_table_assign(q, ui_);
    // One file written is enough for done, even when another was blocked.
    EXPECT_EQ(r.done, c.done) << c.blocked << " " << c.files.size();
    // The file bit of element 0 follows plan.dgn alone, since ref.dgn has no number with the host.
    EXPECT_EQ((r.mask[0] & COLOUR_MASK_FILE) != 0, c.master_marked) << c.blocked << " " << c.files.size();
  }
  mater_cleanup();
}

}  // namespace
