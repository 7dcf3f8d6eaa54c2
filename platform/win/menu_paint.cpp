// Menus drawn on the screen from their layout (menu_layout.h): the pop-up windows of the
// menu loop (class "#32768") and the items of a window's menu bar. The look is plain and
// fixed, in the system colours: labels in the menu font, accelerator texts right-aligned,
// '&' letters underlined, grey items in the grey text colour, check marks, separators and
// the arrows of items that open a pop-up.

#include <cstring>

#include "platform/win/gdi.h"
#include "platform/win/gdi_text.h"
#include "platform/win/menu_layout.h"

namespace platwin {

namespace {

// The check mark and the arrow as rows of pixels ('#' set), placed from the item's
// top-left corner (the arrow from its right side).
constexpr int kMarkSize = 7;
constexpr const char* kCheckMark[kMarkSize] = {"......#", ".....##", "#...###", "##.###.",
                                               "#####..", ".###...", "..#...."};
constexpr int kCheckLeft = 4, kMarkTop = 6;
constexpr int kArrowWidth = 4, kArrowFromRight = 10;

// The menu font selected in a DC for as long as the scope lasts.
class MenuFont {
 public:
  explicit MenuFont(HDC dc) : dc_(dc) {
    LOGFONT f;
    f.lfHeight = kMenuFontHeight;
    std::strncpy(f.lfFaceName, kMenuFace, LF_FACESIZE - 1);
    font_ = CreateFontIndirect(&f);
    old_ = SelectObject(dc_, font_);
    TEXTMETRIC m;
    if (GetTextMetrics(dc_, &m)) cell_ = m.tmHeight;
  }
  ~MenuFont() {
    SelectObject(dc_, old_);
    DeleteObject(font_);
  }
  MenuFont(const MenuFont&) = delete;
  MenuFont& operator=(const MenuFont&) = delete;
  // Rows from an item's top to its text's cell: the cell centred in a menu row.
  int text_top() const { return (metric(SM_CYMENU) - cell_) / 2; }

 private:
  HDC dc_;
  HFONT font_ = nullptr;
  HGDIOBJ old_ = nullptr;
  int cell_ = 0;
};

void menu_fill(HDC dc, const RECT& r, int colour) { FillRect(dc, &r, GetSysColorBrush(colour)); }

// What an item's text is drawn in, from its state.
int text_colour(const MenuItemView& item, bool highlighted) {
  if (item.flags & MF_GRAYED) return COLOR_GRAYTEXT;
  return highlighted ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT;
}

void draw_text(HDC dc, const std::string& text, RECT r, UINT align, int colour) {
  if (text.empty()) return;
  SetTextColor(dc, GetSysColor(colour));
  DrawText(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_SINGLELINE | DT_NOCLIP | align);
}

// The check mark at the item's left, the arrow at its right.
void draw_marks(HDC dc, const MenuItemView& item, int colour) {
  const RECT& r = item.rect;
  HBRUSH ink = GetSysColorBrush(colour);
  if (item.flags & MF_CHECKED) {
    for (int y = 0; y < kMarkSize; ++y)
      for (int x = 0; x < kMarkSize; ++x)
        if (kCheckMark[y][x] == '#') {
          const RECT dot{r.left + kCheckLeft + x, r.top + kMarkTop + y,
                         r.left + kCheckLeft + x + 1, r.top + kMarkTop + y + 1};
          FillRect(dc, &dot, ink);
        }
  }
  if (item.flags & MF_POPUP) {
    // Column c covers rows c to 6 - c: a triangle pointing right.
    for (int c = 0; c < kArrowWidth; ++c) {
      const int x = r.right - kArrowFromRight + c;
      const RECT column{x, r.top + kMarkTop + c, x + 1, r.top + kMarkTop + kMarkSize - c};
      FillRect(dc, &column, ink);
    }
  }
}

LRESULT menu_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_ERASEBKGND:
      return 1;  // the painting covers every pixel
    case WM_PAINT: {
      MenuView view;
      {
        Lock lock(plat_clock_lock());
        if (Window* w = find(hwnd)) view = popup_view(w->shown_menu);
      }
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(hwnd, &paint);
      if (dc) draw_popup(dc, view);
      EndPaint(hwnd, &paint);
      return 0;
    }
    default:
      return DefWindowProc(hwnd, message, wparam, lparam);
  }
}

}  // namespace

void register_menu_class() {
  static const bool registered = [] {
    WNDCLASS wc;
    wc.lpfnWndProc = menu_window_proc;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_MENU + 1));
    wc.lpszClassName = kMenuClassName;
    return register_system_class(&wc, kMenuAtom, false) != 0;
  }();
  (void)registered;
}

void draw_popup(HDC dc, const MenuView& view) {
  if (view.width <= 0 || view.height <= 0) return;
  const RECT all{0, 0, view.width, view.height};
  menu_fill(dc, all, COLOR_MENU);
  FrameRect(dc, &all, GetSysColorBrush(COLOR_WINDOWFRAME));
  MenuFont font(dc);
  const int old_mode = SetBkMode(dc, TRANSPARENT);
  const COLORREF old_colour = GetTextColor(dc);
  for (size_t i = 0; i < view.items.size(); ++i) {
    const MenuItemView& item = view.items[i];
    const RECT& r = item.rect;
    if (item.flags & MF_SEPARATOR) {
      menu_fill(dc, RECT{r.left, r.top + kSeparatorLineRow, r.right, r.top + kSeparatorLineRow + 1},
           COLOR_GRAYTEXT);
      continue;
    }
    const bool highlighted = static_cast<int>(i) == view.highlighted;
    if (highlighted) menu_fill(dc, r, COLOR_HIGHLIGHT);
    const int colour = text_colour(item, highlighted);
    const int top = r.top + font.text_top();
    draw_text(dc, item.label, RECT{r.left + kCheckColumn, top, r.right, r.bottom}, DT_LEFT, colour);
    draw_text(dc, item.accelerator, RECT{r.left, top, r.right - kArrowColumn, r.bottom}, DT_RIGHT,
              colour);
    draw_marks(dc, item, colour);
  }
  SetTextColor(dc, old_colour);
  SetBkMode(dc, old_mode);
}

void draw_bar(HDC dc, const MenuView& view, const RECT& row) {
  menu_fill(dc, row, COLOR_MENU);
  const int saved = SaveDC(dc);
  // Items past the frame's right side are cut off there.
  IntersectClipRect(dc, row.left, row.top, row.right, row.bottom);
  MenuFont font(dc);
  const int old_mode = SetBkMode(dc, TRANSPARENT);
  for (size_t i = 0; i < view.items.size(); ++i) {
    const MenuItemView& item = view.items[i];
    const bool highlighted = static_cast<int>(i) == view.highlighted;
    if (highlighted) menu_fill(dc, item.rect, COLOR_HIGHLIGHT);
    const RECT& r = item.rect;
    draw_text(dc, item.label, RECT{r.left + kBarItemPad, r.top + font.text_top(), r.right, r.bottom},
              DT_LEFT, text_colour(item, highlighted));
  }
  SetBkMode(dc, old_mode);
  RestoreDC(dc, saved);
}

void paint_menu_bar(Lock& lock, uint32_t handle) {
  Window* w = find(handle);
  if (!w || !drawable(w) || (w->style & WS_MINIMIZE) || !has_menu_bar(w)) return;
  const MenuView view = bar_view(w);
  const Insets in = frame_insets(w->style, w->ex_style);
  const int top = menu_bar_offset(w->style, w->ex_style);
  const RECT row{in.x, top, view.width - in.x, top + metric(SM_CYMENU)};
  lock.unlock();
  HDC dc = GetWindowDC(hwnd_of(handle));
  if (dc) {
    draw_bar(dc, view, row);
    ReleaseDC(hwnd_of(handle), dc);
  }
  lock.lock();
}

}  // namespace platwin
