// The icon menu's picture in the menu window, found as the menu program's files are
// (menu.kxb and menu.rgb in the current directory, else under <root>/scout/). The entry
// file must be there, but its hot spots are not read: no entry is drawn or current.

#include "scout/icon_menu.h"

#include <cstdio>
#include <string>

#include "platform/paths.h"
#include "scout/commands.h"
#include "scout/temp_draw.h"
#include "scout/view_record.h"
#include "scout/viewer_state.h"

namespace {
constexpr char kEntryFile[] = "menu.kxb";
constexpr char kPicture[] = "menu.rgb";
}  // namespace

int load_icon_menu(viewer_view* menu) {
  std::string picture = kPicture;
  FILE* entries = plat_fopen(kEntryFile, "rb");
  if (!entries) {
    const std::string dir = viewer().root_dir + "/scout/";
    picture = dir + kPicture;
    entries = plat_fopen((dir + kEntryFile).c_str(), "rb");
  }
  if (!entries) return 0;
  std::fclose(entries);
  return show_image_in_view(menu, picture.c_str());
}

void draw_menu_entries() {}

menu_entry* menu_entries() { return nullptr; }

void hide_value_box() { commands().value_box_shown = 0; }
