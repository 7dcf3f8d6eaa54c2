// Fuzz target of the readers of a module's resources: the first byte chooses what the
// rest is (a bitmap, an icon image, a version record, a string block, a dialog template,
// a cursor),
// given in a buffer of exactly its size. Any outcome is fine except a crash, a read past
// the resource, a hang or a runaway allocation.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win/cursor.h"
#include "platform/win/dialog_template.h"
#include "platform/win/resource.h"

namespace {

enum Kind : uint8_t { kBitmap, kIcon, kVersion, kStringBlock, kDialogTemplate, kCursor, kKinds };

void bitmap(const std::vector<uint8_t>& bytes) {
  HBITMAP b = plat_bitmap_from_dib(bytes.data(), bytes.size());
  if (!b) return;
  BITMAP info;
  GetObject(b, sizeof info, &info);
  DeleteObject(b);
}

void icon(const std::vector<uint8_t>& bytes) {
  HICON i = plat_icon_from_image(bytes.data(), bytes.size());
  if (!i) return;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP target = CreateCompatibleBitmap(screen, 40, 40);
  HGDIOBJ old = SelectObject(dc, target);
  DrawIcon(dc, 2, 2, i);
  SelectObject(dc, old);
  DeleteObject(target);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  DestroyIcon(i);
}

void version(const std::vector<uint8_t>& bytes) {
  static const char* const kPaths[] = {
      "\\", "\\VarFileInfo\\Translation", "\\StringFileInfo\\040904E4\\FileVersion",
      "\\StringFileInfo\\040904e4\\FileDescription", "\\StringFileInfo", "\\a\\b\\c\\d\\e\\f\\g\\h\\i",
  };
  for (const char* path : kPaths) {
    void* value = nullptr;
    UINT length = 0;
    if (plat_ver_query_value(bytes.data(), bytes.size(), path, &value, &length) && length) {
      // The value must be readable in full.
      volatile uint8_t sink = 0;
      for (UINT i = 0; i < length; ++i) sink ^= static_cast<const uint8_t*>(value)[i];
    }
  }
}

void string_block(const std::vector<uint8_t>& bytes) {
  char small[5], large[512];
  for (UINT index = 0; index <= kStringsPerBlock; ++index) {
    plat_string_from_block(bytes.data(), bytes.size(), index, small, sizeof small);
    plat_string_from_block(bytes.data(), bytes.size(), index, large, sizeof large);
  }
}

// Dialog templates, through the dialog manager's reader, with the bytes and their size.
void dialog_template(const std::vector<uint8_t>& bytes) {
  platwin::DialogTemplate t;
  std::string error;
  if (!platwin::read_dialog_template(bytes.data(), bytes.size(), &t, &error)) return;
  for (const platwin::DialogItemTemplate& item : t.items) (void)platwin::item_window_text(item);
}

// Cursor resources: every pixel of the image read must be there.
void cursor(const std::vector<uint8_t>& bytes) {
  PLAT_CURSOR_IMAGE image;
  if (!plat_read_cursor(bytes.data(), bytes.size(), &image)) return;
  const size_t pixels = size_t(image.width) * size_t(image.height);
  if (image.argb.size() != pixels || image.hot.x >= image.width || image.hot.y >= image.height)
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::vector<uint8_t> bytes(data + 1, data + size);
  switch (data[0] % kKinds) {
    case kBitmap: bitmap(bytes); break;
    case kIcon: icon(bytes); break;
    case kVersion: version(bytes); break;
    case kStringBlock: string_block(bytes); break;
    case kDialogTemplate: dialog_template(bytes); break;
    case kCursor: cursor(bytes); break;
  }
  return 0;
}
