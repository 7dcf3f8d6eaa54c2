// The material editor's file pickers, its image lists and its true-colour forms in one
// session of the layer on a 24-bit screen (options: the host can pick, true colour). The
// pickers of the definition, colour tables, assignment and rendering parameters forms
// each fill their field and list (a cancel changes nothing, a directory chosen without a
// file lists it); a pattern file the raster library cannot open is refused with the
// warning and the material keeps what it had; the chooser of the true-colour definition
// form against chooser_look.py; the pentone indicator; the redraw after the material list
// was used; the parameters' image lists, and one picker for all six fields, written
// through the assignment file. Names are typed into the pickers' name fields.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "forms/rgb.h"
#include "forms/tests/forms_harness.h"
#include "mated/editor.h"
#include "mater/mater.h"
#include "mated/tests/editor_session.h"
#include "platform/paths.h"
#include "platform/tests/scratch.h"

namespace {

using formstest::FormsTest;
using namespace layertest;
using namespace editortest;

constexpr int kTrueColourDepth = 24;
constexpr int kOptions = MAT_EDITOR_CAN_PICK | MAT_EDITOR_TRUE_COLOUR;
// The form's background (standard colour 5) where the frames leave the chooser's area
// uncovered: a true-colour window draws it as the colour itself.
constexpr unsigned kFormGrey = 0xBBBBBB;

void write_ppm(const std::string& path, int w, int h) {
  std::ofstream f(path, std::ios::binary);
  f << "P6\n" << w << " " << h << "\n255\n";
  for (int i = 0; i < w * h; ++i) f.put(char(i * 7)).put(char(i * 3)).put(char(200));
}

// Inside a picker: a name typed into its name field (Return ends it), then Return (OK)
// or Escape (Cancel).
void pick(const std::string& name, bool accept = true) {
  FI_form* picker = centred_form(true);
  ASSERT_TRUE(picker);
  if (!name.empty()) type_into(13, keys_of(name), picker);
  key_after(400 + 50 * DWORD(name.size() + 1), accept ? VK_RETURN : VK_ESCAPE);
}

std::string list_rows(FI_form* form, int label) {
  std::string rows;
  int n = 0;
  FIg_get_list_num_rows(form, label, 0, &n);
  for (int row = 0; row < n; ++row) {
    char text[512] = {};
    int flag = 0;
    FIg_get_list_text(form, label, row, 0, int(sizeof text), text, &flag);
    rows += std::string(text) + (flag ? "*" : "") + " ";
  }
  return rows;
}

std::string selected_rows(FI_form* form, int label) {
  std::string rows;
  int n = 0;
  FIg_get_num_rows(form, label, &n);
  for (int row = 0; row < n; ++row) {
    int flag = 0;
    FIg_get_row_select(form, label, row, 0, &flag);
    if (flag) rows += row_of(form, label, row) + " ";
  }
  return rows;
}

std::string text_of(FI_form* form, int label) {
  char text[512] = {};
  FIg_get_text(form, label, text, int(sizeof text));
  return text;
}

bool displayed(FI_form* form, int label) {
  uint32_t attrs = 0;
  FIg_get_attr(form, label, &attrs);
  return !(attrs & FI_NOT_DISPLAYED);
}

class EditorPickers : public FormsTest {};

TEST_F(EditorPickers, FillTheirFieldsAndListsInTrueColourForms) {
  ScratchDir d;
  const std::string dir = d.path() + "/";
  std::filesystem::create_directories(d / "Designs");
  std::filesystem::create_directories(d / "sub");
  std::filesystem::create_directories(d / "tables");
  std::filesystem::create_directories(d / "imgs");
  {
    std::ofstream(dir + "pal.pal") << "QZ_PL--0\nmaterial blue\ncolor 0.2 0.6 0.9\nend\nmaterial wood\npattern "
                                   << dir << "imgs/wood.rgb\nend\n";
    std::ofstream(dir + "sub/deep.pal") << "QZ_PL--0\nmaterial x\nend\n";
    std::ofstream(dir + "junk.rgb") << "not an image\n";
    std::ofstream(dir + "Designs/plan.dgn");
    std::ofstream(dir + "Designs/ref.dgn");
    std::ofstream t(dir + "tables/my.tbl", std::ios::binary);
    for (int i = 0; i < 4; ++i) t.put(char(i)).put(char(i)).put(char(i));
  }
  write_ppm(dir + "sky.rgb", 8, 8);
  write_ppm(dir + "imgs/wood.rgb", 8, 8);
  const std::string before = plat_getcwd();
  ASSERT_TRUE(plat_chdir(d.path()));
  set_path_search_batch(1);
  const float blue[3] = {0.2f, 0.6f, 0.9f};
  run_forms(
      [&] {
        RGB_gamma_value = 1.0;  // the chooser's model draws without gamma
        ASSERT_EQ(mat_editor_open((dir + "Designs").c_str(), "", "", "", MATED_SUITE_DIR "/mat/", kTrueColour,
                                  nullptr, 0, kOptions),
                  1);

        // The definition form: the palette picker, cancelled and then picking pal.pal; the
        // material blue chosen; the chooser and the window's colour mode read; a bad
        // pattern file refused, a good one taken; the bump-map picker; the pentone switch;
        // the material list's scroll bar; a directory chosen without a palette.
        std::string after_cancel, after_pick, materials, refused, pattern_after_refusal, pattern,
            pattern_after_cancel, bump, wood_listed, moved_palette, moved_palettes, moved_materials;
        bool window_true_colour = false, marked = false, pentone_on = false, pentone_off = true;
        int chooser[4] = {0, 0, 0, 0};
        std::vector<uint32_t> pixels;
        POINT origin{0, 0};
        uint32_t bars_before = 0, bars_after = 0;
        chain_after(300, [] { click_gadget(14); });
        chain_after(1500, [] { click_gadget(41); });
        chain_after(1500, [] { pick("", false); });
        chain_after(1500, [&] {
          FI_form* form = centred_form();
          ASSERT_TRUE(form);
          after_cancel = text_of(form, 20);
          click_gadget(41);
        });
        chain_after(1500, [] { pick("pal.pal"); });
        chain_after(1500, [&] {
          FI_form* form = centred_form();
          ASSERT_TRUE(form);
          after_pick = text_of(form, 20) + " " + list_rows(form, 20);
          materials = list_rows(form, 17);
          type_into(17, keys_of("blue"));
        });
        chain_after(1500, [&] {
          FI_form* form = centred_form();
          ASSERT_TRUE(form);
          int window = -1, mode = -1;
          FIf_get_window(form, &window);
          Inq_win_color_mode(window, &mode);
          window_true_colour = mode == kTrueColour;
          marked = editor_true_colour_window(window);
          FIg_get_location(form, 75, &chooser[0], &chooser[1]);
          FIg_get_size(form, 75, &chooser[2], &chooser[3]);
          pixels = screen_pixels();
          origin = origin_of(window);
          click_gadget(27);  // the pattern panel
        });
        chain_after(1500, [] { click_gadget(81); });
        chain_after(1500, [] { pick("junk.rgb"); });
        chain_after(1500, [&] {  // the warning, accepted
          FI_form* popup = centred_form();
          if (popup) refused = row_of(popup, 12, 0) + "|" + row_of(popup, 12, 1);
          key_after(300, VK_RETURN);
        });
        chain_after(1500, [&] {
          FI_form* form = centred_form();
          ASSERT_TRUE(form);
          pattern_after_refusal = text_of(form, 27);
          click_gadget(81);
        });
        chain_after(1500, [] { pick("sky.rgb"); });
        chain_after(1500, [&] {
          FI_form* form = centred_form();
          ASSERT_TRUE(form);
          pattern = text_of(form, 27) + " " + text_of(form, 80);
          click_gadget(81);
        });
        chain_after(1500, [] { pick("junk.rgb", false); });
        chain_after(1500, [&] {
          FI_form* form = centred_form();
          ASSERT_TRUE(form);
          pattern_after_cancel = text_of(form, 27) + " " + text_of(form, 80);
          click_gadget(63);  // the bump-map panel
        });
        chain_after(1500, [] { click_gadget(83); });
        chain_after(1500, [] { pick("sky.rgb"); });
        chain_after(1500, [&] {
          FI_form* form = centred_form();
          ASSERT_TRUE(form);
          bump = text_of(form, 63) + " " + text_of(form, 82);
          click_gadget(58);  // pentone on
        });
        chain_after(1500, [&] {
          FI_form* form = centred_form();
          ASSERT_TRUE(form);
          pentone_on = displayed(form, 62);
          click_gadget(58);  // and off
        });
        chain_after(1500, [&] {
          FI_form* form = centred_form();
          ASSERT_TRUE(form);
          pentone_off = displayed(form, 62);
          // The value bars painted over; a press on the material list's button opens its
          // list, Escape closes it, and the form is drawn again whole.
          int window = -1, x = 0, y = 0, w = 0, h = 0;
          FIf_get_window(form, &window);
          FIg_get_location(form, 43, &x, &y);
          FIg_get_size(form, 43, &w, &h);
          Set_fg_color(window, 0, 0xFFFFFF);
          Fill_rect(window, x, y, x + w - 1, y + h - 1);
          const POINT o = origin_of(window);
          bars_before = screen_pixel(screen_pixels(), o.x + x + 3, o.y + y + 3);
          int fx = 0, fy = 0, fw = 0, fh = 0;
          FIg_get_location(form, 17, &fx, &fy);
          FIg_get_size(form, 17, &fw, &fh);
          const DWORD t = GetTickCount() + 300;
          plat_schedule_mouse_move(t, o.x + fx + fw - 5, o.y + fy + fh / 2);
          plat_schedule_button(t + 1, PLAT_BUTTON_LEFT, true);
          plat_schedule_button(t + 2, PLAT_BUTTON_LEFT, false);
          key_after(700, VK_ESCAPE);
        });
        chain_after(1500, [&] {
          FI_form* form = centred_form();
          ASSERT_TRUE(form);
          int window = -1, x = 0, y = 0;
          FIf_get_window(form, &window);
          FIg_get_location(form, 43, &x, &y);
          const POINT o = origin_of(window);
          bars_after = screen_pixel(screen_pixels(), o.x + x + 3, o.y + y + 3);
          type_into(17, keys_of("wood"));  // a material whose pattern lies in imgs/
        });
        chain_after(1500, [] { click_gadget(27); });
        chain_after(1500, [&] {
          FI_form* form = centred_form();
          ASSERT_TRUE(form);
          wood_listed = list_rows(form, 80);
          click_gadget(41);
        });
        chain_after(1500, [] { pick("sub"); });
        chain_after(1500, [&] {
          FI_form* form = centred_form();
          ASSERT_TRUE(form);
          moved_palette = text_of(form, 20);
          moved_palettes = list_rows(form, 20);
          moved_materials = list_rows(form, 17);
          click_gadget(36);  // Cancel: nothing saved
        });
        chain_after(1500, [] { key_after(300, VK_ESCAPE); });
        mat_editor_run();
        EXPECT_EQ(after_cancel, "");
        EXPECT_EQ(after_pick, "pal.pal pal.pal* ");
        EXPECT_EQ(materials, "blue wood ");
        EXPECT_TRUE(window_true_colour);
        EXPECT_TRUE(marked);
        EXPECT_EQ(refused, "   Load of pattern file failed.|" + dir + "junk.rgb");
        EXPECT_EQ(pattern_after_refusal, "(None)");
        EXPECT_EQ(pattern, "sky.rgb sky.rgb");
        EXPECT_EQ(pattern_after_cancel, "sky.rgb sky.rgb");
        EXPECT_EQ(bump, "sky.rgb sky.rgb");
        EXPECT_TRUE(pentone_on);
        EXPECT_FALSE(pentone_off);
        EXPECT_EQ(bars_before, 0xFFFFFFu);
        EXPECT_EQ(bars_after, 0u);  // the Diffuse ramp starts black
        EXPECT_EQ(wood_listed, "wood.rgb ");  // the panel lists the pattern's directory
        EXPECT_EQ(moved_palette, "");
        EXPECT_EQ(moved_palettes, "deep.pal ");
        EXPECT_EQ(moved_materials, "");
        EXPECT_EQ(editor_palette_dir(), dir + "sub/");

        // The chooser of blue in the true-colour window, column by column (the swatch
        // carries the numbers, which the model leaves out), against its documented look
        // over the form's grey.
        ASSERT_FALSE(pixels.empty());
        const int x = chooser[0], y = chooser[1], w = chooser[2], h = chooser[3];
        const int bh = h / 3, cw = (w - h) / 2, top = h % 3 == 2 ? 1 : 0;
        const std::string look = ::testing::TempDir() + "true_colour_chooser_look.ppm";
        char command[1024];
        std::snprintf(command, sizeof command,
                      "/usr/bin/python3 " MATED_TEST_DIR "/chooser_look.py '%s' %d %d 0 0 %d %d %.17g %.17g %.17g %06x",
                      look.c_str(), w, h, w, h, double(blue[0]), double(blue[1]), double(blue[2]), kFormGrey);
        ASSERT_EQ(std::system(command), 0) << command;
        const int columns[2] = {0, cw + h};
        for (int c = 0; c < 2; ++c) {
          const std::string name = ::testing::TempDir() + "true_colour_chooser_" + std::to_string(c);
          const POINT at{origin.x + x + columns[c], origin.y + y + top};
          ASSERT_TRUE(write_area(name + ".ppm", pixels, at, cw, 3 * bh));
          char crop[1024];
          std::snprintf(crop, sizeof crop, "/usr/bin/convert '%s' -crop %dx%d+%d+%d +repage '%s_look.ppm'",
                        look.c_str(), cw, 3 * bh, columns[c], top, name.c_str());
          ASSERT_EQ(std::system(crop), 0) << crop;
          EXPECT_EQ(differing_pixels(name + ".ppm", name + "_look.ppm"), 0) << c;
        }

        // The colour tables form: the table picker moved to tables/ (listed there), then
        // my.tbl picked (selected); the design file picker selects ref.dgn.
        std::string tables_listed, table_selected, table_after_cancel, design_selected;
        chain_after(300, [] { click_gadget(17); });
        chain_after(1500, [] { click_gadget(30); });
        chain_after(1500, [] { pick("tables"); });
        chain_after(1500, [&] {
          FI_form* form = centred_form();
          ASSERT_TRUE(form);
          tables_listed = row_of(form, 28, 0);
          click_gadget(30);
        });
        chain_after(1500, [] { pick("my.tbl"); });
        chain_after(1500, [&] {
          FI_form* form = centred_form();
          ASSERT_TRUE(form);
          table_selected = selected_rows(form, 28);
          click_gadget(30);
        });
        chain_after(1500, [] { pick("tables", false); });
        chain_after(1500, [&] {
          FI_form* form = centred_form();
          ASSERT_TRUE(form);
          table_after_cancel = row_of(form, 28, 0) + " " + selected_rows(form, 28);
          click_gadget(31);
        });
        chain_after(1500, [] { pick("ref.dgn"); });
        chain_after(1500, [&] {
          FI_form* form = centred_form();
          ASSERT_TRUE(form);
          design_selected = selected_rows(form, 24);
          key_after(300, VK_ESCAPE);
          key_after(1200, VK_ESCAPE);
        });
        mat_editor_run();
        EXPECT_EQ(tables_listed, "my.tbl");
        EXPECT_EQ(table_selected, "my.tbl ");
        EXPECT_EQ(table_after_cancel, "my.tbl my.tbl ");
        EXPECT_EQ(design_selected, "ref.dgn ");

        // The assignment form: the palette picker, cancelled, then back up to pal.pal from
        // sub/ (its materials listed); the design file picker selects plan.dgn.
        std::string as_cancel, as_palette, as_materials, as_design;
        chain_after(300, [] { click_gadget(15); });
        chain_after(1500, [] { click_gadget(48); });
        chain_after(1500, [] { pick("pal.pal", false); });
        chain_after(1500, [&] {
          FI_form* form = centred_form();
          ASSERT_TRUE(form);
          as_cancel = text_of(form, 40) + "|" + editor_palette_dir();
          click_gadget(48);
        });
        chain_after(1500, [] { pick("../pal.pal"); });
        chain_after(1500, [&] {
          FI_form* form = centred_form();
          ASSERT_TRUE(form);
          as_palette = text_of(form, 40) + " " + editor_palette_dir();
          int n = 0;
          FIg_get_num_rows(form, 44, &n);
          for (int row = 0; row < n; ++row) as_materials += row_of(form, 44, row) + " ";
          click_gadget(39);
        });
        chain_after(1500, [] { pick("plan.dgn"); });
        chain_after(1500, [&] {
          FI_form* form = centred_form();
          ASSERT_TRUE(form);
          as_design = selected_rows(form, 24);
          key_after(300, VK_ESCAPE);
          key_after(1200, VK_ESCAPE);
        });
        mat_editor_run();
        EXPECT_EQ(as_cancel, "|" + dir + "sub/");
        EXPECT_EQ(as_palette, "pal.pal " + dir);
        EXPECT_EQ(as_materials, "blue wood ");
        EXPECT_EQ(as_design, "plan.dgn ");

        // The rendering parameters form: each image field lists the pattern directory's
        // raster files (imgs/, where the wood pattern took it); the front picker, moved up
        // to sky.rgb, fills its field and moves its slot alone; the picker for all six, in
        // imgs/ still, fills them all, and every field saves with the directory it was
        // picked from; Cancel on the back picker keeps its field; saved for ref.dgn.
        std::string front_list, front, all_six, all_lists, back_after_cancel, params_design;
        chain_after(300, [] { click_gadget(16); });
        chain_after(1500, [&] {
          FI_form* form = centred_form();
          ASSERT_TRUE(form);
          front_list = list_rows(form, 74);
          click_gadget(75);
        });
        chain_after(1500, [] { pick("../sky.rgb"); });
        chain_after(1500, [&] {
          FI_form* form = centred_form();
          ASSERT_TRUE(form);
          front = text_of(form, 74) + " " + list_rows(form, 74) + "| " + list_rows(form, 77);
          click_gadget(93);
        });
        chain_after(1500, [] { pick("wood.rgb"); });
        chain_after(1500, [&] {
          FI_form* form = centred_form();
          ASSERT_TRUE(form);
          for (int field : {74, 77, 80, 83, 86, 89}) all_six += text_of(form, field) + " ";
          all_lists = list_rows(form, 74);
          click_gadget(78);
        });
        chain_after(1500, [] { pick("sky.rgb", false); });
        chain_after(1500, [&] {
          FI_form* form = centred_form();
          ASSERT_TRUE(form);
          back_after_cancel = text_of(form, 77);
          click_gadget(70);
        });
        chain_after(1500, [] { pick("plan.dgn"); });
        chain_after(1500, [&] {
          FI_form* form = centred_form();
          ASSERT_TRUE(form);
          params_design = selected_rows(form, 50);
          FIg_set_row_select(form, 50, 0, 0, 0);
          FIg_set_row_select(form, 50, 1, 0, 1);
          key_after(300, VK_RETURN);
          key_after(1200, VK_ESCAPE);
        });
        mat_editor_run();
        EXPECT_EQ(front_list, "wood.rgb ");
        EXPECT_EQ(front, "sky.rgb junk.rgb sky.rgb* | wood.rgb ");
        EXPECT_EQ(all_six, "wood.rgb wood.rgb wood.rgb wood.rgb wood.rgb wood.rgb ");
        EXPECT_EQ(all_lists, "wood.rgb* ");
        EXPECT_EQ(back_after_cancel, "wood.rgb");
        EXPECT_EQ(params_design, "plan.dgn ");
        EXPECT_TRUE(host().applied.empty());  // saved for the reference file
        EXPECT_EQ(editor_popup_depth(), 0);
      },
      kTrueColourDepth);
  plat_chdir(before);
  ASSIGNMENTS* ref = read_assignments((dir + "Designs/ref.mat").c_str());
  ASSERT_TRUE(ref);
  const char* images[6] = {ref->parameters.top,  ref->parameters.bottom, ref->parameters.right,
                           ref->parameters.left, ref->parameters.front,  ref->parameters.back};
  for (const char* image : images) {
    ASSERT_TRUE(image);
    EXPECT_EQ(std::string(image), dir + "imgs/wood.rgb");
  }
  assign_remove(ref);
  // Cancel left the palette as it was.
  PALETTE* p = read_palette((dir + "pal.pal").c_str());
  ASSERT_TRUE(p);
  MATERIAL* m = palette_search(p, "blue");
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->properties.pattern);
  palette_remove(p);
  mater_cleanup();
}

}  // namespace
