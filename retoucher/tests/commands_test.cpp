// The command table and the main window's menu against the editor's documented tables:
// every record's keyin and bound menu id in order, lookups by name and id, and the menu
// resource's pop-ups, items, ids and texts in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/window.h"
#include "retoucher/commands.h"
#include "retoucher/retoucher.h"

namespace {

// Holds the expected commands and menu as two constant arrays and compares the running program
// with them, row by row. Menu ids are not read until reset_retoucher and then bind_menu_commands
// have run, an order all four tests keep. The menu side loads the resource, and walk flattens its
// tree into rows that line up with kMenu by index. The last test then joins the two sides by
// looking up each menu item's id among the bound commands.
struct Row {
  const char* name;
  int menu_id;  // 0: no menu item
};
// Position matters: row i is compared with record i of the command table, so a command added in
// the middle must be added here at the same place. The ids do not rise with the rows; replace_band
// (40003) stands before save_image (40001). A row that gains or loses an id also changes the total
// of 69 checked below.
const Row kTable[] = {
    {"read_bin", 0},
    {"read_tiled_bin", 0},
    {"read_tiled_bin_big", 0},
    {"read_raw_gray", 0},
    {"read_raw_gray_big", 0},
    {"read_raw_color", 0},
    {"read_raw_color_big", 0},
    {"read_cot_gray", 0},
    {"read_cot_gray_big", 0},
    {"read_cot_gray_rect", 0},
    {"read_tiled_cot_gray", 0},
    {"read_tiled_cot_gray_big", 0},
    {"read_cot_color", 0},
    {"read_cot_color_big", 0},
    {"read_cot_color_rect", 0},
    {"read_tiled_cot_color", 0},
    {"read_tiled_cot_color_big", 0},
    {"read_cot_color_index", 0},
    {"read_cot_color_index_big", 0},
    {"read_cot_color_index_rect", 0},
    {"read_rgb", 0},
    {"read_rgb_big", 0},
    {"read_rgb_rect", 0},
    {"read_tiled_rgb", 0},
    {"read_tiled_rgb_big", 0},
    {"read_image", 40000},
    {"replace_band", 40003},
    {"save_image", 40001},
    {"write_image", 40002},
    {"read_raw_single", 0},
    {"read_cot_single", 0},
    {"write_bin", 0},
    {"write_bin_rect", 0},
    {"write_cot", 0},
    {"write_cot_rect", 0},
    {"write_cot_blocks", 0},
    {"write_rle", 0},
    {"write_rle_rect", 0},
    {"write_t29", 0},
    {"write_t29_rect", 0},
    {"write_raw", 0},
    {"write_raw_rect", 0},
    {"write_rgb", 0},
    {"write_rgb_rect", 0},
    {"write_rgb_single", 0},
    {"write_rgb_single_rect", 0},
    {"set_fwrite_range", 0},
    {"set_fwrite_tile_size", 0},
    {"set_fwrite_incr", 0},
    {"set_path_name", 40004},
    {"set_mem_limit", 0},
    {"set_tile_size", 0},
    {"zoom_in", 40017},
    {"zoom_out", 40018},
    {"center", 40014},
    {"area", 40015},
    {"fit", 40016},
    {"zoom_out_full", 40066},
    {"set_active_window", 40063},
    {"display_overview", 40064},
    {"detail_win", 0},
    {"toggle_grid", 40020},
    {"enable_grid", 0},
    {"disable_grid", 0},
    {"grid_color", 40058},
    {"highlight_color", 40059},
    {"redraw_win", 40067},
    {"redraw_all", 40068},
    {"erase_win", 0},
    {"push_win", 0},
    {"pop_win", 0},
    {"restore_windows", 40065},
    {"reset_vlt", 0},
    {"reset_hist", 40055},
    {"collect_hist_full", 40052},
    {"collect_hist_area", 40053},
    {"set_sampling_incr", 0},
    {"reset_sampling_incr", 0},
    {"toggle_hist", 40021},
    {"display_hist", 0},
    {"equalize_full_hist", 40049},
    {"equalize_clip_in_hist", 40050},
    {"equalize_clip_in_out_hist", 40051},
    {"stretch_full_hist", 40046},
    {"stretch_clip_in_hist", 40047},
    {"stretch_clip_in_out_hist", 40048},
    {"stretch_hist_1percent", 0},
    {"stretch_hist_2percent", 0},
    {"stretch_hist_other", 0},
    {"stretch_hist_1percent_clip_out", 0},
    {"stretch_hist_2percent_clip_out", 0},
    {"stretch_hist_other_clip_out", 0},
    {"piecewise_stretch_hist", 0},
    {"piecewise_equalize_hist", 0},
    {"scale_hist", 0},
    {"shift_hist", 0},
    {"enable_recursion", 0},
    {"disable_recursion", 0},
    {"tune", 40054},
    {"hue_repl", 40026},
    {"mod_pixel_hue", 40010},
    {"mod_pixel_color", 40011},
    {"blurr", 40012},
    {"text_setup", 40057},
    {"place_text", 40044},
    {"graphics", 40045},
    {"cut", 40008},
    {"toggle_cut", 40022},
    {"display_cut", 0},
    {"cut_bgcolor", 40061},
    {"paste", 40009},
    {"tint", 40013},
    {"refetch_file", 40007},
    {"undo", 40006},
    {"toggle_undo", 40056},
    {"enable_undo", 0},
    {"disable_undo", 0},
    {"clear_xform_mtx", 0},
    {"clear_orientation", 0},
    {"set_xform_mtx", 0},
    {"split_screen_enable", 40062},
    {"split_screen_disable", 0},
    {"toggle_couple", 40060},
    {"split_screen_decouple", 0},
    {"split_screen_couple", 0},
    {"dual_screen_enable", 0},
    {"band_on", 0},
    {"band_off", 0},
    {"swap_red_green", 40036},
    {"swap_red_blue", 40037},
    {"swap_green_blue", 40038},
    {"red_to_mono", 40039},
    {"green_to_mono", 40040},
    {"blue_to_mono", 40041},
    {"mono_to_color", 40042},
    {"num_planes", 0},
    {"eight_planes", 0},
    {"nine_planes", 0},
    {"draw_vector_c", 0},
    {"draw_vector_s", 0},
    {"draw_symbol", 0},
    {"define_density_slice", 0},
    {"spectrum12_full", 0},
    {"spectrum12_clip", 0},
    {"spectrum6_full", 0},
    {"spectrum6_clip", 0},
    {"ramp12_full", 0},
    {"ramp12_clip", 0},
    {"ramp6_full", 0},
    {"ramp6_clip", 0},
    {"density_slice_on", 0},
    {"density_slice_off", 0},
    {"reset_density_slice", 0},
    {"density_slice_to_3_bands", 0},
    {"density_slice_color_edit", 0},
    {"show_reserved", 0},
    {"linearize", 40043},
    {"debug_display_mode", 0},
    {"debug_window", 0},
    {"debug_band", 0},
    {"debug_hist", 0},
    {"test_gamma", 0},
    {"quit", 40005},
    {"edge_det", 40031},
    {"edge_enh", 40028},
    {"smoothing", 40027},
    {"rgbihs", 40023},
    {"ihsrgb", 40024},
    {"roberts", 40029},
    {"sobel", 40030},
    {"apply", 0},
    {"invert", 40025},
    {"transpose", 40033},
    {"flip", 40034},
    {"mirror", 40035},
    {"rotate", 40032},
    {"splice2", 0},
    {"show_intensity", 40019},
};

// One line of the flattened menu, used both for the expected rows and for those walk collects.
struct MenuRow {
  // 0 for the pop-ups on the menu bar, and one more for each pop-up that encloses the row.
  int depth;
  char kind;  // P pop-up, S separator, I item
  // Command id of an item; pop-ups and separators carry 0.
  int id;
  // Set in kMenu, but null in the rows from walk, which returns its texts in a separate vector.
  const char* text;
};
// Depth-first order: a pop-up comes first, then its contents one level deeper. "&Modify Pixel" at
// depth 1 is followed by "&Hue..." and "&Color..." at depth 2, and the return to depth 1 at
// "&Blur..." closes it. Texts are not unique, since "&Undo" is both 40006 under Edit and 40056
// under Options, so the id tells items apart.
const MenuRow kMenu[] = {
    {0, 'P', 0, "&File"},
    {1, 'I', 40000, "&Open..."},
    {1, 'I', 40062, "Open &Dual..."},
    {1, 'I', 40007, "&Re-Read"},
    {1, 'I', 40001, "&Save"},
    {1, 'I', 40002, "Save &As..."},
    {1, 'S', 0, ""},
    {1, 'I', 40003, "Replace &Band..."},
    {1, 'S', 0, ""},
    {1, 'I', 40004, "Set &Path..."},
    {1, 'S', 0, ""},
    {1, 'I', 40005, "E&xit"},
    {0, 'P', 0, "&Edit"},
    {1, 'I', 40006, "&Undo"},
    {1, 'S', 0, ""},
    {1, 'I', 40008, "&Cut..."},
    {1, 'I', 40009, "&Paste..."},
    {1, 'S', 0, ""},
    {1, 'P', 0, "&Modify Pixel"},
    {2, 'I', 40010, "&Hue..."},
    {2, 'I', 40011, "&Color..."},
    {1, 'I', 40012, "&Blur..."},
    {1, 'I', 40013, "&Tint..."},
    {0, 'P', 0, "&View"},
    {1, 'I', 40014, "&Center"},
    {1, 'I', 40015, "&Area"},
    {1, 'I', 40016, "&Fit"},
    {1, 'I', 40017, "Zoom &In"},
    {1, 'I', 40018, "Zoom &Out"},
    {1, 'I', 40066, "O&riginal Size"},
    {1, 'S', 0, ""},
    {1, 'I', 40019, "In&tensity"},
    {1, 'I', 40020, "&Grid"},
    {1, 'I', 40021, "&Histogram"},
    {1, 'I', 40064, "O&verview"},
    {1, 'I', 40022, "Cut &Buffer"},
    {0, 'P', 0, "&Transforms"},
    {1, 'P', 0, "&Color Transforms"},
    {2, 'I', 40023, "&RGB to IHS"},
    {2, 'I', 40024, "&IHS to RGB"},
    {2, 'I', 40025, "In&vert"},
    {1, 'I', 40026, "&Hue Replacement..."},
    {1, 'I', 40027, "&Smoothing..."},
    {1, 'I', 40028, "&Edge &Enhancement..."},
    {1, 'P', 0, "Edge &Detectors"},
    {2, 'I', 40029, "&General"},
    {2, 'I', 40030, "&Orthogonal"},
    {2, 'I', 40031, "&Directional..."},
    {1, 'P', 0, "Ge&ometry"},
    {2, 'I', 40032, "&Rotate"},
    {2, 'I', 40033, "&Transpose"},
    {2, 'I', 40034, "&Flip"},
    {2, 'I', 40035, "&Mirror"},
    {1, 'P', 0, "S&wap"},
    {2, 'I', 40036, "&Red <--> Green"},
    {2, 'I', 40037, "Red <--> &Blue"},
    {2, 'I', 40038, "&Green <--> Blue"},
    {1, 'P', 0, "&Mono"},
    {2, 'I', 40039, "&Red"},
    {2, 'I', 40040, "&Green"},
    {2, 'I', 40041, "&Blue"},
    {2, 'I', 40042, "&Off"},
    {1, 'I', 40043, "&Gamma..."},
    {0, 'P', 0, "&Place"},
    {1, 'I', 40044, "&Text..."},
    {1, 'I', 40045, "&Graphics..."},
    {0, 'P', 0, "&Histogram"},
    {1, 'P', 0, "&Linear Stretch"},
    {2, 'I', 40046, "&Full..."},
    {2, 'I', 40047, "Clip &In..."},
    {2, 'I', 40048, "Clip In/&Out..."},
    {1, 'P', 0, "&Nonlinear Stretch"},
    {2, 'I', 40049, "&Full..."},
    {2, 'I', 40050, "Clip &In..."},
    {2, 'I', 40051, "Clip In/&Out..."},
    {1, 'P', 0, "&Collect"},
    {2, 'I', 40052, "&Full Data Set"},
    {2, 'I', 40053, "&Screen Area"},
    {1, 'I', 40054, "&Tune..."},
    {1, 'I', 40055, "&Reset"},
    {0, 'P', 0, "&Options"},
    {1, 'I', 40056, "&Undo"},
    {1, 'I', 40057, "&Text Attributes..."},
    {1, 'I', 40058, "&Grid Color..."},
    {1, 'I', 40059, "&Highlight Color..."},
    {1, 'I', 40060, "&Couple Dual Windows"},
    {1, 'I', 40061, "&Cut Mask..."},
    {0, 'P', 0, "&Window"},
    {1, 'I', 40063, "&Activate"},
    {1, 'I', 40067, "&Refresh"},
    {1, 'I', 40068, "Re&fresh All"},
    {1, 'I', 40065, "Re&store All"},
};

TEST(CommandTable, RecordsAndBoundIdsFollowTheTable) {
  reset_retoucher();
  bind_menu_commands();
  const RtCommand* table = command_table();
  // Has to stop the test on a mismatch, because the loop below indexes both tables with the same i
  // and a shorter command table would be read past its end.
  ASSERT_EQ(command_count(), int(std::size(kTable)));
  int bound = 0;
  for (size_t i = 0; i < std::size(kTable); ++i) {
    EXPECT_STREQ(table[i].name, kTable[i].name) << i;
    EXPECT_EQ(table[i].menu_id, kTable[i].menu_id) << kTable[i].name;
    // Required of unbound commands too: a menu id of 0 means only that no menu item starts the
    // command, not that it does nothing.
    EXPECT_NE(table[i].handler, nullptr) << kTable[i].name;
    // The comparison adds 1 for a bound row and 0 for the others. It counts the expected rows, not
    // the program's records, which are matched to them one by one above.
    bound += kTable[i].menu_id != 0;
  }
  // The ids run from 40000 to 40068 without a gap, each used once, which makes 69. A mistaken edit
  // of kTable shows up here even if the command table was changed in the same way.
  EXPECT_EQ(bound, 69);
  EXPECT_EQ(std::string(table[std::size(kTable)].name), "");
  // One more record lies behind the counted ones and has no handler, so command_count does not
  // include it.
  EXPECT_EQ(table[std::size(kTable)].handler, nullptr);
}

TEST(CommandTable, LookupsAreExactAndStopAtTheEnd) {
  reset_retoucher();
  bind_menu_commands();
  EXPECT_EQ(find_command("quit")->menu_id, 40005);
  // Matching respects case: "quit" finds its record and "Quit" gives null.
  EXPECT_EQ(find_command("Quit"), nullptr);
  EXPECT_EQ(find_command(""), nullptr);
  EXPECT_STREQ(find_menu_command(40062)->name, "split_screen_enable");
  EXPECT_EQ(find_menu_command(0), nullptr) << "unbound records never match id 0";
  // An unknown name leaves the bindings as they were.
  bind_menu_command("no_such_command", 40000);
  // 40000 was passed with the unknown name on purpose: it already belongs to read_image, so a
  // binding made or cleared by mistake would change this answer.
  EXPECT_STREQ(find_menu_command(40000)->name, "read_image");
}

TEST(CommandTable, QuitFromTheMenuSetsTheFlag) {
  reset_retoucher();
  bind_menu_commands();
  // Checked before the command runs, so that the true value below can only come from
  // run_menu_command and not from state left by an earlier test.
  EXPECT_FALSE(rt().quit);
  // The id goes in as a menu choice would supply it; 40005 is bound to "quit", whose handler
  // raises the flag and returns here.
  run_menu_command(40005);
  EXPECT_TRUE(rt().quit);
}

// Appends one entry to out and one to texts for every menu position, so the same index describes
// the same entry in both. The caller passes depth 0 for the bar, and each recursion adds 1.
void walk(HMENU menu, int depth, std::vector<MenuRow>* out, std::vector<std::string>* texts) {
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    // Zeroed so that an entry without text reads as empty. The size includes the terminator, so a
    // text longer than 127 characters would arrive cut short.
    char text[128] = {};
    GetMenuString(menu, UINT(i), text, int(sizeof text), MF_BYPOSITION);
    // Copied into a string because the buffer lasts for one pass of the loop only; a pointer to it
    // kept in MenuRow would dangle.
    texts->push_back(text);
    // GetSubMenu gives null for items and separators, so this test alone picks out the pop-ups.
    if (HMENU sub = GetSubMenu(menu, i)) {
      // Must be stored before the recursion, as its text was, or the contents would come ahead of
      // their pop-up and the two vectors would fall out of step.
      out->push_back({depth, 'P', 0, nullptr});
      walk(sub, depth + 1, out, texts);
    } else {
      // Asked only of entries without a submenu, since for a pop-up GetMenuItemID returns -1 and
      // not a usable id.
      const UINT id = GetMenuItemID(menu, i);
      // Both conditions are needed: an entry with id 0 that does have a text is recorded as an
      // item, and so fails against kMenu instead of passing as a separator.
      const bool separator = id == 0 && texts->back().empty();
      out->push_back({depth, separator ? 'S' : 'I', separator ? 0 : int(id), nullptr});
    }
  }
}

TEST(MainMenu, ResourceHoldsTheItemsInOrder) {
  HMENU menu = LoadMenu(nullptr, MAKEINTRESOURCE(RT_MENU_RESOURCE));
  ASSERT_NE(menu, nullptr);
  std::vector<MenuRow> rows;
  std::vector<std::string> texts;
  walk(menu, 0, &rows, &texts);
  // Guards the indexing of kMenu below, and a missing or extra entry is reported once here instead
  // of as a mismatch on each row after it.
  ASSERT_EQ(rows.size(), std::size(kMenu));
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].depth, kMenu[i].depth) << i;
    EXPECT_EQ(rows[i].kind, kMenu[i].kind) << i << " " << kMenu[i].text;
    EXPECT_EQ(rows[i].id, kMenu[i].id) << i << " " << kMenu[i].text;
    // Compares characters, not pointers, and includes the ampersands that mark the access keys, so
    // moving one from "E&xit" to "&Exit" fails.
    EXPECT_EQ(texts[i], kMenu[i].text) << i;
  }
  // Every item of the menu starts a command of the table.
  reset_retoucher();
  bind_menu_commands();
  // Goes over kMenu because its rows have texts for the failure message; the checks above have
  // already matched it to the resource.
  for (const MenuRow& m : kMenu)
    if (m.kind == 'I') {
      EXPECT_NE(find_menu_command(m.id), nullptr) << m.text;
    }
  // The loaded menu was never attached to a window, so it has to be released here; its pop-ups go
  // with it.
  DestroyMenu(menu);
}

}  // namespace
