// The menu loop: tracks a window's menu bar, its system menu or a pop-up with the mouse
// and keys, shows each open pop-up as a window of its own, sends the notifications a
// program answers while a menu is open, and posts the chosen command. Headless, it runs on
// the input already injected; with a presenter it waits for the display's input.

#include <algorithm>
#include <cctype>

#include "platform/win/dialog.h"
#include "platform/win/dialog_internal.h"
#include "platform/win/input_script_internal.h"
#include "platform/win/menu_layout.h"
#include "platform/win/window_internal.h"

namespace platwin {

namespace {

constexpr WORD kMenuClosed = 0xFFFF;  // WM_MENUSELECT's flags when the menu closes
constexpr DWORD kPumpMs = 10;         // how often the loop calls a presenter's pump

struct MenuEvent {
  DWORD time = 0;
  bool mouse = false;
  bool down = false;  // a press (or a move when `move`)
  bool move = false;
  WPARAM key = 0;
  POINT pt;
};

// The next device event for the loop: a cooked input message that waits, else a raw
// event; false when there is none.
bool take_event(ThreadQueue* q, MenuEvent* e) {
  inject_due_input();
  if (!q->input.empty()) {
    const MSG m = q->input.front();
    q->input.pop_front();
    --sys().waiting[handle_of(m.hwnd)];
    q->keys = q->input_keys.front();
    q->input_keys.pop_front();
    UINT message = m.message;
    if (message >= WM_NCMOUSEMOVE && message <= WM_NCMBUTTONDBLCLK)
      message = message - WM_NCMOUSEMOVE + WM_MOUSEMOVE;
    e->mouse = message >= WM_MOUSEFIRST && message <= WM_MOUSELAST;
    e->time = m.time;
    e->pt = m.pt;
    e->key = m.wParam;
    e->move = message == WM_MOUSEMOVE;
    e->down = e->mouse ? (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN ||
                          message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDBLCLK)
                       : (message == WM_KEYDOWN || message == WM_SYSKEYDOWN);
    return true;
  }
  if (q->raw.empty()) return false;
  RawInput r = std::move(q->raw.front());
  q->raw.pop_front();
  q->keys = r.keys;
  e->mouse = r.mouse;
  e->time = r.time;
  e->pt = r.pt;
  e->key = r.key;
  e->move = r.mouse && r.message == WM_MOUSEMOVE;
  e->down = r.mouse ? (r.message == WM_LBUTTONDOWN || r.message == WM_RBUTTONDOWN)
                    : !(r.key_bits & kKeyReleaseBit);
  return true;
}

bool loop_inside(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

RECT offset(RECT r, int dx, int dy) {
  return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// Where a pop-up of this size goes when asked for at `at`: kept on the screen. A nested
// pop-up that would pass the right side opens at its parent's left side instead.
RECT place_popup(POINT at, int width, int height, const RECT* parent) {
  const int screen_w = metric(SM_CXSCREEN), screen_h = metric(SM_CYSCREEN);
  int x = at.x, y = at.y;
  if (x + width > screen_w) x = parent ? parent->left - width : screen_w - width;
  if (y + height > screen_h) y = screen_h - height;
  x = std::max(x, 0);
  y = std::max(y, 0);
  return RECT{x, y, x + width, y + height};
}

struct Level {
  uintptr_t menu = 0;
  RECT rect;  // on the screen
  int item = -1;
  bool system = false;
  uint32_t window = 0;  // the pop-up window that shows it
};

class MenuLoop {
 public:
  MenuLoop(Lock& lock, uint32_t owner, bool popup, bool notify)
      : lock_(lock), owner_(owner), popup_(popup), notify_(notify) {}

  // Tracks the window's menu bar: `open` the item to open (-1: the first highlighted).
  void run_bar(uintptr_t bar, int open, bool by_key) {
    bar_ = bar;
    if (!begin(bar)) return;
    if (open >= 0) open_bar_item(open, true, by_key);
    else highlight_bar(0);
    loop();
    end();
  }

  // Tracks a pop-up at a screen point (the system menu of `owner` when `system`).
  // `own_state`: the system greys the standard items by the window's state first.
  void run_popup(uintptr_t menu, POINT at, bool system, bool own_state) {
    if (!begin(menu)) return;
    if (own_state) update_system_items(menu);
    open_popup(menu, at, 0, system, nullptr);
    loop();
    end();
  }

  // The system menu was opened by a press on the system box at `time`: a second press
  // there within the double-click time closes the window, a later one closes the menu.
  void opened_from_box(DWORD time) {
    from_box_ = true;
    box_time_ = time;
  }

  UINT chosen() const { return chosen_; }
  bool chose_system() const { return chosen_system_; }

 private:
  bool alive() { return find(owner_) != nullptr; }
  void send(UINT message, WPARAM wparam, LPARAM lparam) {
    if (alive()) send_locked(lock_, owner_, message, wparam, lparam);
  }
  // Runs `f` with the lock let go: it calls the public window calls.
  template <typename F>
  void unlocked(F f) {
    lock_.unlock();
    f();
    lock_.lock();
  }

  bool begin(uintptr_t first) {
    send(WM_ENTERMENULOOP, popup_ ? 1 : 0, 0);
    if (notify_) send(WM_INITMENU, first, 0);
    return alive() && find_menu(first);
  }

  void end() {
    close_levels(0);
    if (Menu* bar = find_menu(bar_)) {
      bar->highlighted = -1;
      paint_menu_bar(lock_, owner_);
    }
    if (notify_) send(WM_MENUSELECT, MAKEWPARAM(0, kMenuClosed), 0);
    send(WM_EXITMENULOOP, popup_ ? 1 : 0, 0);
  }

  // An item of the bar on the screen.
  RECT bar_item_rect(int index) const {
    Window* w = find(owner_);
    if (!w) return RECT{};
    const MenuView view = bar_view(w);
    if (index < 0 || index >= static_cast<int>(view.items.size())) return RECT{};
    const RECT screen = screen_rect(w);
    return offset(view.items[index].rect, screen.left, screen.top);
  }

  // An item of an open pop-up on the screen.
  RECT popup_item_rect(const Level& level, int index) const {
    const MenuView view = popup_view(level.menu);
    if (index < 0 || index >= static_cast<int>(view.items.size())) return RECT{};
    return offset(view.items[index].rect, level.rect.left, level.rect.top);
  }

  UINT select_flags(const MenuItem& item, bool system) const {
    return (item.flags & kMenuItemFlags) | MF_HILITE | (system ? MF_SYSMENU : 0);
  }

  void menu_select(uintptr_t menu, int index, bool system) {
    Menu* m = find_menu(menu);
    if (!notify_ || !m || index < 0 || index >= static_cast<int>(m->items.size())) return;
    const MenuItem& item = m->items[index];
    const WORD id = static_cast<WORD>((item.flags & MF_POPUP) ? index : item.id);
    send(WM_MENUSELECT, MAKEWPARAM(id, static_cast<WORD>(select_flags(item, system))),
         static_cast<LPARAM>(menu));
  }

  // Draws a level's pop-up window again at once (its WM_PAINT).
  void redraw(const Level& level) {
    if (!shows(level)) return;
    const HWND window = hwnd_of(level.window);
    unlocked([window] {
      InvalidateRect(window, nullptr, 0);
      UpdateWindow(window);
    });
  }

  // Whether the level's window is still the one made for it.
  bool shows(const Level& level) const {
    const Window* w = find(level.window);
    return w && is_menu_window(w) && w->shown_menu == level.menu;
  }

  // Opens a pop-up with its top-left corner at `at` (`parent`: the pop-up it opens from).
  void open_popup(uintptr_t menu, POINT at, int position, bool system, const RECT* parent) {
    if (notify_) send(WM_INITMENUPOPUP, menu, MAKELPARAM(static_cast<WORD>(position), system ? 1 : 0));
    Menu* m = find_menu(menu);
    if (!m || !alive()) return;
    m->highlighted = -1;
    const MenuView view = popup_view(menu);
    Level level;
    level.menu = menu;
    level.system = system;
    level.rect = place_popup(at, view.width, view.height, parent);
    const HWND owner = hwnd_of(top_level_of(owner_));
    const RECT r = level.rect;
    HWND window = nullptr;
    unlocked([&] {
      register_menu_class();
      window = CreateWindowEx(WS_EX_TOPMOST, kMenuClassName, "", WS_POPUP, r.left, r.top,
                              r.right - r.left, r.bottom - r.top, owner, nullptr, nullptr, nullptr);
    });
    Window* w = find(window);
    if (w) {
      w->shown_menu = menu;
      level.window = w->handle;
    }
    levels_.push_back(level);
    if (window) unlocked([window] {
      ShowWindow(window, SW_SHOWNA);
      UpdateWindow(window);
    });
  }

  // Closes the pop-ups past the first `keep` levels; what they covered is painted again:
  // the pop-ups still open and the bar at once, other windows through WM_PAINT.
  void close_levels(size_t keep) {
    if (levels_.size() <= keep) return;
    while (levels_.size() > keep) {
      const Level level = levels_.back();
      levels_.pop_back();
      if (Menu* m = find_menu(level.menu)) m->highlighted = -1;
      if (shows(level)) unlocked([&] { DestroyWindow(hwnd_of(level.window)); });
    }
    for (const Level& level : levels_) {
      if (!shows(level)) continue;
      const HWND window = hwnd_of(level.window);
      unlocked([window] { UpdateWindow(window); });
    }
    if (bar_) paint_menu_bar(lock_, owner_);
  }

  // The system items as the window's state allows them when the menu opens.
  void update_system_items(uintptr_t menu) {
    Window* w = find(owner_);
    Menu* m = find_menu(menu);
    if (!w || !m) return;
    const bool iconic = w->style & WS_MINIMIZE, zoomed = w->style & WS_MAXIMIZE;
    for (MenuItem& item : m->items) {
      bool grey = false;
      switch (item.id) {
        case SC_RESTORE: grey = !iconic && !zoomed; break;
        case SC_MOVE: grey = zoomed; break;
        case SC_SIZE: grey = iconic || zoomed || !(w->style & WS_THICKFRAME); break;
        case SC_MINIMIZE: grey = iconic || !(w->style & WS_MINIMIZEBOX); break;
        case SC_MAXIMIZE: grey = zoomed || !(w->style & WS_MAXIMIZEBOX); break;
        default: continue;
      }
      if (item.flags & (MF_POPUP | MF_SEPARATOR)) continue;
      item.flags = grey ? (item.flags | MF_GRAYED) : (item.flags & ~(MF_GRAYED | MF_DISABLED));
    }
  }

  void highlight_bar(int index) {
    close_levels(0);
    bar_item_ = index;
    if (Menu* bar = find_menu(bar_)) {
      bar->highlighted = index;
      paint_menu_bar(lock_, owner_);
    }
    menu_select(bar_, index, false);
  }

  // `first`: opened by a key, the pop-up's first item is highlighted.
  void open_bar_item(int index, bool open, bool first = false) {
    if (index != bar_item_ || !levels_.empty()) highlight_bar(index);
    Menu* m = find_menu(bar_);
    if (!open || !m || index < 0 || index >= static_cast<int>(m->items.size())) return;
    const MenuItem item = m->items[index];
    if (!(item.flags & MF_POPUP) || (item.flags & (MF_GRAYED | MF_DISABLED))) return;
    Window* w = find(owner_);
    if (!w) return;
    // Below the bar's line: the client area's top.
    const RECT r = bar_item_rect(index);
    const int below = screen_rect(w).top + menu_bar_offset(w->style, w->ex_style) + menu_bar_height();
    open_popup(item.popup, POINT{r.left, below}, index, false, nullptr);
    if (first && levels_.size() == 1) step(1);
  }

  // Highlights an item of the innermost pop-up.
  void highlight(int index) {
    Level& level = levels_.back();
    level.item = index;
    if (Menu* m = find_menu(level.menu)) m->highlighted = index;
    const Level shown = level;
    redraw(shown);
    menu_select(shown.menu, index, shown.system);
  }

  // Opens the pop-up of item `index` of level `at` (the innermost open level), unless it
  // is open already.
  void open_nested(size_t at, int index) {
    if (at + 1 < levels_.size()) return;
    const Level level = levels_[at];
    Menu* m = find_menu(level.menu);
    if (!m || index < 0 || index >= static_cast<int>(m->items.size())) return;
    const MenuItem item = m->items[index];
    if (!(item.flags & MF_POPUP) || (item.flags & (MF_GRAYED | MF_DISABLED))) return;
    const RECT r = popup_item_rect(level, index);
    open_popup(item.popup, POINT{level.rect.right, r.top - kPopupBorder}, index, false, &level.rect);
  }

  // Enter or a click on an item of the innermost pop-up (or the bar when none is open).
  void choose(int index) {
    if (levels_.empty()) {
      Menu* m = find_menu(bar_);
      if (!m || index < 0 || index >= static_cast<int>(m->items.size())) return;
      const MenuItem& item = m->items[index];
      if (item.flags & MF_POPUP) {
        open_bar_item(index, true, true);
      } else if (!(item.flags & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR))) {
        finish(item.id, false);
      }
      return;
    }
    const Level level = levels_.back();
    Menu* m = find_menu(level.menu);
    if (!m || index < 0 || index >= static_cast<int>(m->items.size())) return;
    const MenuItem item = m->items[index];
    // A grey or disabled item, or a separator, gives no command; the menu stays open.
    if (item.flags & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR)) return;
    if (item.flags & MF_POPUP) {
      open_nested(levels_.size() - 1, index);
      return;
    }
    finish(item.id, level.system);
  }

  void finish(UINT id, bool system) {
    chosen_ = id;
    chosen_system_ = system;
    done_ = true;
  }

  // Moves the highlight of the innermost pop-up by one, skipping separators.
  void step(int direction) {
    Level& level = levels_.back();
    Menu* m = find_menu(level.menu);
    if (!m || m->items.empty()) return;
    const int n = static_cast<int>(m->items.size());
    int at = level.item;
    for (int tries = 0; tries < n; ++tries) {
      at = at < 0 ? (direction > 0 ? 0 : n - 1) : (at + direction + n) % n;
      if (!(m->items[at].flags & MF_SEPARATOR)) {
        highlight(at);
        return;
      }
    }
  }

  void step_bar(int direction, bool open) {
    Menu* m = find_menu(bar_);
    if (!m || m->items.empty()) return;
    const int n = static_cast<int>(m->items.size());
    open_bar_item(((bar_item_ < 0 ? 0 : bar_item_) + direction + n) % n, open, open);
  }

  int mnemonic_item(uintptr_t menu, char key) const {
    Menu* m = find_menu(menu);
    if (!m || !key) return -1;
    for (size_t i = 0; i < m->items.size(); ++i)
      if (menu_mnemonic(m->items[i].text) == key) return static_cast<int>(i);
    return -1;
  }

  void key(WPARAM vk) {
    const bool in_popup = !levels_.empty();
    switch (vk) {
      case VK_ESCAPE:
        if (levels_.size() > 1 || (in_popup && bar_)) {
          close_levels(levels_.size() - 1);
          if (levels_.empty()) menu_select(bar_, bar_item_, false);
        } else {
          done_ = true;
        }
        return;
      case VK_MENU:
        done_ = true;
        return;
      case VK_RETURN:
        choose(in_popup ? levels_.back().item : bar_item_);
        return;
      case VK_UP:
      case VK_DOWN:
        if (in_popup) step(vk == VK_DOWN ? 1 : -1);
        else open_bar_item(bar_item_, true, true);
        return;
      case VK_LEFT:
      case VK_RIGHT: {
        const int direction = vk == VK_RIGHT ? 1 : -1;
        if (in_popup && direction > 0) {
          // A highlighted item with a pop-up opens it; otherwise the next bar item.
          const Level& level = levels_.back();
          Menu* m = find_menu(level.menu);
          if (m && level.item >= 0 && level.item < static_cast<int>(m->items.size()) &&
              (m->items[level.item].flags & MF_POPUP)) {
            choose(level.item);
            return;
          }
        }
        if (levels_.size() > 1 && direction < 0) {
          close_levels(levels_.size() - 1);
          return;
        }
        if (bar_) step_bar(direction, in_popup);
        return;
      }
      default:
        break;
    }
    const char letter = (vk >= 'A' && vk <= 'Z') ? static_cast<char>(vk - 'A' + 'a')
                        : (vk >= '0' && vk <= '9') ? static_cast<char>(vk) : 0;
    const int index = mnemonic_item(in_popup ? levels_.back().menu : bar_, letter);
    if (index < 0) {
      ++sys().beeps;
      return;
    }
    if (in_popup) highlight(index);
    choose(index);
  }

  // Where a point lies: the innermost pop-up first, then the outer ones, then the bar.
  // `level` -1 means the bar.
  bool point_at(POINT p, int* level, int* item) const {
    for (int l = static_cast<int>(levels_.size()) - 1; l >= 0; --l) {
      if (!loop_inside(levels_[l].rect, p)) continue;
      *level = l;
      *item = -1;
      const MenuView view = popup_view(levels_[l].menu);
      for (size_t i = 0; i < view.items.size(); ++i)
        if (loop_inside(offset(view.items[i].rect, levels_[l].rect.left, levels_[l].rect.top), p))
          *item = static_cast<int>(i);
      return true;
    }
    Window* w = find(owner_);
    if (!bar_ || !w) return false;
    const int at = bar_item_at(w, p);
    if (at < 0) return false;
    *level = -1;
    *item = at;
    return true;
  }

  bool separator(int level, int item) const {
    const Menu* m = find_menu(level < 0 ? bar_ : levels_[static_cast<size_t>(level)].menu);
    return m && item >= 0 && item < static_cast<int>(m->items.size()) &&
           (m->items[static_cast<size_t>(item)].flags & MF_SEPARATOR);
  }

  void mouse(const MenuEvent& e) {
    int level = 0, item = -1;
    const bool over = point_at(e.pt, &level, &item);
    if (over && separator(level, item)) item = -1;  // a separator is never highlighted
    if (e.move) {
      if (!over || item < 0) return;
      if (level < 0) {
        if (item != bar_item_) open_bar_item(item, !levels_.empty());
        return;
      }
      // Over an item: deeper pop-ups close unless they are this item's own.
      const size_t at = static_cast<size_t>(level);
      if (levels_[at].item != item) {
        close_levels(at + 1);
        highlight(item);
      }
      open_nested(at, item);
      return;
    }
    if (e.down && from_box_) {
      Window* w = find(owner_);
      if (w && default_hit_test(w, e.pt) == HTSYSMENU) {
        if (e.time - box_time_ < GetDoubleClickTime()) finish(SC_CLOSE, true);
        else done_ = true;
        return;
      }
    }
    if (e.down) {
      if (!over) {
        done_ = true;  // a press outside every menu closes it
        return;
      }
      if (level < 0) {
        // A press on the open bar item closes its pop-up; on another opens that one.
        if (item == bar_item_ && !levels_.empty()) highlight_bar(item);
        else open_bar_item(item, true);
      }
      return;
    }
    // A release over a pop-up item chooses it.
    if (over && level >= 0 && item >= 0) {
      const size_t at = static_cast<size_t>(level);
      if (levels_[at].item != item) {
        close_levels(at + 1);
        highlight(item);
      }
      if (alive() && levels_.size() == at + 1) choose(item);
    }
  }

  // The innermost pop-up's window, for WM_ENTERIDLE.
  LPARAM idle_window() const {
    return levels_.empty() ? 0 : reinterpret_cast<LPARAM>(hwnd_of(levels_.back().window));
  }

  // The next event: what waits, else (once each time input runs out) WM_ENTERIDLE to the
  // owner, whose handler may give more. Headless the loop then ends; with a presenter it
  // pumps the display and repaints what waits for it until input comes.
  bool next_event(MenuEvent* e) {
    ThreadQueue* q = current_queue();
    if (take_event(q, e)) {
      idle_sent_ = false;
      return true;
    }
    if (!idle_sent_) {
      idle_sent_ = true;
      if (notify_) send(WM_ENTERIDLE, MSGF_MENU, idle_window());
      if (done_ || !alive()) return false;
      if (take_event(q, e)) {
        idle_sent_ = false;
        return true;
      }
    }
    const PresenterPump pump = presenter_pump();
    if (!pump) {
      // Headless the loop ends here, unless an input script drives it: then it waits for
      // the script's next line as a program waits for input.
      while (!done_ && alive() && script_runs_on(q)) {
        paint_waiting_windows(lock_);
        if (!script_wait_for_line(lock_)) break;
        if (take_event(q, e)) {
          idle_sent_ = false;
          return true;
        }
      }
      return false;
    }
    while (!done_ && alive()) {
      bool open = true;
      unlocked([&] { open = pump(); });
      if (!open) return false;
      if (take_event(q, e)) {
        idle_sent_ = false;
        return true;
      }
      paint_waiting_windows(lock_);
      if (take_event(q, e)) {
        idle_sent_ = false;
        return true;
      }
      plat_clock_wait(lock_, true, plat_clock_now_locked() + kPumpMs);
    }
    return false;
  }

  void loop() {
    MenuEvent e;
    while (!done_ && alive() && next_event(&e)) {
      if (e.mouse) mouse(e);
      else if (e.down) key(e.key);
    }
  }

  Lock& lock_;
  uint32_t owner_;
  bool popup_;
  bool notify_;
  uintptr_t bar_ = 0;
  int bar_item_ = -1;
  std::vector<Level> levels_;
  bool done_ = false;
  bool idle_sent_ = false;
  bool from_box_ = false;
  DWORD box_time_ = 0;
  UINT chosen_ = 0;
  bool chosen_system_ = false;
};

// The choice leaves the loop as a posted command, as a click on a button would.
void post_choice(uint32_t owner, const MenuLoop& loop) {
  if (!loop.chosen() || !find(owner)) return;
  if (loop.chose_system())
    post_locked(owner, WM_SYSCOMMAND, loop.chosen(), 0, false, plat_clock_now_locked());
  else
    post_locked(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(loop.chosen()), 0), 0, false,
                plat_clock_now_locked());
}

}  // namespace

void menu_command(Lock& lock, uint32_t handle, WPARAM command, LPARAM lparam) {
  Window* w = find(top_level_of(handle));
  if (!w) return;
  const uint32_t owner = w->handle;
  const bool system_box = (command & 0xFFF0) == SC_MOUSEMENU && (command & 0xF) == HTSYSMENU;
  const bool system_key = (command & 0xFFF0) == SC_KEYMENU && lparam == ' ';
  if (system_box || system_key) {
    if (!(w->style & WS_SYSMENU)) return;
    // Below the system box: the left of the frame, under the caption.
    const RECT screen = screen_rect(w);
    const POINT at{screen.left + frame_insets(w->style, w->ex_style).x,
                   screen.top + menu_bar_offset(w->style, w->ex_style)};
    MenuLoop loop(lock, owner, false, true);
    if (system_box) loop.opened_from_box(current_queue()->message_time);
    loop.run_popup(system_menu_of(w), at, true, true);
    post_choice(owner, loop);
    return;
  }
  if (!has_menu_bar(w)) {
    if ((command & 0xFFF0) == SC_KEYMENU && lparam) ++sys().beeps;  // no item has that letter
    return;
  }
  const uintptr_t bar = w->menu;
  Menu* m = find_menu(bar);
  int open = -1;
  if ((command & 0xFFF0) == SC_MOUSEMENU) {
    // The bar item under the point; a press between items opens nothing.
    open = bar_item_at(w, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
    if (open < 0) return;
  } else if (lparam) {
    const char key = static_cast<char>(std::tolower(static_cast<int>(lparam & 0xFF)));
    for (size_t i = 0; i < m->items.size() && open < 0; ++i)
      if (menu_mnemonic(m->items[i].text) == key) open = static_cast<int>(i);
    if (open < 0) {
      ++sys().beeps;
      return;
    }
  }
  MenuLoop loop(lock, owner, false, true);
  loop.run_bar(bar, open, (command & 0xFFF0) == SC_KEYMENU);
  post_choice(owner, loop);
}

}  // namespace platwin

using namespace platwin;

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  Lock lock(plat_clock_lock());
  Window* w = find(owner);
  if (!w || !find_menu(reinterpret_cast<uintptr_t>(menu))) return 0;
  const uint32_t handle = w->handle;
  MenuLoop loop(lock, handle, true, !(flags & TPM_NONOTIFY));
  // The window's own system menu keeps its system commands.
  const bool system = reinterpret_cast<uintptr_t>(menu) == w->system_menu;
  loop.run_popup(reinterpret_cast<uintptr_t>(menu), POINT{x, y}, system, false);
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(loop.chosen());
  post_choice(handle, loop);
  return 1;
}

BOOL GetMenuItemRect(HWND hwnd, HMENU menu, UINT position, RECT* rect) {
  Lock lock(plat_clock_lock());
  Window* w = find(hwnd);
  const uintptr_t m = reinterpret_cast<uintptr_t>(menu);
  if (!w || !rect || !find_menu(m)) return 0;
  MenuView view;
  POINT origin;
  if (has_menu_bar(w) && w->menu == m) {
    view = bar_view(w);
    const RECT screen = screen_rect(w);
    origin = POINT{screen.left, screen.top};
  } else {
    // A pop-up shown by a menu window of the window's menu loop.
    const Window* shown = nullptr;
    for (uint32_t h : sys().top_level) {
      const Window* t = find(h);
      if (is_menu_window(t) && (t->style & WS_VISIBLE) && t->shown_menu == m) shown = t;
    }
    if (!shown) return 0;
    view = popup_view(m);
    origin = POINT{shown->rect->left, shown->rect->top};
  }
  if (position >= view.items.size()) return 0;
  *rect = offset(view.items[position].rect, origin.x, origin.y);
  return 1;
}
