// Cursors: the system's by number, programs' own read from their cursor resources into an
// image with its hot spot (one handle per resource for the process's life), the cursor
// set now and the thread's display count, the frame's sizing cursors by hit code, and
// the rectangle the pointer is kept in.

#include "platform/win/cursor.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "platform/byteorder.h"
#include "platform/win/resource_internal.h"
#include "platform/win/window_input.h"

// A program's cursor, read from its resource.
struct PlatCursorTag {
  PLAT_CURSOR_IMAGE image;
};

namespace platwin {

namespace {

constexpr size_t kHotSpotBytes = 4;  // two words in front of the image
constexpr uint32_t kOpaque = 0xFF000000u;

// The system's cursors, by the numbers LoadCursor takes.
constexpr uintptr_t kSystemCursors[] = {32512, 32513, 32514, 32642, 32643, 32644, 32645};

bool is_system_cursor(uintptr_t id) {
  return std::find(std::begin(kSystemCursors), std::end(kSystemCursors), id) !=
         std::end(kSystemCursors);
}

struct ModuleCursors {
  std::mutex lock;
  std::map<std::pair<uintptr_t, uintptr_t>, std::unique_ptr<PlatCursorTag>> by_resource;
  std::set<const PlatCursorTag*> live;
};

ModuleCursors& module_cursors() {
  static ModuleCursors c;
  return c;
}

// The colour of pixel x of a colour row (palette images look their index up).
uint32_t colour_at(const unsigned char* dib, const DibLayout& l, const unsigned char* row, int x) {
  if (l.bits == 24) {
    const unsigned char* px = row + size_t(x) * 3;
    return (uint32_t(px[2]) << 16) | (uint32_t(px[1]) << 8) | px[0];
  }
  const size_t bit = size_t(x) * size_t(l.bits);
  const unsigned shift = 8 - unsigned(l.bits) - unsigned(bit % 8);
  const size_t index = (row[bit / 8] >> shift) & ((1u << l.bits) - 1);
  if (index >= l.colours) return 0;
  const unsigned char* entry = dib + kDibHeaderSize + index * 4;  // blue, green, red, 0
  return (uint32_t(entry[2]) << 16) | (uint32_t(entry[1]) << 8) | entry[0];
}

}  // namespace

HCURSOR cursor_for_hit(LRESULT hit) {
  switch (hit) {
    case HTLEFT:
    case HTRIGHT: return LoadCursor(nullptr, IDC_SIZEWE);
    case HTTOP:
    case HTBOTTOM: return LoadCursor(nullptr, IDC_SIZENS);
    case HTTOPLEFT:
    case HTBOTTOMRIGHT: return LoadCursor(nullptr, IDC_SIZENWSE);
    case HTTOPRIGHT:
    case HTBOTTOMLEFT: return LoadCursor(nullptr, IDC_SIZENESW);
    default: return LoadCursor(nullptr, IDC_ARROW);
  }
}

void clip_pointer(int* x, int* y) {
  const System& s = sys();
  if (!s.cursor_clipped) return;
  *x = std::clamp(*x, int(s.cursor_clip.left), int(s.cursor_clip.right) - 1);
  *y = std::clamp(*y, int(s.cursor_clip.top), int(s.cursor_clip.bottom) - 1);
}

}  // namespace platwin

using namespace platwin;

bool plat_read_cursor(const void* bytes, size_t size, PLAT_CURSOR_IMAGE* image) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  if (!p || size < kHotSpotBytes) return false;
  const unsigned char* dib = p + kHotSpotBytes;
  IconLayout layout;
  if (!read_icon_layout(dib, size - kHotSpotBytes, &layout)) return false;
  const DibLayout& l = layout.dib;
  const int rows = layout.rows;
  PLAT_CURSOR_IMAGE out;
  out.hot.x = plat_get_le16(p);
  out.hot.y = plat_get_le16(p + 2);
  if (out.hot.x >= l.width || out.hot.y >= rows) return false;
  out.width = l.width;
  out.height = rows;
  out.argb.resize(size_t(l.width) * size_t(rows));
  for (int y = 0; y < rows; ++y) {
    const size_t stored = size_t(rows - 1 - y);
    const unsigned char* colour = dib + l.bits_at + l.row_bytes * stored;
    const unsigned char* mask =
        dib + l.bits_at + layout.colour_bytes + layout.mask_row * stored;
    for (int x = 0; x < l.width; ++x) {
      // Where the mask lets the screen show through, the cursor is transparent (the
      // screen-inverting pixels of such cursors have no counterpart in an image).
      const bool through = mask[x / 8] & (0x80 >> (x % 8));
      out.argb[size_t(y) * size_t(l.width) + size_t(x)] =
          through ? 0 : kOpaque | colour_at(dib, l, colour, x);
    }
  }
  *image = std::move(out);
  return true;
}

HCURSOR plat_load_module_cursor(HINSTANCE module, const char* name) {
  const PLAT_RESOURCE_ENTRY* e = find_entry(module_table(module), name, RT_CURSOR);
  if (!e) return nullptr;
  ModuleCursors& c = module_cursors();
  std::lock_guard<std::mutex> hold(c.lock);
  const auto key =
      std::make_pair(reinterpret_cast<uintptr_t>(module), reinterpret_cast<uintptr_t>(e));
  auto found = c.by_resource.find(key);
  if (found != c.by_resource.end()) return found->second.get();
  auto cursor = std::make_unique<PlatCursorTag>();
  if (!plat_read_cursor(e->data, e->size, &cursor->image)) return nullptr;
  HCURSOR handle = cursor.get();
  c.live.insert(handle);
  c.by_resource.emplace(key, std::move(cursor));
  return handle;
}

bool plat_cursor_image(HCURSOR cursor, PLAT_CURSOR_IMAGE* image) {
  const auto id = reinterpret_cast<uintptr_t>(cursor);
  if (is_system_cursor(id)) {
    *image = PLAT_CURSOR_IMAGE();
    image->system = static_cast<int>(id);
    return true;
  }
  ModuleCursors& c = module_cursors();
  std::lock_guard<std::mutex> hold(c.lock);
  if (!c.live.count(cursor)) return false;
  *image = cursor->image;
  return true;
}

HCURSOR LoadCursor(HINSTANCE instance, const char* name) {
  // The system's cursors are their numbers; a module's own come from its resources.
  if (instance) return plat_load_module_cursor(instance, name);
  const uintptr_t id = reinterpret_cast<uintptr_t>(name);
  return is_system_cursor(id) ? reinterpret_cast<HCURSOR>(id) : nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
  Lock lock(plat_clock_lock());
  System& s = sys();
  HCURSOR old = s.cursor;
  s.cursor = cursor;
  if (Window* w = find(s.setting_cursor)) w->cursor = cursor;
  return old;
}

int ShowCursor(BOOL show) {
  Lock lock(plat_clock_lock());
  int& count = current_queue()->cursor_count;
  count += show ? 1 : -1;
  return count;
}

HCURSOR GetCursor() {
  Lock lock(plat_clock_lock());
  return sys().cursor;
}

BOOL ClipCursor(const RECT* rect) {
  POINT at;
  {
    Lock lock(plat_clock_lock());
    System& s = sys();
    if (!rect) {
      s.cursor_clipped = false;
      return 1;
    }
    // Within the screen, and at least one pixel.
    const int width = metric(SM_CXSCREEN), height = metric(SM_CYSCREEN);
    RECT r;
    r.left = std::clamp(std::min(rect->left, rect->right), 0, width - 1);
    r.top = std::clamp(std::min(rect->top, rect->bottom), 0, height - 1);
    r.right = std::clamp(std::max(rect->left, rect->right), r.left + 1, width);
    r.bottom = std::clamp(std::max(rect->top, rect->bottom), r.top + 1, height);
    s.cursor_clip = r;
    s.cursor_clipped = true;
    at = s.cursor_pos;
    int x = at.x, y = at.y;
    clip_pointer(&x, &y);
    if (x == at.x && y == at.y) return 1;
  }
  plat_inject_mouse_move(at.x, at.y);  // the move is kept inside the rectangle
  return 1;
}

bool plat_cursor_clip(RECT* rect) {
  Lock lock(plat_clock_lock());
  if (!sys().cursor_clipped) return false;
  if (rect) *rect = sys().cursor_clip;
  return true;
}
