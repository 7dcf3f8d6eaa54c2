// What the resource files of the window system share: module handles and their tables,
// and the registration of a module's menus and accelerator tables from its table.
#pragma once

#include <string>

#include "platform/win/resource.h"
#include "platform/win/window_internal.h"

namespace platwin {

HINSTANCE program_module();
// The module's own table (null module: the program's); null when it carries none.
const PLAT_RESOURCE_TABLE* module_table(HINSTANCE module);
// The file of a module; empty for a named table or an unknown handle.
std::string module_path(HINSTANCE module);
// The loaded module that is this file (the program or a shared object), else null.
HINSTANCE module_of_file(const char* path);
// The entry of a table by name and type; null when missing.
const PLAT_RESOURCE_ENTRY* find_entry(const PLAT_RESOURCE_TABLE* table, const char* name,
                                      const char* type);
// A checked description of a device-independent bitmap's layout within its bytes: the
// 40-byte header (the colour table follows it), 1, 4, 8 or 24 bits, uncompressed.
constexpr size_t kDibHeaderSize = 40;
struct DibLayout {
  int width = 0, height = 0;  // height as stored (negative: top-down)
  int bits = 0;
  size_t colours = 0;    // entries of the colour table
  size_t bits_at = 0;    // offset of the first row
  size_t row_bytes = 0;  // rows padded to 32 bits
};
// An icon image (as in icon and cursor resources; sides up to 256): a layout whose stored
// height counts the colour rows and then the 1-bit mask rows, both bottom-up, all within
// the bytes.
struct IconLayout {
  DibLayout dib;
  int rows = 0;             // of the picture
  size_t mask_row = 0;      // bytes of a mask row
  size_t colour_bytes = 0;  // bytes of the colour rows (the mask rows follow them)
};
bool read_icon_layout(const unsigned char* image, size_t size, IconLayout* out);
// Registers the menus and accelerator tables of the module's table once (called with the
// clock's lock held, before a menu or accelerator resource is looked for).
void attach_module_menus_locked(HINSTANCE module);
// plat_register_menu and plat_register_accelerators with the clock's lock held.
bool register_menu_locked(HINSTANCE module, const char* name, const PLAT_MENU_ROW* rows,
                          int count);
bool register_accelerators_locked(HINSTANCE module, const char* name, const ACCEL* entries,
                                  int count);

}  // namespace platwin
