// Where menus lie on the screen: the items of a window's menu bar and of a pop-up, measured
// in the menu font. The painting (menu_paint.cpp, and the frame's bar row) and every hit
// test of the menu loop read this one layout, so a press finds an item exactly where it
// was drawn. docs/platform.md ("Menus", "Layout and look") describes it.
#pragma once

#include <string>
#include <vector>

#include "platform/win/window_internal.h"

namespace platwin {

// The menu font: "MS Sans Serif" at this character height (DejaVu Sans, 11 pixels per em).
constexpr const char* kMenuFace = "MS Sans Serif";
constexpr int kMenuFontHeight = -11;
constexpr int kBarItemPad = 6;        // each side of a bar item's label
constexpr int kCheckColumn = 16;      // left of a pop-up item's label: the check mark's room
constexpr int kArrowColumn = 16;      // right of its accelerator text: the arrow's room
constexpr int kAcceleratorGap = 16;   // between the widest label and the widest accelerator
constexpr int kPopupBorder = 2;       // a line and one pixel of the face
constexpr int kSeparatorHeight = 8;
constexpr int kSeparatorLineRow = 3;  // the separator's line, from its top
// The pop-up window class, a system class like the dialog's.
constexpr ATOM kMenuAtom = 32768;
constexpr const char* kMenuClassName = "#32768";

// One item as laid out: its rectangle in the menu's own coordinates (a bar: the window's;
// a pop-up: its window's), its texts split at the first tab, and its flags.
struct MenuItemView {
  RECT rect;
  std::string label, accelerator;
  UINT flags = 0;
};
struct MenuView {
  std::vector<MenuItemView> items;
  int width = 0, height = 0;  // a pop-up's window size
  int highlighted = -1;
};

// The widths of a text as DrawText measures it in the menu font ('&' prefixes taken out).
int menu_text_width(const std::string& text);

// A pop-up's items and its window's size. Call with the lock held; an unknown menu gives
// an empty view.
MenuView popup_view(uintptr_t menu);
// The items of a window's menu bar, in window coordinates (empty without a bar).
MenuView bar_view(const Window* w);
// The bar item under a screen point, or -1.
int bar_item_at(const Window* w, POINT screen);

// The pop-up window's procedure (menu_paint.cpp) and its class, registered once.
void register_menu_class();
// Whether a window is one of the menu loop's pop-up windows.
bool is_menu_window(const Window* w);

// Draws a pop-up or a bar row on a DC (window coordinates of the view); no lock held.
void draw_popup(HDC dc, const MenuView& view);
void draw_bar(HDC dc, const MenuView& view, const RECT& row);
// Paints the bar row of a window at once, as the frame painting does; the lock is let go
// while it draws.
void paint_menu_bar(Lock& lock, uint32_t handle);

}  // namespace platwin
