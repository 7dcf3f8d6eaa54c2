// The material editor when its files cannot be written (writes past a small file size
// fail, as on a full disk), in a session of its own: the definition form's Add and OK
// keep the form open with the edits, list nothing as saved, and save once the writes
// work again, and its Delete keeps a material the palette file still holds; the rendering
// parameters form and the assignment form tell the host nothing of files that were not
// written.

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "forms/tests/forms_harness.h"
#include "mated/editor.h"
#include "mated/tests/editor_session.h"
#include "mater/mater.h"
#include "platform/paths.h"
#include "platform/tests/file_size_limit.h"
#include "platform/tests/scratch.h"

namespace {

using formstest::FormsTest;
using namespace layertest;
using namespace editortest;

constexpr rlim_t kTooSmall = 16;  // no palette or assignment file fits

class EditorWriteFailure : public FormsTest {};

std::vector<std::string> rows_of(FI_form* form, int label) {
  std::vector<std::string> rows;
  int n = 0;
  FIg_get_list_num_rows(form, label, 0, &n);
  for (int row = 0; row < n; ++row) {
    char text[256] = {};
    int flag = 0;
    FIg_get_list_text(form, label, row, 0, int(sizeof text), text, &flag);
    rows.push_back(text);
  }
  return rows;
}

bool said_could_not_write() {
  for (const std::string& m : program().messages)
    if (m.find("Could not write") != std::string::npos) return true;
  return false;
}

TEST_F(EditorWriteFailure, NothingCountsAsSavedUntilWritten) {
  ScratchDir d;
  const std::string dir = d.path() + "/";
  std::filesystem::create_directories(d / "Designs");
  {
    std::ofstream(dir + "Designs/plan.dgn");
    std::ofstream(dir + "pal.pal") << "QZ_PL--0\nmaterial keep\nend\nmaterial gone\nend\n";
  }
  const std::string before = plat_getcwd();
  ASSERT_TRUE(plat_chdir(d.path()));
  set_path_search_batch(1);
  std::optional<FileSizeLimit> limit;
  run_forms(
      [&] {
        ASSERT_EQ(mat_editor_open((dir + "Designs").c_str(), "", "", "", MATED_SUITE_DIR "/mat/", 0,
                                  nullptr, 0, 3),
                  1);

        // The definition form: a new material with fresnel on, added while writes fail,
        // then OK while they fail, then OK once they work.
        std::string button_after_add, field_after_add;
        std::vector<std::string> listed_after_add;
        bool said_after_add = false;
        int open_after_ok = 0;
        FI_form* define = nullptr;
        chain_after(300, [] { click_gadget(14); });
        chain_after(1500, [] { type_into(20, keys_of("pal.pal")); });
        chain_after(1500, [] { type_into(17, keys_of("fresh")); });
        chain_after(1500, [] { click_gadget(57); });  // fresnel on
        chain_after(1500, [&] {
          define = centred_form();
          limit.emplace(kTooSmall);
          click_gadget(50);  // Add
        });
        chain_after(1500, [&] {
          limit.reset();
          said_after_add = said_could_not_write();
          FI_form* form = centred_form();
          ASSERT_TRUE(form);
          char text[64] = {};
          FIg_get_text(form, 50, text, int(sizeof text));
          button_after_add = text;
          FIg_get_text(form, 17, text, int(sizeof text));
          field_after_add = text;
          listed_after_add = rows_of(form, 17);
          limit.emplace(kTooSmall);
          click_gadget(23);  // OK
        });
        chain_after(1500, [&] {
          limit.reset();
          FI_form* form = centred_form();
          ASSERT_TRUE(form);
          if (form == define) FIf_is_displayed(form, &open_after_ok);
          click_gadget(23);  // OK again, now written
        });
        chain_after(1500, [] { key_after(300, VK_ESCAPE); });
        mat_editor_run();
        EXPECT_TRUE(said_after_add);
        EXPECT_EQ(button_after_add, "Add");
        EXPECT_EQ(field_after_add, "fresh");
        EXPECT_EQ(listed_after_add, (std::vector<std::string>{"gone", "keep"}));
        EXPECT_EQ(open_after_ok, 1);
        EXPECT_TRUE(host().redefined.empty());

        // The rendering parameters of the master file: not handed to the host while they
        // cannot be written, handed once they are.
        auto save_params = [&](bool fail) {
          chain_after(300, [] { click_gadget(16); });
          chain_after(1500, [&, fail] {
            FI_form* params = centred_form();
            ASSERT_TRUE(params);
            FIg_set_row_select(params, 50, 0, 0, 1);
            FIg_set_value(params, 52, 5);
            if (fail) limit.emplace(kTooSmall);
            key_after(300, VK_RETURN);
          });
          chain_after(1500, [&] {
            limit.reset();
            key_after(300, VK_ESCAPE);
          });
          mat_editor_run();
        };
        save_params(true);
        EXPECT_TRUE(host().applied.empty());
        save_params(false);
        EXPECT_EQ(host().applied, std::vector<int>{5});

        // The assignment form: keep to level 1, colour 0 of the master file while writes
        // fail (the form stays, the host hears nothing), then Escape.
        const size_t told = host().reassigned.size();
        chain_after(300, [] { click_gadget(15); });
        chain_after(1500, [] { type_into(40, keys_of("pal.pal")); });
        chain_after(1500, [&] {
          FI_form* form = centred_form();
          ASSERT_TRUE(form);
          FIg_set_row_select(form, 44, 0, 0, 1);
          FIg_set_row_select(form, 24, 0, 0, 1);
          FIg_set_row_select(form, 16, 0, 0, 1);
          FIg_set_row_select(form, 20, 0, 0, 1);
          limit.emplace(kTooSmall);
          key_after(300, VK_RETURN);
        });
        chain_after(1500, [&] {
          limit.reset();
          key_after(300, VK_ESCAPE);
          key_after(1200, VK_ESCAPE);
        });
        mat_editor_run();
        EXPECT_EQ(host().reassigned.size(), told);

        // The definition form's Delete while the palette cannot be written: the file keeps
        // the material, so the form keeps it named and listed; once writes work, Delete
        // takes it from the field, the list and the file.
        struct Shown {
          std::string field;
          std::vector<std::string> listed;
          bool said = false;
        };
        auto shown = [] {
          Shown s;
          FI_form* form = centred_form();
          if (!form) return s;
          char text[64] = {};
          FIg_get_text(form, 17, text, int(sizeof text));
          s.field = text;
          s.listed = rows_of(form, 17);
          s.said = said_could_not_write();
          return s;
        };
        Shown failed, deleted;
        chain_after(300, [] { click_gadget(14); });
        chain_after(1500, [] { type_into(20, keys_of("pal.pal")); });
        chain_after(1500, [] { type_into(17, keys_of("gone")); });
        chain_after(1500, [&] {
          program().messages.clear();
          limit.emplace(kTooSmall);
          click_gadget(51);  // Delete
          key_after(900, VK_RETURN);  // Yes
        });
        chain_after(2000, [&] {
          limit.reset();
          failed = shown();
          program().messages.clear();
          click_gadget(51);  // Delete again, now written
          key_after(900, VK_RETURN);
        });
        chain_after(2000, [&] {
          deleted = shown();
          click_gadget(36);  // Close
        });
        chain_after(1500, [] { key_after(300, VK_ESCAPE); });
        mat_editor_run();
        EXPECT_TRUE(failed.said);
        EXPECT_EQ(failed.field, "gone");
        EXPECT_EQ(failed.listed, (std::vector<std::string>{"fresh", "gone", "keep"}));
        EXPECT_FALSE(deleted.said);
        EXPECT_EQ(deleted.field, "");
        EXPECT_EQ(deleted.listed, (std::vector<std::string>{"fresh", "keep"}));
      },
      24);
  plat_chdir(before);
  PALETTE* saved = read_palette((dir + "pal.pal").c_str());
  ASSERT_TRUE(saved);
  MATERIAL* fresh = palette_search(saved, "fresh");
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->properties.flags & MAT_FRESNEL, MAT_FRESNEL);  // the edit was kept
  EXPECT_TRUE(palette_search(saved, "keep"));
  EXPECT_FALSE(palette_search(saved, "gone"));
  palette_remove(saved);
  ASSIGNMENTS* set = read_assignments((dir + "Designs/plan.mat").c_str());
  ASSERT_TRUE(set);
  EXPECT_FALSE(assign_get_assignment(set, 1, 0));  // the failed assignment left no trace
  EXPECT_EQ(set->parameters.reflect_bounce, 5);
  assign_remove(set);
  mater_cleanup();
}

}  // namespace
