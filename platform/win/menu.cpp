// Menus: menu bars and pop-ups with their items, a window's menu bar and system menu, and
// the menus and accelerator tables that modules register as resources. The loop that
// tracks them with the mouse and keys is in menu_loop.cpp.

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

#include "platform/win/resource_internal.h"
#include "platform/win/window_internal.h"

namespace platwin {

namespace {

// Handles are keys of the menu table, counted up from this base, not pointers. The value 0 is used
// throughout as "no menu".
constexpr uintptr_t kFirstMenu = 0x100;

// One row of the standard system menu; a null text marks a separator.
struct StandardItem {
  UINT id;
  const char* text;
};
// Listed in the order system_menu_of appends them, which is the order they have in the menu.
constexpr StandardItem kSystemItems[] = {
    {SC_RESTORE, "&Restore"}, {SC_MOVE, "&Move"},       {SC_SIZE, "&Size"},
    {SC_MINIMIZE, "Mi&nimize"}, {SC_MAXIMIZE, "Ma&ximize"}, {0, nullptr},
    {SC_CLOSE, "&Close\tAlt+F4"},
};

// Puts an empty menu in the system's table, which owns it, and answers its key. The caller holds
// the lock.
uintptr_t new_menu(bool popup) {
  System& s = sys();
  const uintptr_t handle = kFirstMenu + s.next_menu++;
  auto m = std::make_unique<Menu>();
  m->popup = popup;
  s.menus[handle] = std::move(m);
  return handle;
}

// Destroys a menu and, through its items, the pop-ups below it. A handle that is not in the table,
// 0 included, is ignored, so callers need not test first.
void destroy_menu(uintptr_t handle) {
  auto found = sys().menus.find(handle);
  if (found == sys().menus.end()) return;
  // The menu leaves the table before its items are walked. The recursive calls erase from the same
  // table, and a pop-up reached a second time is simply not found, which ends the recursion.
  std::unique_ptr<Menu> menu = std::move(found->second);
  sys().menus.erase(found);
  for (const MenuItem& item : menu->items)
    if (item.flags & MF_POPUP) destroy_menu(item.popup);
}

// Whether `inner` is `outer` or lies in one of its pop-ups (a pop-up may not hold itself).
bool holds(uintptr_t outer, uintptr_t inner, int depth = 0) {
  if (outer == inner) return true;
  Menu* m = find_menu(outer);
  // An unknown handle holds nothing, and the items of menus more than 64 levels down are not
  // searched, which bounds the recursion.
  if (!m || depth > 64) return false;
  for (const MenuItem& item : m->items)
    if ((item.flags & MF_POPUP) && holds(item.popup, inner, depth + 1)) return true;
  return false;
}

// Where locate found an item: the menu that directly holds it, which may be a pop-up of the menu
// asked about, and the index there. It is good only while the lock is held and that menu's items
// stay as they are.
struct ItemRef {
  Menu* menu = nullptr;
  size_t index = 0;
};

// The item a position or a command names; a command is looked for in the pop-ups too.
bool locate(uintptr_t handle, UINT item, UINT flags, ItemRef* out, int depth = 0) {
  Menu* m = find_menu(handle);
  if (!m || depth > 64) return false;
  // A position counts the items of this one menu, separators and pop-up items included, and never
  // reaches into a pop-up.
  if (flags & MF_BYPOSITION) {
    if (item >= m->items.size()) return false;
    *out = {m, item};
    return true;
  }
  // This menu's own items are tried before any pop-up, so a command here wins over the same
  // command in a pop-up that stands earlier in the menu.
  for (size_t i = 0; i < m->items.size(); ++i) {
    const MenuItem& it = m->items[i];
    // Pop-up items and separators are no commands: make_item gives them no id, so a search must
    // not match whatever their id field holds. They can be named by position alone.
    if (!(it.flags & (MF_POPUP | MF_SEPARATOR)) && it.id == item) {
      *out = {m, i};
      return true;
    }
  }
  for (const MenuItem& it : m->items)
    if ((it.flags & MF_POPUP) && locate(it.popup, item, flags, out, depth + 1)) return true;
  return false;
}

// An item from the arguments of AppendMenu, InsertMenu and ModifyMenu; false when a pop-up
// argument is no menu or would hold `into`.
bool make_item(uintptr_t into, UINT flags, uintptr_t item, const char* text, MenuItem* out) {
  out->flags = flags & kMenuItemFlags;
  // The separator flag wins over the others: the item value, the text and the remaining flags are
  // dropped.
  if (flags & MF_SEPARATOR) {
    out->flags = MF_SEPARATOR;
    return true;
  }
  if (flags & MF_POPUP) {
    // Refuses a loop. If B is a pop-up of A, adding A to B fails because holds(A, B) is true.
    if (!find_menu(item) || holds(item, into)) return false;
    // From here on the item carries the pop-up's handle, so destroying the menu that holds the
    // item destroys the pop-up too.
    out->popup = item;
  } else {
    out->id = static_cast<UINT>(item);
  }
  out->text = text ? text : "";
  return true;
}

// Declared early because resource_matches needs it before its definition.
ResourceName name_of(HINSTANCE module, const char* name);

// Compares a stored name with a caller's name, which goes through name_of first, so "#101" and
// MAKEINTRESOURCE(101) find the same resource. Texts match in any case; a number never matches a
// text. The module must already be resolved by module_or_program and the name accepted by
// valid_name.
bool resource_matches(const ResourceName& r, HINSTANCE module, const char* name) {
  const ResourceName wanted = name_of(module, name);
  if (r.module != wanted.module) return false;
  if (wanted.name.empty()) return r.name.empty() && r.number == wanted.number;
  return !r.name.empty() && strcasecmp(r.name.c_str(), wanted.name.c_str()) == 0;
}

// A null module stands for the program itself. Registering and loading both resolve it here, so
// the stored and the wanted module compare equal.
HINSTANCE module_or_program(HINSTANCE module) {
  return module ? module : GetModuleHandle(nullptr);
}

// Refuses null and the empty text. The IS_INTRESOURCE test has to come before the name is read,
// because a number in pointer form points at nothing.
bool valid_name(const char* name) {
  return name && (IS_INTRESOURCE(name) ? reinterpret_cast<uintptr_t>(name) != 0 : *name != '\0');
}

// A registered name as kept: "#101" is kept as the number it stands for.
ResourceName name_of(HINSTANCE module, const char* name) {
  ResourceName r;
  r.module = module;
  if (IS_INTRESOURCE(name)) {
    r.number = reinterpret_cast<uintptr_t>(name);
    return r;
  }
  if (name[0] == '#') {
    char* end = nullptr;
    const unsigned long number = std::strtoul(name + 1, &end, 10);
    // The whole rest must be a number from 1 to 65535. "#101" becomes 101, while "#12a", "#0" and
    // "#70000" are kept as texts.
    if (end != name + 1 && *end == '\0' && number > 0 && number <= 0xFFFF) {
      r.number = number;
      return r;
    }
  }
  r.name = name;
  return r;
}

// Builds the level of a menu resource that starts at `at`; the level ends at its closing
// row or, for the top level, at the end of the table.
bool build_level(const std::vector<MenuItem>& rows, size_t* at, uintptr_t menu, bool top) {
  // The index is shared by all levels of the recursion, so a parent goes on after the rows its
  // pop-up used up. With the rows pop-up "File", item "Open", end, item "Help", the inner call
  // takes "Open" and the end row, and the bar continues at "Help".
  while (*at < rows.size()) {
    const MenuItem& row = rows[(*at)++];
    // An end row closes a pop-up level; at the top level there is nothing to close, so the table
    // is wrong.
    if (row.flags & PLAT_MENU_END) return !top;
    // Works on a copy: the new pop-up's handle belongs to this one load, and the registered rows
    // must stay as they are for the next.
    MenuItem item = row;
    if (row.flags & MF_POPUP) {
      item.popup = new_menu(true);
      if (!build_level(rows, at, item.popup, false)) return false;
    }
    find_menu(menu)->items.push_back(item);
  }
  // Running out of rows is the normal end for the top level and an unclosed pop-up for the others.
  return top;
}

// A new menu bar from the module's resource of that name, or 0.
uintptr_t load_menu_locked(HINSTANCE module, const char* name) {
  // Done before the search, so that the loop sees the table as this step leaves it.
  attach_module_menus_locked(module);
  for (const MenuResource& r : sys().menu_resources) {
    if (!resource_matches(r.name, module, name)) continue;
    const uintptr_t menu = new_menu(false);
    size_t at = 0;
    // The result can be ignored because register_menu_locked accepts balanced levels only.
    build_level(r.rows, &at, menu, true);
    return menu;
  }
  return 0;
}

}  // namespace

// The lower-case letter after the first single '&', or 0 when there is none. "&&" stands for a
// plain '&' and is skipped as a pair: "Save && E&xit" gives 'x'. A '&' at the very end marks
// nothing.
char menu_mnemonic(const std::string& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] != '&')
      return static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
    ++i;
  }
  return 0;
}

// The window's system menu, built on first use. The test looks the handle up instead of comparing
// it with 0, so a menu that was destroyed through its handle is built anew. The caller holds the
// lock.
uintptr_t system_menu_of(Window* w) {
  if (!find_menu(w->system_menu)) {
    w->system_menu = new_menu(true);
    Menu* m = find_menu(w->system_menu);
    for (const StandardItem& s : kSystemItems) {
      MenuItem item;
      if (s.text) {
        item.id = s.id;
        item.text = s.text;
      } else {
        item.flags = MF_SEPARATOR;
      }
      m->items.push_back(item);
    }
  }
  return w->system_menu;
}



// Null when the handle names no menu. The pointer stays good while other menus are added, since
// the table holds each menu by unique_ptr, but not after this menu is destroyed. The caller holds
// the lock.
Menu* find_menu(uintptr_t handle) {
  auto found = sys().menus.find(handle);
  return found == sys().menus.end() ? nullptr : found->second.get();
}

// A handle left over from a destroyed menu counts as no bar, so the frame gets no menu row for it.
bool has_menu_bar(const Window* w) {
  return !(w->style & WS_CHILD) && w->menu && find_menu(w->menu);
}

// Both fields are cleared so that the window does not go on naming menus that are gone.
void release_menus_of(Window* w) {
  destroy_menu(w->menu);
  destroy_menu(w->system_menu);
  w->menu = 0;
  w->system_menu = 0;
}

// Builds a fresh menu on each call, so windows of one class need not share a bar. Answers 0 when
// the class names no menu or the resource is not found; a text name takes precedence over a
// number.
uintptr_t class_menu(const WindowClass* cls) {
  if (cls->menu_name.empty() && !cls->menu_number) return 0;
  const char* name = cls->menu_name.empty() ? MAKEINTRESOURCE(cls->menu_number)
                                            : cls->menu_name.c_str();
  return load_menu_locked(module_or_program(cls->instance), name);
}

}  // namespace platwin

using namespace platwin;

namespace {
// An HMENU is the table key in pointer form; it is converted back and looked up, never
// dereferenced.
uintptr_t menu_value(HMENU menu) { return reinterpret_cast<uintptr_t>(menu); }
HMENU menu_handle(uintptr_t value) { return reinterpret_cast<HMENU>(value); }
}  // namespace

HMENU CreateMenu() {
  Lock lock(plat_clock_lock());
  return menu_handle(new_menu(false));
}

HMENU CreatePopupMenu() {
  Lock lock(plat_clock_lock());
  return menu_handle(new_menu(true));
}

// Takes the pop-ups below along. An item elsewhere that names this menu is left in place, and its
// handle then finds nothing.
BOOL DestroyMenu(HMENU menu) {
  Lock lock(plat_clock_lock());
  if (!find_menu(menu_value(menu))) return 0;
  destroy_menu(menu_value(menu));
  return 1;
}

BOOL IsMenu(HMENU menu) {
  Lock lock(plat_clock_lock());
  return find_menu(menu_value(menu)) ? 1 : 0;
}

// The item is made in full before the menu is touched, so a refusal changes nothing.
BOOL AppendMenu(HMENU menu, UINT flags, uintptr_t item, const char* text) {
  Lock lock(plat_clock_lock());
  Menu* m = find_menu(menu_value(menu));
  MenuItem made;
  if (!m || !make_item(menu_value(menu), flags, item, text, &made)) return 0;
  m->items.push_back(made);
  return 1;
}

// Inserts before the item named by `position`. A command may be found in a pop-up, and the new
// item then goes into that pop-up. A position past the end appends to `menu`; an unknown command
// fails.
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, uintptr_t item, const char* text) {
  Lock lock(plat_clock_lock());
  Menu* m = find_menu(menu_value(menu));
  MenuItem made;
  if (!m || !make_item(menu_value(menu), flags, item, text, &made)) return 0;
  ItemRef at;
  if (locate(menu_value(menu), position, flags, &at)) {
    at.menu->items.insert(at.menu->items.begin() + static_cast<std::ptrdiff_t>(at.index), made);
  } else if (flags & MF_BYPOSITION) {
    m->items.push_back(made);
  } else {
    return 0;
  }
  return 1;
}

// Replaces the whole item, so a check mark or gray state not repeated in `flags` is lost. Both the
// search and the new item must succeed before anything changes.
BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, uintptr_t item, const char* text) {
  Lock lock(plat_clock_lock());
  ItemRef at;
  MenuItem made;
  if (!locate(menu_value(menu), position, flags, &at) ||
      !make_item(menu_value(menu), flags, item, text, &made))
    return 0;
  MenuItem& old = at.menu->items[at.index];
  // A pop-up that the item no longer holds is destroyed with the old item.
  if ((old.flags & MF_POPUP) && !((made.flags & MF_POPUP) && made.popup == old.popup))
    destroy_menu(old.popup);
  old = made;
  return 1;
}

static BOOL remove_item(HMENU menu, UINT position, UINT flags, bool destroy) {
  Lock lock(plat_clock_lock());
  ItemRef at;
  if (!locate(menu_value(menu), position, flags, &at)) return 0;
  // A copy, because the erase below ends the life of the item in the vector and its pop-up handle
  // is still needed.
  const MenuItem item = at.menu->items[at.index];
  at.menu->items.erase(at.menu->items.begin() + static_cast<std::ptrdiff_t>(at.index));
  if (destroy && (item.flags & MF_POPUP)) destroy_menu(item.popup);
  return 1;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
  return remove_item(menu, position, flags, true);
}

// A removed pop-up lives on under its own handle and is the caller's to reuse or destroy;
// DeleteMenu destroys it.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
  return remove_item(menu, position, flags, false);
}

// `check` says both how to find the item (MF_BYPOSITION) and its new state; without MF_CHECKED the
// mark is cleared. Answers the earlier MF_CHECKED bit, or kMenuFailed when there is no such item.
UINT CheckMenuItem(HMENU menu, UINT item, UINT check) {
  Lock lock(plat_clock_lock());
  ItemRef at;
  if (!locate(menu_value(menu), item, check, &at)) return kMenuFailed;
  UINT& flags = at.menu->items[at.index].flags;
  const UINT old = flags & MF_CHECKED;
  flags = (flags & ~MF_CHECKED) | (check & MF_CHECKED);
  return old;
}

UINT EnableMenuItem(HMENU menu, UINT item, UINT enable) {
  Lock lock(plat_clock_lock());
  ItemRef at;
  if (!locate(menu_value(menu), item, enable, &at)) return kMenuFailed;
  UINT& flags = at.menu->items[at.index].flags;
  const UINT old = flags & (MF_GRAYED | MF_DISABLED);
  // Both bits are replaced together, so passing neither enables the item whichever one was set.
  flags = (flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return old;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  Lock lock(plat_clock_lock());
  ItemRef at;
  if (!locate(menu_value(menu), item, flags, &at)) return kMenuFailed;
  const MenuItem& it = at.menu->items[at.index];
  // A pop-up item, which only a search by position can find, answers its item count in the second
  // byte and its flags in the low one: MF_POPUP (0x10) with 3 items gives 0x0310. The count stops
  // at 255, and is 0 if the pop-up no longer exists.
  if (!(it.flags & MF_POPUP)) return it.flags;
  Menu* sub = find_menu(it.popup);
  const UINT count = sub ? static_cast<UINT>(std::min<size_t>(sub->items.size(), 0xFF)) : 0;
  return (count << 8) | (it.flags & 0xFF);
}

// -1 tells a handle that is no menu from an empty menu, which answers 0.
int GetMenuItemCount(HMENU menu) {
  Lock lock(plat_clock_lock());
  Menu* m = find_menu(menu_value(menu));
  return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
  Lock lock(plat_clock_lock());
  Menu* m = find_menu(menu_value(menu));
  if (!m || position < 0 || position >= static_cast<int>(m->items.size())) return kMenuFailed;
  const MenuItem& it = m->items[position];
  return (it.flags & MF_POPUP) ? kMenuFailed : it.id;
}

// The pop-up still belongs to the item; the caller gets its handle and not the ownership.
HMENU GetSubMenu(HMENU menu, int position) {
  Lock lock(plat_clock_lock());
  Menu* m = find_menu(menu_value(menu));
  if (!m || position < 0 || position >= static_cast<int>(m->items.size())) return nullptr;
  const MenuItem& it = m->items[position];
  return (it.flags & MF_POPUP) ? menu_handle(it.popup) : nullptr;
}

int GetMenuString(HMENU menu, UINT item, char* buffer, int size, UINT flags) {
  Lock lock(plat_clock_lock());
  ItemRef at;
  if (!locate(menu_value(menu), item, flags, &at)) return 0;
  const std::string& text = at.menu->items[at.index].text;
  // Without a buffer the answer is the full length, not counting the closing zero.
  if (!buffer || size <= 0) return static_cast<int>(text.size());
  // One byte is kept for the closing zero: "Open" into a buffer of 3 gives "Op" and answers 2. The
  // size is at least 1 here, so the subtraction cannot wrap.
  const size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

// A null menu takes the bar away; child windows are refused. The inner block ends before
// DrawMenuBar, so this function no longer holds the lock while the window's frame changes.
BOOL SetMenu(HWND hwnd, HMENU menu) {
  {
    Lock lock(plat_clock_lock());
    Window* w = find(hwnd);
    if (!w || (w->style & WS_CHILD)) return 0;
    if (menu && !find_menu(menu_value(menu))) return 0;
    // The old bar is the caller's again, as when it was made.
    w->menu = menu_value(menu);
  }
  return DrawMenuBar(hwnd);
}

HMENU GetMenu(HWND hwnd) {
  Lock lock(plat_clock_lock());
  Window* w = find(hwnd);
  return w && !(w->style & WS_CHILD) ? menu_handle(w->menu) : nullptr;
}

// The flags make SetWindowPos ignore the zero position and size and the null window, so the frame
// change is all that is asked for.
BOOL DrawMenuBar(HWND hwnd) {
  // The frame is worked out again: the bar may have come or gone.
  return SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                      SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// With `revert` the window's own copy is destroyed and null returned; the next request builds the
// standard items again. Handles obtained earlier are then dead.
HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
  Lock lock(plat_clock_lock());
  Window* w = find(hwnd);
  if (!w) return nullptr;
  if (revert) {
    destroy_menu(w->system_menu);
    w->system_menu = 0;
    return nullptr;
  }
  return menu_handle(system_menu_of(w));
}

// Takes the lock; register_menu_locked serves callers that already hold it.
bool plat_register_menu(HINSTANCE module, const char* name, const PLAT_MENU_ROW* rows,
                        int count) {
  Lock lock(plat_clock_lock());
  return platwin::register_menu_locked(module, name, rows, count);
}

// Checks and copies the rows, and stores the resource once all of them have passed, so a failure
// leaves nothing behind. The first registration of a name in a module stays; a second one is
// refused.
bool platwin::register_menu_locked(HINSTANCE module, const char* name,
                                   const PLAT_MENU_ROW* rows, int count) {
  if (!valid_name(name) || !rows || count <= 0) return false;
  module = module_or_program(module);
  for (const MenuResource& r : sys().menu_resources)
    if (resource_matches(r.name, module, name)) return false;
  MenuResource resource;
  resource.name = name_of(module, name);
  // Levels must balance: each pop-up row opens one, each end row closes one.
  int depth = 0;
  for (int i = 0; i < count; ++i) {
    MenuItem row;
    row.flags = rows[i].flags & (kMenuItemFlags | PLAT_MENU_END);
    row.id = rows[i].id;
    if (row.flags & PLAT_MENU_END) {
      // An end row may carry no other item flag and must have an open pop-up to close.
      if (row.flags != PLAT_MENU_END || --depth < 0) return false;
    } else if (row.flags & MF_POPUP) {
      ++depth;
    }
    if (!(row.flags & (MF_SEPARATOR | PLAT_MENU_END))) row.text = rows[i].text ? rows[i].text : "";
    resource.rows.push_back(row);
  }
  // A pop-up was left open. Refusing it here is what lets build_level rely on balanced rows.
  if (depth != 0) return false;
  sys().menu_resources.push_back(std::move(resource));
  return true;
}

bool plat_register_accelerators(HINSTANCE module, const char* name, const ACCEL* entries,
                                int count) {
  Lock lock(plat_clock_lock());
  return platwin::register_accelerators_locked(module, name, entries, count);
}

bool platwin::register_accelerators_locked(HINSTANCE module, const char* name,
                                           const ACCEL* entries, int count) {
  if (!valid_name(name) || !entries || count <= 0) return false;
  module = module_or_program(module);
  for (const AcceleratorResource& r : sys().accelerator_resources)
    if (resource_matches(r.name, module, name)) return false;
  AcceleratorResource resource;
  resource.name = name_of(module, name);
  // Copies the entries, so the caller's array need not outlive the call.
  resource.entries.assign(entries, entries + count);
  sys().accelerator_resources.push_back(std::move(resource));
  return true;
}

// Each call builds a separate menu, so changes to one do not show in another loaded from the same
// resource.
HMENU LoadMenu(HINSTANCE module, const char* name) {
  if (!valid_name(name)) return nullptr;
  Lock lock(plat_clock_lock());
  return menu_handle(load_menu_locked(module_or_program(module), name));
}

// Loading the same resource again answers the same table for as long as that table exists; once it
// is destroyed, the next load makes a new one.
HACCEL LoadAccelerators(HINSTANCE module, const char* name) {
  if (!valid_name(name)) return nullptr;
  HINSTANCE owner = module_or_program(module);
  std::vector<ACCEL> entries;
  {
    Lock lock(plat_clock_lock());
    attach_module_menus_locked(owner);
    auto& list = sys().accelerator_resources;
    auto found = std::find_if(list.begin(), list.end(), [&](const AcceleratorResource& r) {
      return resource_matches(r.name, owner, name);
    });
    if (found == list.end()) return nullptr;
    if (found->table && sys().accelerators.count(found->table))
      return reinterpret_cast<HACCEL>(found->table);
    // Copied out because the table is created after the lock is released, when the list may
    // change.
    entries = found->entries;
  }
  HACCEL table = CreateAcceleratorTable(entries.data(), static_cast<int>(entries.size()));
  Lock lock(plat_clock_lock());
  // Searches again instead of keeping the earlier iterator, which a registration made in between
  // could have invalidated. A null table is stored as 0, so the next load tries again.
  for (AcceleratorResource& r : sys().accelerator_resources)
    if (resource_matches(r.name, owner, name)) r.table = reinterpret_cast<uintptr_t>(table);
  return table;
}
