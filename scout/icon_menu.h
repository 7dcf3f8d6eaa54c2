// The icon menu: its picture shown in the menu window. The picture comes from menu.rgb
// beside a menu.kxb in the current directory, else from <root>/scout/. Its hot spots (the
// entries of menu.kxb with their dials and sliders) are not laid over it yet: the entry
// list stays empty, and so no entry is ever current.
#pragma once

struct viewer_view;
struct menu_entry;

// 1 when the menu's picture is shown; 0 when the entry file or the picture is missing.
int load_icon_menu(viewer_view* menu);
void draw_menu_entries();
// The entries in file order (none yet).
menu_entry* menu_entries();
void hide_value_box();
