// Finding a module's resources by name and type, strings from their blocks, the menus and
// accelerator tables of a module's table registered with the menu code, and the longs of
// a window's class. Images are in resource_image.cpp, version records in version.cpp.

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <set>

#include "platform/win/resource_internal.h"
#include "platform/win/text.h"

namespace platwin {

namespace {

// A resource name or type as looked for: a number, or a string in any case ("#101" is
// the number 101).
struct Key {
  // Used only while name is null; a key with a name ignores the number.
  uint32_t id = 0;
  const char* name = nullptr;
};

// Fails for null, the number 0 and an empty string. The key keeps the caller's pointer instead of
// a copy, so it must not outlive that string.
bool key_of(const char* name, Key* out) {
  if (!name) return false;
  // Must come before any read through the pointer: a small number packed into it is not an
  // address.
  if (IS_INTRESOURCE(name)) {
    out->id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(name));
    return out->id != 0;
  }
  if (!*name) return false;
  if (name[0] == '#') {
    char* end = nullptr;
    const unsigned long number = std::strtoul(name + 1, &end, 10);
    // Text such as "#12ab", "#0" or "#70000" fails this test and is looked up as an ordinary name,
    // with its "#".
    if (end != name + 1 && *end == '\0' && number > 0 && number <= 0xFFFF) {
      out->id = static_cast<uint32_t>(number);
      return true;
    }
  }
  out->name = name;
  return true;
}

// An entry that has a name is found by that name only, even if its number equals the one looked
// for.
bool matches(uint32_t id, const char* name, const Key& key) {
  if (key.name) return name && strcasecmp(name, key.name) == 0;
  return !name && id == key.id;
}

// Puts the low byte first, so bytes 34 12 (hex) give 0x1234, and works at odd addresses. The
// caller checks that two bytes are there.
uint16_t word_at(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Menu resources: a 4-byte header (version 0, header size 0), then items: a flags word,
// an id word unless the item opens a pop-up, and a terminated UTF-16 text. A flag marks
// the last item of each level. A separator is an item without flags, id or text.
constexpr uint16_t kMenuEndFlag = 0x80;
// The end-of-level flag is not among these, so it steers the reading but never reaches a
// registered row.
constexpr uint16_t kMenuKeptFlags = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP |
                                    MF_MENUBARBREAK | MF_MENUBREAK;
// Bounds the recursion on nested pop-ups, whose depth is set by the resource data. The top level
// counts as 0, so depth 16 is still read and 17 gives up the menu.
constexpr int kMenuDepthLimit = 16;

// State shared by all levels of one menu: a single read position moves forward through the nested
// calls, and rows and text_of grow together so that one index serves both.
struct MenuReader {
  const unsigned char* data;
  size_t size;
  size_t at;
  std::vector<std::string> texts;  // owns the rows' texts
  std::vector<PLAT_MENU_ROW> rows;
  std::vector<size_t> text_of;  // per row, index into texts or SIZE_MAX
};

// Leaves the position just after the terminator, and fails if the data ends before one is found.
// The first conversion call only measures the UTF-8 length, the second fills the string.
bool read_wide_text(const unsigned char* data, size_t size, size_t* at, std::string* out) {
  std::vector<WCHAR> wide;
  for (;;) {
    if (*at + 2 > size) return false;
    const WCHAR c = word_at(data + *at);
    *at += 2;
    if (c == 0) break;
    wide.push_back(c);
  }
  out->clear();
  // The conversion reports failure for a length of 0, so without this exit an item with no text
  // would make the whole menu fail.
  if (wide.empty()) return true;
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                    nullptr, 0, nullptr, nullptr);
  if (n <= 0) return false;
  out->resize(static_cast<size_t>(n));
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out->data(), n,
                      nullptr, nullptr);
  return true;
}

// Flattens the tree into rows: a pop-up's row, its children, then an end row. File with Open and
// Exit, followed by Help, becomes File, Open, Exit, end, Help. A failure at any depth is passed
// up, so the whole menu is dropped.
bool read_menu_level(MenuReader& r, int depth) {
  if (depth > kMenuDepthLimit) return false;
  for (;;) {
    if (r.at + 2 > r.size) return false;
    const uint16_t flags = word_at(r.data + r.at);
    r.at += 2;
    uint16_t id = 0;
    if (!(flags & MF_POPUP)) {
      if (r.at + 2 > r.size) return false;
      id = word_at(r.data + r.at);
      r.at += 2;
    }
    std::string text;
    if (!read_wide_text(r.data, r.size, &r.at, &text)) return false;
    PLAT_MENU_ROW row;
    row.flags = flags & kMenuKeptFlags;
    row.id = id;
    // Tests the masked flags, so a separator that is the last item of its level is still
    // recognised.
    if (!(flags & MF_POPUP) && (flags & kMenuKeptFlags) == 0 && id == 0 && text.empty()) {
      row.flags = MF_SEPARATOR;
      r.text_of.push_back(SIZE_MAX);
    } else {
      r.texts.push_back(text);
      // Keeps an index, not a pointer, because texts may move its strings as it grows.
      r.text_of.push_back(r.texts.size() - 1);
    }
    r.rows.push_back(row);
    if (flags & MF_POPUP) {
      if (!read_menu_level(r, depth + 1)) return false;
      PLAT_MENU_ROW end;
      end.flags = PLAT_MENU_END;
      r.rows.push_back(end);
      r.text_of.push_back(SIZE_MAX);
    }
    // Tested after the children are read, since a pop-up that ends its own level still has its
    // items following it in the data.
    if (flags & kMenuEndFlag) return true;
  }
}

void register_menu_resource(HINSTANCE module, const char* name, const PLAT_RESOURCE_ENTRY& e) {
  constexpr size_t kHeader = 4;
  if (!e.data || e.size < kHeader || word_at(e.data) != 0 || word_at(e.data + 2) != 0) return;
  MenuReader r{e.data, e.size, kHeader, {}, {}, {}};
  if (!read_menu_level(r, 0)) return;
  // Text pointers are taken only now that texts has stopped growing. They point into r and are
  // valid only until this function returns.
  for (size_t i = 0; i < r.rows.size(); ++i)
    if (r.text_of[i] != SIZE_MAX) r.rows[i].text = r.texts[r.text_of[i]].c_str();
  register_menu_locked(module, name, r.rows.data(), static_cast<int>(r.rows.size()));
}

// Accelerator resources: entries of four words (flags, key, command, padding); a flag
// marks the last.
constexpr size_t kAccelEntrySize = 8;
constexpr uint16_t kAccelLastFlag = 0x80;

void register_accelerator_resource(HINSTANCE module, const char* name,
                                   const PLAT_RESOURCE_ENTRY& e) {
  if (!e.data) return;
  std::vector<ACCEL> entries;
  // Stops at an incomplete entry: with 20 bytes, entries at 0 and 8 are read, and the 4 bytes left
  // at 16 are not.
  for (size_t at = 0; at + kAccelEntrySize <= e.size; at += kAccelEntrySize) {
    const uint16_t flags = word_at(e.data + at);
    ACCEL a;
    // Drops the last-entry flag, which marks the table's end and is no part of the key
    // combination.
    a.fVirt = static_cast<uint8_t>(flags & (FVIRTKEY | FSHIFT | FCONTROL | FALT));
    a.key = word_at(e.data + at + 2);
    a.cmd = word_at(e.data + at + 4);
    entries.push_back(a);
    if (flags & kAccelLastFlag) {
      register_accelerators_locked(module, name, entries.data(),
                                   static_cast<int>(entries.size()));
      return;
    }
  }
  // No last entry within the resource: a damaged table registers nothing.
}

}  // namespace

// The first match in table order wins, and the result points into the table itself. Returns null
// for a missing table or an unusable name or type as well as for no match.
const PLAT_RESOURCE_ENTRY* find_entry(const PLAT_RESOURCE_TABLE* table, const char* name,
                                      const char* type) {
  Key n, t;
  if (!table || !key_of(name, &n) || !key_of(type, &t)) return nullptr;
  for (uint32_t i = 0; i < table->count; ++i) {
    const PLAT_RESOURCE_ENTRY& e = table->entries[i];
    if (matches(e.type_id, e.type_name, t) && matches(e.name_id, e.name, n)) return &e;
  }
  return nullptr;
}

void attach_module_menus_locked(HINSTANCE module) {
  static std::set<uintptr_t> attached;
  if (!module) module = program_module();
  // The module is noted before its table is looked up, so each module is handled once, even one
  // that has no table or whose menus are damaged.
  if (!attached.insert(reinterpret_cast<uintptr_t>(module)).second) return;
  const PLAT_RESOURCE_TABLE* table = module_table(module);
  if (!table) return;
  for (uint32_t i = 0; i < table->count; ++i) {
    const PLAT_RESOURCE_ENTRY& e = table->entries[i];
    if (e.type_name) continue;
    // A numbered resource is registered under its number packed into a pointer, the form key_of
    // also accepts.
    const char* name = e.name ? e.name : MAKEINTRESOURCE(e.name_id);
    if (e.type_id == kRtMenu) register_menu_resource(module, name, e);
    if (e.type_id == kRtAccelerator) register_accelerator_resource(module, name, e);
  }
}

}  // namespace platwin

using namespace platwin;

// The handle is the address of the table entry, which lets LoadResource and SizeofResource read it
// directly and ignore their module argument.
HRSRC FindResource(HINSTANCE module, const char* name, const char* type) {
  const PLAT_RESOURCE_ENTRY* e = find_entry(module_table(module), name, type);
  return reinterpret_cast<HRSRC>(const_cast<PLAT_RESOURCE_ENTRY*>(e));
}

HGLOBAL LoadResource(HINSTANCE, HRSRC resource) {
  if (!resource) return nullptr;
  const auto* e = reinterpret_cast<const PLAT_RESOURCE_ENTRY*>(resource);
  // Hands out the table's own bytes without a copy, so LockResource has nothing to convert and
  // FreeResource nothing to release.
  return const_cast<unsigned char*>(e->data);
}

LPVOID LockResource(HGLOBAL loaded) { return loaded; }

DWORD SizeofResource(HINSTANCE, HRSRC resource) {
  return resource ? reinterpret_cast<const PLAT_RESOURCE_ENTRY*>(resource)->size : 0;
}

BOOL FreeResource(HGLOBAL) { return 0; }

// A block is a run of strings, each a length word followed by that many UTF-16 units, so reaching
// one means stepping over those before it. Returns -1 for a bad index or a damaged block, 0 for an
// empty string or no buffer, otherwise the bytes written without the terminator.
int plat_string_from_block(const void* block, size_t size, UINT index, char* buffer,
                           int length) {
  if (!block || index >= kStringsPerBlock) return -1;
  const auto* p = static_cast<const unsigned char*>(block);
  size_t at = 0;
  for (UINT i = 0;; ++i) {
    if (at + 2 > size) return -1;
    const size_t units = word_at(p + at);
    at += 2;
    // Halving the bytes left avoids doubling a length taken from the data: 10 bytes left allow at
    // most 5 units. The check above keeps size - at from wrapping below zero.
    if (units > (size - at) / 2) return -1;
    if (i < index) {
      at += units * 2;
      continue;
    }
    if (!buffer || length <= 0) return 0;
    buffer[0] = '\0';
    if (units == 0) return 0;
    std::vector<WCHAR> wide(units);
    for (size_t k = 0; k < units; ++k) wide[k] = word_at(p + at + 2 * k);
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(units),
                                      nullptr, 0, nullptr, nullptr);
    if (n <= 0) return 0;
    std::string text(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(units), text.data(), n,
                        nullptr, nullptr);
    // Cut to the buffer at a character boundary: never half of a UTF-8 sequence.
    size_t keep = std::min(text.size(), static_cast<size_t>(length - 1));
    // Steps back while the first byte left out is a continuation byte. For "né" (6E C3 A9) and a
    // buffer of 3, keep starts at 2, sees A9 and drops to 1, so only "n" is written.
    while (keep > 0 && keep < text.size() &&
           (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80)
      --keep;
    std::memcpy(buffer, text.data(), keep);
    buffer[keep] = '\0';
    return static_cast<int>(keep);
  }
}

// Gives 0 and an empty buffer for a missing string as for an empty one, so callers cannot tell
// them apart.
int LoadString(HINSTANCE module, UINT id, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = '\0';
  // Blocks are numbered from 1. With 16 strings to a block, id 37 is the string at index 5 of
  // block 3.
  const UINT block_number = id / kStringsPerBlock + 1;
  // A larger number does not fit the 16 bits of a numbered resource name and could not be looked
  // up as one.
  if (block_number > 0xFFFF) return 0;
  const PLAT_RESOURCE_ENTRY* e =
      find_entry(module_table(module), MAKEINTRESOURCE(block_number), RT_STRING);
  if (!e) return 0;
  const int n = plat_string_from_block(e->data, e->size, id % kStringsPerBlock, buffer, size);
  if (n < 0) {
    buffer[0] = '\0';
    return 0;
  }
  return n;
}

// ---- Class longs ---------------------------------------------------------------------

namespace {

// The caller must hold the clock's lock, and keep it while using the class returned.
WindowClass* class_of_locked(HWND hwnd) {
  Window* w = find(hwnd);
  return w ? w->cls : nullptr;
}

}  // namespace

// A result of 0 may be the stored value, but also stands for an unknown window or an index not
// handled here.
LONG_PTR GetClassLongPtr(HWND hwnd, int index) {
  Lock lock(plat_clock_lock());
  WindowClass* c = class_of_locked(hwnd);
  if (!c) return 0;
  switch (index) {
    case GCL_HICON: return reinterpret_cast<LONG_PTR>(c->icon);
    case GCL_HCURSOR: return reinterpret_cast<LONG_PTR>(c->cursor);
    case GCL_HBRBACKGROUND: return reinterpret_cast<LONG_PTR>(c->background);
    case GCL_HMODULE: return reinterpret_cast<LONG_PTR>(c->instance);
    case GCL_STYLE: return static_cast<LONG_PTR>(c->style);
    case GCL_WNDPROC: return reinterpret_cast<LONG_PTR>(c->proc);
    case GCL_CBWNDEXTRA: return c->window_extra;
    case GCL_CBCLSEXTRA:
    case GCL_MENUNAME:
    default: return 0;
  }
}

// Changes the class itself, so the new value is seen through every window that shares it. Returns
// the previous value; an index without a case, such as GCL_CBWNDEXTRA, which can be read but not
// set, changes nothing and gives 0.
LONG_PTR SetClassLongPtr(HWND hwnd, int index, LONG_PTR value) {
  Lock lock(plat_clock_lock());
  WindowClass* c = class_of_locked(hwnd);
  if (!c) return 0;
  LONG_PTR old = 0;
  switch (index) {
    case GCL_HICON:
      old = reinterpret_cast<LONG_PTR>(c->icon);
      c->icon = reinterpret_cast<HICON>(value);
      return old;
    case GCL_HCURSOR:
      old = reinterpret_cast<LONG_PTR>(c->cursor);
      c->cursor = reinterpret_cast<HCURSOR>(value);
      return old;
    case GCL_HBRBACKGROUND:
      old = reinterpret_cast<LONG_PTR>(c->background);
      c->background = reinterpret_cast<HBRUSH>(value);
      return old;
    case GCL_HMODULE:
      old = reinterpret_cast<LONG_PTR>(c->instance);
      c->instance = reinterpret_cast<HINSTANCE>(value);
      return old;
    case GCL_STYLE:
      old = static_cast<LONG_PTR>(c->style);
      c->style = static_cast<UINT>(value);
      note_layout_change();  // CS_PARENTDC decides where the class's windows draw
      return old;
    case GCL_WNDPROC:
      // Windows made from now on take the new procedure; existing ones keep theirs.
      old = reinterpret_cast<LONG_PTR>(c->proc);
      c->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    default:
      return 0;
  }
}
