// Lists written from names and from a directory: the rows of set_list_rows, and
// fill_list_from_dir in files mode and in sequences mode, where numbered files are ranges.
#include "mated/filelist.h"

#include <string>
#include <vector>

#include "forms/dirscan.h"
#include "forms/tests/forms_harness.h"

namespace {

using namespace formstest;

std::vector<std::string> rows_of(FI_form* form, int label) {
  int count = 0;
  FIg_get_num_rows(form, label, &count);
  std::vector<std::string> rows;
  for (int row = 0; row < count; ++row) {
    char text[64] = {};
    int flag = 0, position = 0;
    FIg_get_row_text(form, label, row, 0, sizeof text, text, &flag, &position);
    rows.push_back(text);
  }
  return rows;
}

class FileLists : public FormsTest {};

TEST_F(FileLists, RowsFromNamesAndFromADirectory) {
  ScratchDir dir;
  // The files are empty, as the list is built from their names. The missing a00004 breaks the run,
  // and notes.txt checks the *.rgb filter.
  for (const char* f : {"a00001.rgb", "a00002.rgb", "a00003.rgb", "a00005.rgb", "b.rgb", "notes.txt"})
    write_bytes(dir / f, "");
  run_forms([&] {
    using Rows = std::vector<std::string>;
    FI_form* f = blank_form(0, 0, 300, 200);
    add_gadget(f, FI_FIELD, 20, 10, 10, 200, 100);
    for (int row = 0; row < 5; ++row) FIg_set_row_text(f, 20, row, 0, "old", 0);
    // Writing from row 2 keeps rows 0 and 1 and replaces the rest. The later call from row 0 with
    // one name leaves one row, so old rows past the last name are dropped.
    EXPECT_EQ(set_list_rows(f, 20, 2, {"x", "", "z"}), 0);
    EXPECT_EQ(rows_of(f, 20), (Rows{"old", "old", "x", "", "z"}));
    EXPECT_EQ(set_list_rows(f, 20, 0, {"only"}), 0);
    EXPECT_EQ(rows_of(f, 20), (Rows{"only"}));
    EXPECT_EQ(set_list_rows(f, 99, 0, {"x"}), FI_NO_SUCH_GADGET);

    const struct {
      int mode, row;
      Rows rows;
    } cases[] = {
        {DIR_LIST_EVERY_FILE, 0, {"a00001.rgb", "a00002.rgb", "a00003.rgb", "a00005.rgb", "b.rgb"}},
        {DIR_LIST_SEQUENCES, 0, {"a.rgb,1,3", "a00005.rgb", "b.rgb"}},
        {DIR_LIST_SEQUENCES, 2, {"", "", "a.rgb,1,3", "a00005.rgb", "b.rgb"}},
    };
    // 1 to 3 fold into "a.rgb,1,3", while 5 follows a gap and keeps its file name. In the last
    // case rows 0 and 1 come out blank although the case before filled them, so a fill clears the
    // list first, unlike set_list_rows.
    for (const auto& c : cases) {
      dir_set_list_mode(c.mode);
      EXPECT_EQ(fill_list_from_dir(dir.path(), "Images (*.rgb)", f, 20, c.row), 0);
      EXPECT_EQ(rows_of(f, 20), c.rows) << c.mode << " from row " << c.row;
    }
    dir_set_list_mode(DIR_LIST_EVERY_FILE);
    // A missing directory still returns 0 and empties the rows left by the last case.
    EXPECT_EQ(fill_list_from_dir(dir / "missing", "(*.rgb)", f, 20, 0), 0);
    EXPECT_TRUE(rows_of(f, 20).empty());
    FIf_delete(f);
  });
}

}  // namespace
