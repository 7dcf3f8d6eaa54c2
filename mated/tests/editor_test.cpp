// The material editor in one session of the layer (its state lives as long as the
// process): run before open, directory normalisation, the message pop-up's answers, the
// main form closed by Escape; the colour tables form assigning a table's materials and
// telling the host, then warning when no colour is chosen; the rendering parameters saved
// for a reference file and the master file; the assignment form (natural order, four
// pairs, Show Material's error, placement, a deletion, Define, Escape keeping the palette and
// material); a host's list of design files; and the definition form (names refused and
// accepted, a value bar, switches, a pattern, colours undefined and back, a material taken
// from a picked element, all read back from the new palette); true colour asked for in the
// colour-table mode (the windows stay colour-table ones). Input is scheduled on the
// fake clock; a right-button click hands control to the test inside the editor's loops
// (the host hook refresh_if_expose sees the events the forms leave).

#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "forms/tests/forms_harness.h"
#include "mated/tests/editor_session.h"
#include "mated/editor.h"
#include "mated/host_hooks.h"
#include "mated/preview.h"
#include "platform/paths.h"
#include "platform/tests/scratch.h"

namespace {

using formstest::FormsTest;
using namespace layertest;
using namespace editortest;

class Editor : public FormsTest {};

TEST(EditorPopups, TheFortyFirstIsRefused) {
  editor_popup_stack stack;
  for (int i = 0; i < editor_popup_stack::kCapacity; ++i) {
    editor_popup_entry e;
    e.window = i;
    ASSERT_TRUE(stack.push(e)) << i;
  }
  editor_popup_entry extra;
  extra.window = 99;
  EXPECT_FALSE(stack.push(extra));
  EXPECT_EQ(stack.size(), editor_popup_stack::kCapacity);
  editor_popup_entry top;
  ASSERT_TRUE(stack.pop(&top));
  EXPECT_EQ(top.window, editor_popup_stack::kCapacity - 1);
  while (stack.pop(&top)) {
  }
  EXPECT_EQ(top.window, 0);
  EXPECT_FALSE(stack.pop(&top));
}

TEST(EditorDirs, NormalisationCutsBackToWhatExists) {
  ScratchDir d;
  std::filesystem::create_directories(d / "a/b");
  const std::string root = d.path();
  struct Case {
    std::string dir, current, expect;
  } cases[] = {
      {root + "/a/b/c/d", "/", root + "/a/b/"},
      {root + "\\a\\b", "/", root + "/a/b/"},
      {"a/b/zz/", root + "/", "a/b/"},
      {root + "/a/", "/", root + "/a/"},
      {"nowhere/at/all", root + "/", ""},
      {"", "/", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(editor_normalise_dir(c.dir, c.current), c.expect) << c.dir;
}

TEST_F(Editor, SessionOfTheMainFormAndItsSubForms) {
  ScratchDir d;
  const std::string dir = d.path() + "/";
  std::filesystem::create_directories(d / "Designs/Sub");
  {
    std::ofstream t(dir + "mytable.tbl", std::ios::binary);
    for (int i = 0; i < 100; ++i) t.put(char(i)).put(char(i)).put(char(i));
    std::ofstream p(dir + "Designs/plan.dgn");
    std::ofstream r(dir + "Designs/ref.dgn");
    std::ofstream stone(dir + "stone.rgb");
    std::ofstream pal(dir + "pal.pal");
    pal << "QZ_PL--0\nmaterial mat10\nend\nmaterial mat2\ncolor 0 1 0\nend\nmaterial mat1\nend\n";
  }
  const std::string before = plat_getcwd();
  ASSERT_TRUE(plat_chdir(d.path()));
  set_path_search_batch(1);
  run_forms(
      [&] {
        // Before a successful open nothing is shown.
        mat_editor_run();
        ASSERT_EQ(mat_editor_open((dir + "Designs/Sub/gone/deeper").c_str(), "", "", "", MATED_SUITE_DIR "/mat/", 0,
                                  nullptr, 0, 3),
                  1);
        EXPECT_EQ(editor_design_dir(), dir + "Designs/Sub/");  // cut back, case kept
        EXPECT_EQ(editor_palette_dir(), dir);                  // empty: the current directory
        EXPECT_EQ(editor_current_dir(), dir);
        ASSERT_EQ(mat_editor_open((dir + "Designs").c_str(), "", "", "", MATED_SUITE_DIR "/mat/", 0,
                                  nullptr, 0, 3),
                  1);

        // The message pop-up: Return accepts, Escape cancels when there is a cancel button
        // and accepts when there is none; a confirmation answers by its toggle.
        key_after(300, VK_RETURN);
        EXPECT_EQ(editor_report("line", nullptr, nullptr, 1, -1, 0), 0);
        key_after(300, VK_ESCAPE);
        EXPECT_EQ(editor_confirm("Q", "a", "b", nullptr, "Yes", "No", 1, 1, 10, 10), -1);
        key_after(300, VK_RETURN);
        EXPECT_EQ(editor_confirm("Q", "a", "b", nullptr, "Yes", "No", 1, 0, 10, 10), 1);
        key_after(300, VK_ESCAPE);
        EXPECT_EQ(editor_confirm("Q", "a", "b", nullptr, "Yes", "No", 0, 0, -1, 0), 0);
        EXPECT_EQ(editor_report("x", nullptr, nullptr, 4, -1, 0), -1);

        // Escape closes the main form as its close button does.
        key_after(300, VK_ESCAPE);
        mat_editor_run();

        // The colour tables form: gadget 17 of the main form, a table, colours 0 and 7,
        // levels 1 and 2 and the design file chosen, then Return (assign and close); again
        // without colours: the warning, read from the pop-up and accepted; Escape closes
        // the colour tables form and then the main form. The second run first asks whether
        // the palette the first one made is to be overwritten.
        std::string warning;
        int popups_open = -1;
        auto open_tables = [] { click_gadget(17); };
        auto choose = [](bool colours) {
          FI_form* tables = centred_form();
          ASSERT_TRUE(tables);
          EXPECT_EQ(row_of(tables, 28, 0), "mytable.tbl");
          EXPECT_EQ(row_of(tables, 24, 1), "ref.dgn");
          FIg_set_row_select(tables, 28, 0, 0, 1);
          FIg_set_row_select(tables, 24, 0, 0, 1);
          for (int row : {0, 7}) FIg_set_row_select(tables, 16, row, 0, colours ? 1 : 0);
          for (int row : {0, 1}) FIg_set_row_select(tables, 20, row, 0, 1);
          key_after(300, VK_RETURN);
        };
        step_after(300, open_tables);
        step_after(1500, [&] { choose(true); });
        step_after(3000, open_tables);
        step_after(4500, [&] { choose(false); });
        std::string question;
        step_after(6000, [&] {  // the palette the first run made: overwrite it
          FI_form* popup = centred_form();
          if (popup) question = row_of(popup, 12, 0);
          key_after(300, VK_RETURN);
        });
        step_after(7500, [&] {
          FI_form* popup = centred_form();
          if (popup) warning = row_of(popup, 12, 0) + "|" + row_of(popup, 12, 1);
          popups_open = editor_popup_depth();
          key_after(300, VK_RETURN);
          key_after(1200, VK_ESCAPE);
          key_after(2100, VK_ESCAPE);
        });
        mat_editor_run();
        ASSERT_EQ(host().reassigned.size(), 1u);
        EXPECT_EQ(host().reassigned[0], "0:5 1:2 2:2 7:4 colours");
        EXPECT_EQ(question, " Palette file, mytable.pal, exists.");

        // The rendering parameters form (gadget 16): saved for the reference file, whose
        // host is not told, then for the master file, whose host is.
        auto open_params = [] { click_gadget(16); };
        auto save_for = [](int row, int bounces) {
          FI_form* params = centred_form();
          ASSERT_TRUE(params);
          EXPECT_EQ(row_of(params, 50, 1), "ref.dgn");
          FIg_set_row_select(params, 50, row, 0, 1);
          FIg_set_value(params, 52, bounces);
          FIg_set_state(params, 48, 1);
          key_after(300, VK_RETURN);
        };
        step_after(300, open_params);
        step_after(1500, [&] { save_for(1, 3); });
        step_after(3000, open_params);
        step_after(4500, [&] { save_for(0, 5); });
        key_after(6000, VK_ESCAPE);
        mat_editor_run();
        EXPECT_EQ(host().applied, std::vector<int>{5});

        // The assignment form (gadget 15): the palette typed into its field lists its
        // materials in natural order; mat2 to levels 1 and 2 with colours 0 and 7 of the
        // master file (Return: assign and close); then Show Material with two colours
        // reports the error; Escape keeps the palette and material chosen last.
        std::vector<std::string> materials;
        std::string shown;
        auto open_assign = [] { click_gadget(15); };
        auto type_palette = [] {
          FI_form* form = centred_form();
          ASSERT_TRUE(form);
          FIg_start_input(form, 40);
          DWORD t = GetTickCount() + 300;
          for (WPARAM vk : {WPARAM('P'), WPARAM('A'), WPARAM('L'), WPARAM(VK_OEM_PERIOD), WPARAM('P'),
                            WPARAM('A'), WPARAM('L'), WPARAM(VK_RETURN)}) {
            plat_schedule_key(t, vk, true);
            plat_schedule_key(t + 1, vk, false);
            t += 50;
          }
        };
        step_after(300, open_assign);
        step_after(1500, type_palette);
        step_after(3000, [&] {
          FI_form* form = centred_form();
          ASSERT_TRUE(form);
          int n = 0;
          FIg_get_num_rows(form, 44, &n);
          for (int row = 0; row < n; ++row) materials.push_back(row_of(form, 44, row));
          FIg_set_row_select(form, 44, 1, 0, 1);
          FIg_set_row_select(form, 24, 0, 0, 1);
          for (int row : {0, 7}) FIg_set_row_select(form, 16, row, 0, 1);
          for (int row : {0, 1}) FIg_set_row_select(form, 20, row, 0, 1);
          key_after(300, VK_RETURN);
        });
        step_after(4500, open_assign);
        step_after(6000, [&] {
          FI_form* form = centred_form();
          ASSERT_TRUE(form);
          EXPECT_EQ(row_of(form, 40, 0), "pal.pal");  // the palette is kept between runs
          FIg_set_row_select(form, 44, 1, 0, 1);
          FIg_set_row_select(form, 24, 0, 0, 1);
          FIg_set_row_select(form, 20, 0, 0, 1);
          for (int row : {3, 4}) FIg_set_row_select(form, 16, row, 0, 1);
          click_gadget(28);
        });
        step_after(7500, [&] {
          FI_form* popup = centred_form();
          if (popup) shown = row_of(popup, 12, 0) + "|" + row_of(popup, 12, 1);
          key_after(300, VK_RETURN);
        });
        // Placement (gadget 43): the form is shown again where the layer put it.
        int placed_shown = 0;
        step_after(8200, [] { click_gadget(43); });
        step_after(8600, [&] {
          FI_form* form = centred_form();
          if (form) FIf_is_displayed(form, &placed_shown);
        });
        // Delete: level 1 with colour 0 of the master file, confirmed.
        step_after(9000, [&] {
          FI_form* form = centred_form();
          ASSERT_TRUE(form);
          // The lists keep their selections between runs of the form: cleared first.
          for (int label : {16, 20}) {
            int n = 0;
            FIg_get_num_rows(form, label, &n);
            for (int row = 0; row < n; ++row) FIg_set_row_select(form, label, row, 0, 0);
          }
          FIg_set_row_select(form, 16, 0, 0, 1);
          FIg_set_row_select(form, 20, 0, 0, 1);
          click_gadget(31);
        });
        step_after(10500, [] { key_after(300, VK_RETURN); });
        // Define (gadget 37): the definition form shows the palette and material chosen
        // here; OK (Escape) leaves it for the assignment form again.
        std::string defined;
        step_after(12000, [] { click_gadget(37); });
        step_after(12600, [&] {
          FI_form* form = centred_form();
          ASSERT_TRUE(form);
          defined = row_of(form, 20, 0) + " " + row_of(form, 17, 0);
          key_after(300, VK_ESCAPE);
        });
        key_after(14000, VK_ESCAPE);
        key_after(15000, VK_ESCAPE);
        const size_t told = host().reassigned.size();
        mat_editor_run();
        EXPECT_EQ(materials, (std::vector<std::string>{"mat1", "mat2", "mat10"}));
        ASSERT_EQ(host().reassigned.size(), told + 2);
        EXPECT_EQ(host().reassigned[told], "0:5 1:2 2:2 7:4 none");
        EXPECT_EQ(host().reassigned[told + 1], "0:5 1:2 none");
        EXPECT_EQ(shown, "   Multiple color numbers selected.|      Show Material requires one   ");
        EXPECT_EQ(editor_palette_name(), "pal.pal");
        EXPECT_EQ(editor_material_name(), "mat2");
        EXPECT_EQ(placed_shown, 1);
        EXPECT_EQ(defined, "pal.pal mat2");

        // The definition form (gadget 14): a new palette; names beginning with "_" or a
        // blank refused with the two lines, "1x" added; a click at three quarters of the
        // Diffuse bar, then Replace; Escape (OK) leaves.
        std::vector<std::string> refusals;
        int diffuse_bar_width = 0;
        auto read_refusal = [&] {
          FI_form* popup = centred_form();
          if (popup) refusals.push_back(row_of(popup, 12, 0) + "|" + row_of(popup, 12, 1));
          key_after(300, VK_RETURN);
        };
        int diffuse_x = 0;
        uint32_t bar_pixel = 0xFFFFFFFF;
        step_after(300, [] { click_gadget(14); });
        step_after(1500, [] { type_into(20, {'N', 'E', 'W', VK_OEM_PERIOD, 'P', 'A', 'L'}); });
        step_after(3000, [] { type_into(17, {'_', 'X'}); });
        step_after(4500, [] { click_gadget(50); });
        step_after(6000, read_refusal);
        step_after(7500, [] { type_into(17, {VK_SPACE, 'X'}); });
        step_after(9000, [] { click_gadget(50); });
        step_after(10500, read_refusal);
        step_after(12000, [] { type_into(17, {'1', 'X'}); });
        step_after(13500, [] { click_gadget(50); });
        std::string listed_material, listed_palettes;
        step_after(14200, [&] {  // the new material and the new palette are listed
          FI_form* form = centred_form();
          ASSERT_TRUE(form);
          char text[64] = {};
          int flag = 0, n = 0;
          FIg_get_list_text(form, 17, 0, 0, int(sizeof text), text, &flag);
          listed_material = text;
          FIg_get_list_num_rows(form, 20, 0, &n);
          for (int row = 0; row < n; ++row) {
            FIg_get_list_text(form, 20, row, 0, int(sizeof text), text, &flag);
            listed_palettes += std::string(text) + " ";
          }
        });
        step_after(15000, [&] {
          FI_form* form = centred_form();
          ASSERT_TRUE(form);
          int x = 0, y = 0, w = 0, gw = 0, gh = 0;
          FIg_get_location(form, 43, &x, &y);
          FIg_get_size(form, 43, &gw, &gh);
          FIf_get_window(form, &w);
          const POINT o = origin_of(w);
          diffuse_x = x + 4 + (gw - 9) * 3 / 4;
          // The bars are drawn: the Diffuse ramp starts black.
          bar_pixel = screen_pixel(screen_pixels(), o.x + x + 3, o.y + y + 3);
          const DWORD t = GetTickCount() + 300;
          plat_schedule_mouse_move(t, o.x + diffuse_x, o.y + y + 5);
          plat_schedule_button(t + 1, PLAT_BUTTON_LEFT, true);
          plat_schedule_button(t + 2, PLAT_BUTTON_LEFT, false);
          diffuse_x -= x;
          diffuse_bar_width = gw;
        });
        step_after(15800, [] { click_gadget(57); });  // fresnel on
        step_after(16100, [] { click_gadget(27); });  // the pattern panel: stone.rgb chosen
        step_after(17000, [] { type_into(80, {'S', 'T', 'O', 'N', 'E', VK_OEM_PERIOD, 'R', 'G', 'B'}); });
        // Back on the colour panel: a press on the red bar defines the colour, gadget 73
        // makes it undefined, and a press on the chooser's swatch brings it back.
        auto click_chooser = [](bool swatch) {
          FI_form* form = centred_form();
          ASSERT_TRUE(form);
          int x = 0, y = 0, w = 0, gw = 0, gh = 0;
          FIg_get_location(form, 75, &x, &y);
          FIg_get_size(form, 75, &gw, &gh);
          FIf_get_window(form, &w);
          const POINT o = origin_of(w);
          const int cw = (gw - gh) / 2;
          const int px = swatch ? x + cw + gh / 2 : x + 2 + (cw - 5) / 4, py = y + gh / 6;
          const DWORD t = GetTickCount() + 100;
          plat_schedule_mouse_move(t, o.x + px, o.y + py);
          plat_schedule_button(t + 1, PLAT_BUTTON_LEFT, true);
          plat_schedule_button(t + 2, PLAT_BUTTON_LEFT, false);
        };
        step_after(18800, [] { click_gadget(52); });
        step_after(19400, [&] { click_chooser(false); });
        step_after(20000, [] { click_gadget(73); });
        step_after(20600, [&] { click_chooser(true); });
        step_after(21200, [] { click_gadget(50); });
        // Selection by object: the picked element's material, added as 2y.
        step_after(21800, [] { click_gadget(40); });
        step_after(22400, [] { type_into(17, {'2', 'Y'}); });
        step_after(23200, [] { click_gadget(50); });
        key_after(24000, VK_ESCAPE);
        key_after(25000, VK_ESCAPE);
        mat_editor_run();
        const std::string refusal =
            "     Material definition not saved. | Material name must begin with a letter               or a digit.";
        EXPECT_EQ(refusals, (std::vector<std::string>{refusal, refusal}));
        // Replace tells the host of the new definition, leaving the form asks for one redraw.
        EXPECT_EQ(host().redefined, (std::vector<std::string>{"material 1x 0", "none - 1"}));
        EXPECT_EQ(listed_material, "1x");
        EXPECT_EQ(bar_pixel, 0u);

        // A host's list of design files: the lists show it, and the design file buttons are
        // hidden.
        const char* names[] = {"one.dgn", "two.dxf"};
        ASSERT_EQ(mat_editor_open((dir + "Designs").c_str(), "", "", "", MATED_SUITE_DIR "/mat/", 0, names, 2, 3), 1);
        std::string host_rows;
        uint32_t picker_attrs = 0;
        step_after(300, [] { click_gadget(17); });
        step_after(1500, [&] {
          FI_form* form = centred_form();
          ASSERT_TRUE(form);
          host_rows = row_of(form, 24, 0) + " " + row_of(form, 24, 1);
          FIg_get_attr(form, 31, &picker_attrs);
          key_after(300, VK_ESCAPE);
          key_after(1200, VK_ESCAPE);
        });
        mat_editor_run();
        EXPECT_EQ(host_rows, "one.dgn two.dxf");
        EXPECT_TRUE(picker_attrs & 0x1) << picker_attrs;  // hidden
        EXPECT_EQ(listed_palettes, "mytable.pal new.pal pal.pal ");
        EXPECT_EQ(warning, "          No assignment made.|  Must specify file, level and color.");
        EXPECT_EQ(popups_open, 2);  // option 1: the colour tables form and the message
        EXPECT_EQ(editor_popup_depth(), 0);

        // True colour asked for by a host whose colour mode is the colour-table one: the
        // screen has true colour (no note about the front screen), and the definition form's
        // window, left in the host's mode, is not taken for a true-colour one.
        ASSERT_EQ(mat_editor_open((dir + "Designs").c_str(), "", "", "", MATED_SUITE_DIR "/mat/", 0, names, 2,
                                  3 | MAT_EDITOR_TRUE_COLOUR),
                  1);
        int define_mode = -1;
        bool define_marked = true;
        chain_after(300, [] { click_gadget(14); });
        chain_after(1500, [&] {
          FI_form* form = centred_form();
          ASSERT_TRUE(form);
          int window = -1;
          FIf_get_window(form, &window);
          Inq_win_color_mode(window, &define_mode);
          define_marked = editor_true_colour_window(window);
          key_after(300, VK_ESCAPE);
          key_after(1200, VK_ESCAPE);
        });
        ::testing::internal::CaptureStderr();
        mat_editor_run();
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(said.find("Switching to front screen for this form"), std::string::npos) << said;
        EXPECT_EQ(define_mode, kColourTable);
        EXPECT_FALSE(define_marked);
        EXPECT_EQ(editor_popup_depth(), 0);
      },
      24);
  plat_chdir(before);
  ASSERT_TRUE(std::filesystem::exists(dir + "mytable.pal"));
  ASSERT_TRUE(std::filesystem::exists(dir + "Designs/plan.mat"));
  ASSIGNMENTS* set = read_assignments((dir + "Designs/plan.mat").c_str());
  ASSERT_TRUE(set);
  int pairs = 0;
  for (int level = 1; level <= 63; ++level)
    for (int colour = 0; colour < 256; ++colour) pairs += assign_get_assignment(set, level, colour) != nullptr;
  EXPECT_EQ(pairs, 3);  // the assignment form's four, less the one deleted
  EXPECT_FALSE(assign_get_assignment(set, 1, 0));
  EXPECT_STREQ(assign_get_assignment(set, 2, 7)->name, "mat2");
  EXPECT_EQ(set->parameters.reflect_bounce, 5);
  EXPECT_EQ(set->parameters.flags & RENDER_ENVIRONMENT, RENDER_ENVIRONMENT);
  assign_remove(set);
  // The material saved into the new palette reads back with the value set on its bar.
  PALETTE* made = read_palette((dir + "new.pal").c_str());
  ASSERT_TRUE(made);
  EXPECT_EQ(made->materials.count, 2);
  MATERIAL* picked = palette_search(made, "2y");
  ASSERT_TRUE(picked);
  EXPECT_NEAR(picked->properties.diffuse, 0.2, 1e-6);
  EXPECT_NEAR(picked->properties.color[0], 0.9, 1e-6);
  MATERIAL* one = palette_search(made, "1x");
  ASSERT_TRUE(one);
  EXPECT_NEAR(one->properties.diffuse, 0.75, 1.0 / 100);
  EXPECT_EQ(one->properties.flags & MAT_FRESNEL, MAT_FRESNEL);
  ASSERT_TRUE(one->properties.pattern);
  EXPECT_EQ(std::string(one->properties.pattern), dir + "stone.rgb");
  EXPECT_EQ(one->properties.pattern_weight, 1.0f);  // a first pattern takes weight 1
  EXPECT_EQ(one->properties.flags & MAT_NO_COLOR, 0);
  EXPECT_LT(one->properties.color[0], 0.4f);  // the red set on its bar, a quarter along
  // It began as the current material the assignment form chose (mat2, green 1).
  EXPECT_NEAR(one->properties.color[1], 1.0f, 1e-6);
  palette_remove(made);
  ASSIGNMENTS* ref = read_assignments((dir + "Designs/ref.mat").c_str());
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref->parameters.reflect_bounce, 3);
  assign_remove(ref);
  mater_cleanup();
}

}  // namespace
