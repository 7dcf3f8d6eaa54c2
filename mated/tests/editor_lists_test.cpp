// The All and Clear buttons of the colour tables and assignment forms in a session of
// their own (the editor's state lives as long as the process): each selects the whole of
// its own list or clears it, and leaves the other lists as they were.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "forms/tests/forms_harness.h"
#include "mated/editor.h"
#include "mated/tests/editor_session.h"
#include "mater/mater.h"
#include "platform/paths.h"
#include "platform/tests/scratch.h"

namespace {

using formstest::FormsTest;
using namespace layertest;
using namespace editortest;

class EditorLists : public FormsTest {};

// The rows selected in a list of the form: "SELECTED/ROWS", and for the design-file list
// the names selected.
std::string editor_test_selection(FI_form* form, int list) {
  int rows = 0, selected = 0;
  FIg_get_num_rows(form, list, &rows);
  std::string names;
  for (int row = 0; row < rows; ++row) {
    int flag = 0;
    if (FIg_get_row_select(form, list, row, 0, &flag) != 0 || !flag) continue;
    ++selected;
    if (list == 24) names += " " + row_of(form, list, row);
  }
  return std::to_string(selected) + "/" + std::to_string(rows) + names;
}

TEST_F(EditorLists, AllAndClearSelectTheirListsInTheTablesAndAssignmentForms) {
  ScratchDir d;
  const std::string dir = d.path() + "/";
  std::filesystem::create_directories(d / "Designs");
  {
    std::ofstream p(dir + "Designs/plan.dgn");
    std::ofstream r(dir + "Designs/ref.dgn");
  }
  const std::string before = plat_getcwd();
  ASSERT_TRUE(plat_chdir(d.path()));
  set_path_search_batch(1);
  // Per form (main form gadget 17 the colour tables, 15 the assignment), per button: the
  // colour, level and design-file lists after it: 256 colours, 63 levels and the two
  // drawings of the design directory.
  struct Press {
    int button;
    const char* colours;
    const char* levels;
    const char* files;
  };
  const std::vector<Press> presses = {
      {17, "256/256", "0/63", "0/2"},
      {21, "256/256", "63/63", "0/2"},
      {25, "256/256", "63/63", "2/2 plan.dgn ref.dgn"},
      {18, "0/256", "63/63", "2/2 plan.dgn ref.dgn"},
      {22, "0/256", "0/63", "2/2 plan.dgn ref.dgn"},
      {26, "0/256", "0/63", "0/2"},
  };
  std::vector<std::string> seen[2];
  run_forms(
      [&] {
        ASSERT_EQ(mat_editor_open((dir + "Designs").c_str(), "", "", "", MATED_SUITE_DIR "/mat/", 0,
                                  nullptr, 0, 3),
                  1);
        for (int f = 0; f < 2; ++f) {
          const int sub_form = f == 0 ? 17 : 15;
          chain_after(300, [sub_form] { click_gadget(sub_form); });
          for (const Press& p : presses) {
            chain_after(1200, [b = p.button] { click_gadget(b); });
            chain_after(1200, [&seen, f] {
              FI_form* form = centred_form();
              ASSERT_TRUE(form);
              seen[f].push_back(editor_test_selection(form, 16) + " " + editor_test_selection(form, 20) +
                                " " + editor_test_selection(form, 24));
            });
          }
          chain_after(300, [] { key_after(300, VK_ESCAPE); });
        }
        chain_after(1500, [] { key_after(300, VK_ESCAPE); });
        mat_editor_run();
      },
      24);
  plat_chdir(before);
  std::vector<std::string> want;
  for (const Press& p : presses)
    want.push_back(std::string(p.colours) + " " + p.levels + " " + p.files);
  EXPECT_EQ(seen[0], want) << "colour tables form";
  EXPECT_EQ(seen[1], want) << "assignment form";
}

}  // namespace
