// Resources of modules: the table each program or shared object carries (compiled from
// its .rc text by tools/rcc), lookups through a module handle, strings, bitmaps, icons,
// the system's caption bitmaps and stock icons, window-class longs, and version records.
// The readers check every count, size and offset against the resource, so a module's
// damaged resource gives a failed call, never a read past its end. docs/platform.md,
// "Resources", gives the rules; docs/rcc.md the text format.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win/gdi.h"
#include "platform/win/window.h"

// ---- Types ---------------------------------------------------------------------------
typedef struct PlatResourceTag* HRSRC;  // one resource of a module's table
typedef void* HGLOBAL;                   // a loaded resource: its bytes
typedef void* LPVOID;

// ---- The table a module carries ------------------------------------------------------
// One resource: its type and name, each a number (the `_id` field, the string null) or a
// string (compared without regard to ASCII case), and its bytes.
struct PLAT_RESOURCE_ENTRY {
  uint32_t type_id;
  const char* type_name;
  uint32_t name_id;
  const char* name;
  const unsigned char* data;
  uint32_t size;
};
// A module's whole table. A program exports it as `orvanta_resources`; a shared object
// exports its own under the same name, bound inside the object (protected visibility), so
// that a program's table never stands in for a shared object's.
constexpr uint32_t kPlatResourceTableVersion = 1;
struct PLAT_RESOURCE_TABLE {
  uint32_t version;  // kPlatResourceTableVersion
  uint32_t count;
  const PLAT_RESOURCE_ENTRY* entries;
};
// The symbol a module's table is exported under.
constexpr const char* kPlatResourceSymbol = "orvanta_resources";

// A table linked into a program under a module name of its own (a test tool that carries
// several programs' resources): GetModuleHandle(name) then gives a handle for it, and
// lookups through that handle search it. False for a bad table, or a name already taken.
// The resource compiler's named output registers itself at start with this.
bool plat_register_named_resources(const char* module_name, const PLAT_RESOURCE_TABLE* table);

// ---- Resource types ------------------------------------------------------------------
inline const char* const RT_CURSOR = MAKEINTRESOURCE(1);
inline const char* const RT_BITMAP = MAKEINTRESOURCE(2);
inline const char* const RT_ICON = MAKEINTRESOURCE(3);
inline const char* const RT_MENU = MAKEINTRESOURCE(4);
inline const char* const RT_DIALOG = MAKEINTRESOURCE(5);
inline const char* const RT_STRING = MAKEINTRESOURCE(6);
inline const char* const RT_FONTDIR = MAKEINTRESOURCE(7);
inline const char* const RT_FONT = MAKEINTRESOURCE(8);
inline const char* const RT_ACCELERATOR = MAKEINTRESOURCE(9);
inline const char* const RT_RCDATA = MAKEINTRESOURCE(10);
inline const char* const RT_MESSAGETABLE = MAKEINTRESOURCE(11);
inline const char* const RT_GROUP_CURSOR = MAKEINTRESOURCE(12);
inline const char* const RT_GROUP_ICON = MAKEINTRESOURCE(14);
inline const char* const RT_VERSION = MAKEINTRESOURCE(16);
// The same numbers for code that keeps types as integers (the resource compiler).
constexpr uint32_t kRtCursor = 1, kRtBitmap = 2, kRtIcon = 3, kRtMenu = 4, kRtDialog = 5,
                   kRtString = 6, kRtAccelerator = 9, kRtRcdata = 10, kRtVersion = 16;
// Strings are kept in blocks of 16: string n is entry n % 16 of block n / 16 + 1, each
// entry a 16-bit length and that many UTF-16 code units (no terminator).
constexpr uint32_t kStringsPerBlock = 16;

// ---- Finding and loading -------------------------------------------------------------
// The resource of that name and type in the module's table (null module: the program's);
// names and types are MAKEINTRESOURCE numbers, "#101" strings, or names in any case.
// Null when there is none.
HRSRC FindResource(HINSTANCE module, const char* name, const char* type);
HGLOBAL LoadResource(HINSTANCE module, HRSRC resource);  // its bytes; null for null
LPVOID LockResource(HGLOBAL loaded);                      // the same bytes
DWORD SizeofResource(HINSTANCE module, HRSRC resource);  // 0 for null
BOOL FreeResource(HGLOBAL loaded);                        // resources stay; FALSE

// String `id` of the module as narrow (UTF-8) text, cut to `size` - 1 bytes at a
// character boundary and always terminated; gives the bytes copied, 0 when the string is
// missing or empty (buffer set to "") or the buffer is null or empty.
int LoadString(HINSTANCE module, UINT id, char* buffer, int size);

// ---- Bitmaps, icons ------------------------------------------------------------------
// The system's caption bitmaps (null module): OBM_CLOSE is two SM_CXSIZE x SM_CYSIZE
// boxes side by side (the system box of a window, then of a document window), OBM_REDUCE
// one (the minimise box).
inline const char* const OBM_CLOSE = MAKEINTRESOURCE(32754);
inline const char* const OBM_REDUCE = MAKEINTRESOURCE(32749);
constexpr uintptr_t kObmClose = 32754, kObmReduce = 32749;
// Stock icons (null module), drawn at SM_CXICON x SM_CYICON.
inline const char* const IDI_APPLICATION = MAKEINTRESOURCE(32512);
inline const char* const IDI_HAND = MAKEINTRESOURCE(32513);
inline const char* const IDI_QUESTION = MAKEINTRESOURCE(32514);
inline const char* const IDI_EXCLAMATION = MAKEINTRESOURCE(32515);
inline const char* const IDI_ASTERISK = MAKEINTRESOURCE(32516);
inline const char* const IDI_ERROR = IDI_HAND;
inline const char* const IDI_WARNING = IDI_EXCLAMATION;
inline const char* const IDI_INFORMATION = IDI_ASTERISK;

// A bitmap resource (a device-independent bitmap: 40-byte header, colour table, rows of
// 1, 4, 8 or 24 bits) as a new bitmap of the screen's depth; with a null module the
// OBM_* bitmaps. Null when missing or damaged. The caller deletes it.
HBITMAP LoadBitmap(HINSTANCE module, const char* name);
// LoadImage kinds and flags: IMAGE_BITMAP, IMAGE_ICON and IMAGE_CURSOR from the module's
// resources (null module: the system's). For a bitmap a width and height of 0 keep its own
// size, others stretch it; icons keep their own size. The flags change nothing.
constexpr UINT IMAGE_BITMAP = 0, IMAGE_ICON = 1, IMAGE_CURSOR = 2;
constexpr UINT LR_DEFAULTCOLOR = 0x0000, LR_MONOCHROME = 0x0001, LR_DEFAULTSIZE = 0x0040,
               LR_CREATEDIBSECTION = 0x2000, LR_SHARED = 0x8000;
HANDLE_VALUE LoadImage(HINSTANCE module, const char* name, UINT type, int width, int height,
                       UINT flags);

// An icon resource (the image of an icon file: a 40-byte header of twice the icon's
// height, colour table, colour rows, then the 1-bit mask rows), or with a null module a
// stock IDI_* icon. The same handle for every load of one icon; null when missing or
// damaged. Icons live as long as the process (DestroyIcon is a no-op for them).
HICON LoadIcon(HINSTANCE module, const char* name);
BOOL DestroyIcon(HICON icon);
// Draws the icon with its top-left corner at x, y: the mask clears, the colour image is
// combined in.
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);
// A module's cursor resource, read once (cursor.h gives its image); null when it is
// missing or damaged.
HCURSOR plat_load_module_cursor(HINSTANCE module, const char* name);

// The checked readers the Load* calls use, for callers holding bytes of their own: a
// device-independent bitmap (header, colour table, rows within `size`) as a bitmap of the
// screen's depth; an icon image as an icon; a string block's entry `index` (0-15) as
// narrow text, as LoadString gives it (-1 when the block is damaged or short).
HBITMAP plat_bitmap_from_dib(const void* dib, size_t size);
HICON plat_icon_from_image(const void* image, size_t size);
int plat_string_from_block(const void* block, size_t size, UINT index, char* buffer, int length);

// ---- Window-class longs --------------------------------------------------------------
constexpr int GCL_MENUNAME = -8, GCL_HBRBACKGROUND = -10, GCL_HCURSOR = -12,
              GCL_HICON = -14, GCL_HMODULE = -16, GCL_CBWNDEXTRA = -18,
              GCL_CBCLSEXTRA = -20, GCL_WNDPROC = -24, GCL_STYLE = -26;
// A field of the window's class; Set gives the former value. The menu name is read only
// (0). 0 for a bad window or index.
LONG_PTR GetClassLongPtr(HWND hwnd, int index);
LONG_PTR SetClassLongPtr(HWND hwnd, int index, LONG_PTR value);
inline LONG_PTR GetClassLong(HWND hwnd, int index) { return GetClassLongPtr(hwnd, index); }
inline LONG_PTR SetClassLong(HWND hwnd, int index, LONG_PTR value) {
  return SetClassLongPtr(hwnd, index, value);
}

// ---- Version records -----------------------------------------------------------------
// The fixed part of a version record (`\`).
constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BD, VS_FFI_STRUCVERSION = 0x00010000;
constexpr DWORD VOS__WINDOWS32 = 0x00000004, VFT_APP = 0x00000001, VFT_DLL = 0x00000002,
                VFT_DRV = 0x00000003;
struct VS_FIXEDFILEINFO {
  DWORD dwSignature;
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52, "VS_FIXEDFILEINFO keeps its layout");

// The size of the version record of the loaded module that is the file `path` (the
// program, or a loaded shared object; the same file under any name), 0 for any other
// file or a module without one. *handle is set to 0.
DWORD GetFileVersionInfoSize(const char* path, DWORD* handle);
// Copies that record into `data` (at most `size` bytes); FALSE when there is none or the
// buffer is short.
BOOL GetFileVersionInfo(const char* path, DWORD handle, DWORD size, void* data);
// A value of a version record, read within the record's own length: `\` gives the
// VS_FIXEDFILEINFO, `\VarFileInfo\Translation` the array of (language word, code page
// word) pairs, `\StringFileInfo\<block>\<name>` a narrow, terminated string (*length
// its characters with the zero; valid for the process's life). Keys compare without
// regard to ASCII case, so "040904e4" finds "040904E4". FALSE when the path is missing or
// the record is damaged.
BOOL VerQueryValue(const void* block, const char* path, void** value, UINT* length);
// The same within at most `size` bytes, for records of unknown origin.
BOOL plat_ver_query_value(const void* block, size_t size, const char* path, void** value,
                          UINT* length);
