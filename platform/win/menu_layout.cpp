// The layout of menus on the screen, measured in the menu font: the bar's items along the
// frame's menu row and a pop-up's items stacked inside its border. Read with the window
// system's lock held; nothing here draws.

#include "platform/win/menu_layout.h"

#include <algorithm>

#include "platform/win/font.h"
#include "platform/win/gdi_text.h"

namespace platwin {

namespace {

// The engine keeps the fonts it opened, so this is a look-up after the first call. A
// missing font file measures every text as 0 wide; the text calls that draw say why.
std::shared_ptr<const Font> menu_font() {
  FontRequest request;
  request.face = kMenuFace;
  request.height = kMenuFontHeight;
  std::string error;
  return font_open(request, &error);
}

bool layout_inside(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

void split(const std::string& text, std::string* label, std::string* accelerator) {
  const size_t tab = text.find('\t');
  *label = text.substr(0, tab);
  *accelerator = tab == std::string::npos ? std::string() : text.substr(tab + 1);
}

int item_height(const MenuItem& item) {
  return (item.flags & MF_SEPARATOR) ? kSeparatorHeight : metric(SM_CYMENU);
}

}  // namespace

int menu_text_width(const std::string& text) {
  if (text.empty()) return 0;
  const auto font = menu_font();
  if (!font) return 0;
  return layout_text(*font, text.data(), int(text.size()), RECT{}, DT_SINGLELINE | DT_CALCRECT)
      .bounds.right;
}

MenuView popup_view(uintptr_t menu) {
  MenuView view;
  const Menu* m = find_menu(menu);
  if (!m) return view;
  int widest_label = 0, widest_accelerator = 0, y = kPopupBorder;
  for (const MenuItem& item : m->items) {
    MenuItemView v;
    v.flags = item.flags;
    if (!(item.flags & MF_SEPARATOR)) split(item.text, &v.label, &v.accelerator);
    widest_label = std::max(widest_label, menu_text_width(v.label));
    widest_accelerator = std::max(widest_accelerator, menu_text_width(v.accelerator));
    v.rect.top = y;
    y += item_height(item);
    v.rect.bottom = y;
    view.items.push_back(std::move(v));
  }
  const int inside_width = kCheckColumn + widest_label +
                           (widest_accelerator > 0 ? kAcceleratorGap + widest_accelerator : 0) +
                           kArrowColumn;
  view.width = inside_width + 2 * kPopupBorder;
  view.height = y + kPopupBorder;
  for (MenuItemView& v : view.items) {
    v.rect.left = kPopupBorder;
    v.rect.right = kPopupBorder + inside_width;
  }
  view.highlighted = m->highlighted;
  return view;
}

MenuView bar_view(const Window* w) {
  MenuView view;
  if (!has_menu_bar(w)) return view;
  const Menu* m = find_menu(w->menu);
  const Insets in = frame_insets(w->style, w->ex_style);
  int x = in.x;
  const int top = menu_bar_offset(w->style, w->ex_style);
  for (const MenuItem& item : m->items) {
    MenuItemView v;
    v.flags = item.flags;
    split(item.text, &v.label, &v.accelerator);
    v.rect = RECT{x, top, x + menu_text_width(v.label) + 2 * kBarItemPad, top + metric(SM_CYMENU)};
    x = v.rect.right;
    view.items.push_back(std::move(v));
  }
  view.width = w->rect->right - w->rect->left;
  view.height = metric(SM_CYMENU);
  view.highlighted = m->highlighted;
  return view;
}

int bar_item_at(const Window* w, POINT screen) {
  const RECT r = screen_rect(w);
  const POINT p{screen.x - r.left, screen.y - r.top};
  const MenuView view = bar_view(w);
  const Insets in = frame_insets(w->style, w->ex_style);
  // Items cut off by the frame's right side answer only where they show.
  if (p.x >= view.width - in.x) return -1;
  for (size_t i = 0; i < view.items.size(); ++i)
    if (layout_inside(view.items[i].rect, p)) return static_cast<int>(i);
  return -1;
}

bool is_menu_window(const Window* w) { return w && w->cls && w->cls->atom == kMenuAtom; }

}  // namespace platwin
