// Images from resources: device-independent bitmaps made into bitmaps of the screen's
// depth, icons (a colour image and a mask), the system's caption bitmaps and stock icons
// (drawn at the metric sizes), and module cursors. Every header, count and size of an
// image is checked against the resource before anything is allocated or read.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/win/resource_internal.h"

// An icon: its colour image and its mask (1: the screen shows through).
struct PlatIconTag {
  int width = 0, height = 0;
  HBITMAP colour = nullptr;
  HBITMAP mask = nullptr;
  bool shared = false;  // from LoadIcon: lives as long as the process
};

namespace platwin {

namespace {

constexpr size_t kInfoHeaderSize = kDibHeaderSize;
constexpr int kLargestSide = 8192;  // wider or taller resource images are refused
constexpr int kLargestIconSide = 256;
constexpr DWORD kUncompressed = 0;

uint32_t dword_at(const unsigned char* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t image_word_at(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

bool read_layout(const unsigned char* p, size_t size, int largest, DibLayout* out) {
  if (!p || size < kInfoHeaderSize || dword_at(p) != kInfoHeaderSize) return false;
  DibLayout l;
  l.width = static_cast<int32_t>(dword_at(p + 4));
  l.height = static_cast<int32_t>(dword_at(p + 8));
  const uint16_t planes = image_word_at(p + 12);
  l.bits = image_word_at(p + 14);
  const DWORD compression = dword_at(p + 16);
  const DWORD used = dword_at(p + 32);
  if (planes != 1 || compression != kUncompressed) return false;
  if (l.bits != 1 && l.bits != 4 && l.bits != 8 && l.bits != 24) return false;
  if (l.width <= 0 || l.width > largest || l.height == 0 || l.height < -largest ||
      l.height > 2 * largest)
    return false;
  const size_t full = l.bits <= 8 ? size_t{1} << l.bits : 0;
  if (l.bits <= 8) {
    if (used > full) return false;
    l.colours = used ? used : full;
  } else {
    if (used > 256) return false;
    l.colours = used;
  }
  l.bits_at = kInfoHeaderSize + l.colours * 4;
  l.row_bytes = ((size_t(l.width) * size_t(l.bits) + 31) / 32) * 4;
  if (l.bits_at > size) return false;
  *out = l;
  return true;
}

}  // namespace

bool read_icon_layout(const unsigned char* p, size_t size, IconLayout* out) {
  IconLayout icon;
  DibLayout& l = icon.dib;
  if (!read_layout(p, size, kLargestIconSide, &l)) return false;
  if (l.height <= 0 || l.height % 2 != 0) return false;
  icon.rows = l.height / 2;
  icon.mask_row = ((size_t(l.width) + 31) / 32) * 4;
  icon.colour_bytes = l.row_bytes * size_t(icon.rows);
  if (icon.colour_bytes > size - l.bits_at ||
      icon.mask_row * size_t(icon.rows) > size - l.bits_at - icon.colour_bytes)
    return false;
  *out = icon;
  return true;
}

namespace {

// A bitmap of the screen's depth from a checked layout and `rows` rows starting at
// `bits` (the caller has checked they lie within the resource).
HBITMAP make_bitmap(const unsigned char* p, const DibLayout& l, int rows, bool top_down,
                    const unsigned char* bits) {
  // An aligned copy of the header and colour table, with the height of the rows given.
  std::vector<uint32_t> info((kInfoHeaderSize + l.colours * 4) / 4 + 1, 0);
  std::memcpy(info.data(), p, kInfoHeaderSize + l.colours * 4);
  auto* header = reinterpret_cast<BITMAPINFO*>(info.data());
  header->bmiHeader.biHeight = top_down ? -rows : rows;
  header->bmiHeader.biClrUsed = static_cast<DWORD>(l.colours);
  header->bmiHeader.biSizeImage = 0;
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, l.width, rows);
  if (bitmap && !SetDIBits(screen, bitmap, 0, static_cast<UINT>(rows), bits, header,
                           DIB_RGB_COLORS)) {
    DeleteObject(bitmap);
    bitmap = nullptr;
  }
  ReleaseDC(nullptr, screen);
  return bitmap;
}

std::mutex& icon_lock() {
  static std::mutex m;
  return m;
}
// Icons made here, owned until DestroyIcon (or for the process's life when shared).
std::vector<std::unique_ptr<PlatIconTag>>& icons() {
  static std::vector<std::unique_ptr<PlatIconTag>> list;
  return list;
}
// LoadIcon's icons by (module, resource or stock number).
std::map<std::pair<uintptr_t, uintptr_t>, HICON>& loaded_icons() {
  static std::map<std::pair<uintptr_t, uintptr_t>, HICON> cache;
  return cache;
}

// ---- Drawn images: the caption bitmaps and stock icons -------------------------------

struct Rgb {
  uint8_t r, g, b;
};
Rgb rgb_of(COLORREF c) { return {GetRValue(c), GetGValue(c), GetBValue(c)}; }

// A 24-bit bottom-up DIB of w x h from a top-down pixel function.
template <typename PixelFn>
std::vector<unsigned char> drawn_dib(int w, int h, PixelFn pixel, int height_field) {
  const size_t row = ((size_t(w) * 24 + 31) / 32) * 4;
  std::vector<unsigned char> dib(kInfoHeaderSize + row * size_t(h), 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) dib[at + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  put32(0, kInfoHeaderSize);
  put32(4, static_cast<uint32_t>(w));
  put32(8, static_cast<uint32_t>(height_field));
  dib[12] = 1;
  dib[14] = 24;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Rgb c = pixel(x, y);
      unsigned char* px = &dib[kInfoHeaderSize + row * size_t(h - 1 - y) + size_t(x) * 3];
      px[0] = c.b, px[1] = c.g, px[2] = c.r;
    }
  return dib;
}

// A raised box of the caption's buttons: face, a light top and left edge, a dark bottom
// and right edge, and a black outline.
Rgb box_pixel(int x, int y, int w, int h) {
  if (x == 0 || y == 0 || x == w - 1 || y == h - 1) return {0, 0, 0};
  if (x == w - 2 || y == h - 2) return rgb_of(GetSysColor(COLOR_BTNSHADOW));
  if (x == 1 || y == 1) return rgb_of(GetSysColor(COLOR_BTNHIGHLIGHT));
  return rgb_of(GetSysColor(COLOR_BTNFACE));
}

HBITMAP drawn_close_bitmap() {
  const int w = GetSystemMetrics(SM_CXSIZE), h = GetSystemMetrics(SM_CYSIZE);
  // The system box of a window (a long bar) and of a document window (a short one).
  auto pixel = [&](int x, int y) -> Rgb {
    const int box = x / w, bx = x % w;
    const int bar_half = box == 0 ? w / 3 : w / 5;
    const int cy = h / 2;
    const bool in_bar = std::abs(bx - w / 2) <= bar_half && y >= cy - 1 && y <= cy + 1;
    const bool outline = std::abs(bx - w / 2) <= bar_half + 1 && y >= cy - 2 && y <= cy + 2;
    if (in_bar) return {255, 255, 255};
    if (outline) return {0, 0, 0};
    return box_pixel(bx, y, w, h);
  };
  const std::vector<unsigned char> dib = drawn_dib(2 * w, h, pixel, h);
  return plat_bitmap_from_dib(dib.data(), dib.size());
}

HBITMAP drawn_reduce_bitmap() {
  const int w = GetSystemMetrics(SM_CXSIZE), h = GetSystemMetrics(SM_CYSIZE);
  // The minimise box: a black triangle pointing down.
  auto pixel = [&](int x, int y) -> Rgb {
    const int top = h / 2 - 2, depth = 4;
    const int row = y - top;
    if (row >= 0 && row < depth && std::abs(x - w / 2) <= depth - 1 - row) return {0, 0, 0};
    return box_pixel(x, y, w, h);
  };
  const std::vector<unsigned char> dib = drawn_dib(w, h, pixel, h);
  return plat_bitmap_from_dib(dib.data(), dib.size());
}

// Stock icons: a shape and a sign, each pixel opaque or not.
struct IconPixel {
  bool opaque;
  Rgb colour;
};

IconPixel stock_pixel(uintptr_t id, int x, int y, int n) {
  const double c = (n - 1) / 2.0, r = n / 2.0 - 1;
  const double dx = x - c, dy = y - c;
  const bool disc = dx * dx + dy * dy <= r * r;
  const bool rim = disc && dx * dx + dy * dy >= (r - 1.5) * (r - 1.5);
  const int u = x * 32 / n, v = y * 32 / n;  // coordinates of a 32 x 32 design
  const Rgb white{255, 255, 255}, black{0, 0, 0};
  switch (id) {
    case 32513: {  // hand: a red disc with a white cross
      if (!disc) return {false, black};
      const bool cross = (std::abs(u - v) <= 2 || std::abs(u + v - 31) <= 2) && u > 8 &&
                         u < 23 && v > 8 && v < 23;
      return {true, rim ? black : cross ? white : Rgb{255, 0, 0}};
    }
    case 32514:    // question: a blue disc with "?"
    case 32516: {  // asterisk: a blue disc with "i"
      if (!disc) return {false, black};
      bool sign;
      if (id == 32516) {
        sign = (u >= 14 && u <= 17 && v >= 13 && v <= 24) ||
               (u >= 14 && u <= 17 && v >= 7 && v <= 10);
      } else {
        const double qx = u - 15.5, qy = v - 11.0;
        const double d = std::sqrt(qx * qx + qy * qy);
        sign = (d >= 3.0 && d <= 6.0 && !(qx < 0 && qy > 0)) ||
               (u >= 14 && u <= 17 && v >= 15 && v <= 19) ||
               (u >= 14 && u <= 17 && v >= 22 && v <= 25);
      }
      return {true, rim ? black : sign ? white : Rgb{0, 0, 255}};
    }
    case 32515: {  // exclamation: a yellow triangle with "!"
      const bool inside = v >= 3 && v <= 28 && std::abs(u - 15.5) <= (v - 3) * 0.6;
      if (!inside) return {false, black};
      const bool edge = v >= 27 || std::abs(u - 15.5) >= (v - 3) * 0.6 - 1.2;
      const bool sign = (u >= 14 && u <= 17 && v >= 10 && v <= 20) ||
                        (u >= 14 && u <= 17 && v >= 23 && v <= 25);
      return {true, edge || sign ? black : Rgb{255, 255, 0}};
    }
    default: {  // application: a window with a blue caption
      if (u < 2 || u > 29 || v < 4 || v > 27) return {false, black};
      if (u == 2 || u == 29 || v == 4 || v == 27) return {true, black};
      return {true, v <= 8 ? Rgb{0, 0, 128} : white};
    }
  }
}

// An icon image (header of twice the height, colour rows, mask rows) drawn by `id`.
std::vector<unsigned char> stock_icon_image(uintptr_t id) {
  const int n = GetSystemMetrics(SM_CXICON);
  std::vector<unsigned char> image =
      drawn_dib(n, n, [&](int x, int y) {
        const IconPixel p = stock_pixel(id, x, y, n);
        return p.opaque ? p.colour : Rgb{0, 0, 0};
      }, 2 * n);
  const size_t mask_row = ((size_t(n) + 31) / 32) * 4;
  std::vector<unsigned char> mask(mask_row * size_t(n), 0);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      if (!stock_pixel(id, x, y, n).opaque)
        mask[mask_row * size_t(n - 1 - y) + size_t(x / 8)] |= static_cast<unsigned char>(0x80 >> (x % 8));
  image.insert(image.end(), mask.begin(), mask.end());
  return image;
}

bool is_stock_icon(uintptr_t id) { return id >= 32512 && id <= 32516; }

HICON add_icon(std::unique_ptr<PlatIconTag> icon) {
  std::lock_guard<std::mutex> lock(icon_lock());
  icons().push_back(std::move(icon));
  return icons().back().get();
}

HICON cached_icon(uintptr_t module, uintptr_t key) {
  std::lock_guard<std::mutex> lock(icon_lock());
  auto found = loaded_icons().find({module, key});
  return found == loaded_icons().end() ? nullptr : found->second;
}

HICON remember_icon(uintptr_t module, uintptr_t key, HICON icon) {
  if (!icon) return nullptr;
  std::lock_guard<std::mutex> lock(icon_lock());
  icon->shared = true;
  auto [it, fresh] = loaded_icons().emplace(std::make_pair(module, key), icon);
  return it->second;
}

}  // namespace

}  // namespace platwin

using namespace platwin;

HBITMAP plat_bitmap_from_dib(const void* dib, size_t size) {
  const auto* p = static_cast<const unsigned char*>(dib);
  DibLayout l;
  if (!read_layout(p, size, kLargestSide, &l) || l.height > kLargestSide) return nullptr;
  const int rows = std::abs(l.height);
  if (l.row_bytes * size_t(rows) > size - l.bits_at) return nullptr;
  return make_bitmap(p, l, rows, l.height < 0, p + l.bits_at);
}

HICON plat_icon_from_image(const void* image, size_t size) {
  const auto* p = static_cast<const unsigned char*>(image);
  IconLayout layout;
  if (!read_icon_layout(p, size, &layout)) return nullptr;
  const DibLayout& l = layout.dib;
  const int rows = layout.rows;
  const size_t mask_row = layout.mask_row, colour_bytes = layout.colour_bytes;
  auto icon = std::make_unique<PlatIconTag>();
  icon->width = l.width;
  icon->height = rows;
  icon->colour = make_bitmap(p, l, rows, false, p + l.bits_at);
  // The mask as a monochrome bitmap: rows top-down, padded to 16 bits.
  const size_t mono_row = ((size_t(l.width) + 15) / 16) * 2;
  std::vector<unsigned char> mono(mono_row * size_t(rows));
  const unsigned char* mask = p + l.bits_at + colour_bytes;
  for (int y = 0; y < rows; ++y)
    std::memcpy(&mono[mono_row * size_t(y)], mask + mask_row * size_t(rows - 1 - y), mono_row);
  icon->mask = CreateBitmap(l.width, rows, 1, 1, mono.data());
  if (!icon->colour || !icon->mask) {
    if (icon->colour) DeleteObject(icon->colour);
    if (icon->mask) DeleteObject(icon->mask);
    return nullptr;
  }
  return add_icon(std::move(icon));
}

BOOL DestroyIcon(HICON icon) {
  std::unique_ptr<PlatIconTag> gone;
  {
    std::lock_guard<std::mutex> lock(icon_lock());
    auto& list = icons();
    auto found = std::find_if(list.begin(), list.end(), [&](const auto& i) { return i.get() == icon; });
    if (found == list.end()) return 0;
    if ((*found)->shared) return 1;
    gone = std::move(*found);
    list.erase(found);
  }
  DeleteObject(gone->colour);
  DeleteObject(gone->mask);
  return 1;
}

HBITMAP LoadBitmap(HINSTANCE module, const char* name) {
  if (!module) {
    const auto id = reinterpret_cast<uintptr_t>(name);
    if (!IS_INTRESOURCE(name)) return nullptr;
    if (id == kObmClose) return drawn_close_bitmap();
    if (id == kObmReduce) return drawn_reduce_bitmap();
    return nullptr;
  }
  const PLAT_RESOURCE_ENTRY* e = find_entry(module_table(module), name, RT_BITMAP);
  return e ? plat_bitmap_from_dib(e->data, e->size) : nullptr;
}

HICON LoadIcon(HINSTANCE module, const char* name) {
  if (!module) {
    const auto id = reinterpret_cast<uintptr_t>(name);
    if (!IS_INTRESOURCE(name) || !is_stock_icon(id)) return nullptr;
    if (HICON icon = cached_icon(0, id)) return icon;
    const std::vector<unsigned char> image = stock_icon_image(id);
    return remember_icon(0, id, plat_icon_from_image(image.data(), image.size()));
  }
  const PLAT_RESOURCE_ENTRY* e = find_entry(module_table(module), name, RT_ICON);
  if (!e) return nullptr;
  const auto key = reinterpret_cast<uintptr_t>(e);
  if (HICON icon = cached_icon(reinterpret_cast<uintptr_t>(module), key)) return icon;
  return remember_icon(reinterpret_cast<uintptr_t>(module), key,
                       plat_icon_from_image(e->data, e->size));
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
  if (!dc || !icon) return 0;
  {
    std::lock_guard<std::mutex> lock(icon_lock());
    const auto& list = icons();
    if (std::none_of(list.begin(), list.end(), [&](const auto& i) { return i.get() == icon; }))
      return 0;
  }
  HDC memory = CreateCompatibleDC(dc);
  if (!memory) return 0;
  // The mask's 0 bits take the text colour, its 1 bits the background colour: black
  // clears what the icon covers, white keeps the rest; the colour image is then merged.
  const COLORREF text = SetTextColor(dc, RGB(0, 0, 0));
  const COLORREF back = SetBkColor(dc, RGB(255, 255, 255));
  HGDIOBJ old = SelectObject(memory, icon->mask);
  BitBlt(dc, x, y, icon->width, icon->height, memory, 0, 0, SRCAND);
  SelectObject(memory, icon->colour);
  BitBlt(dc, x, y, icon->width, icon->height, memory, 0, 0, SRCINVERT);
  SelectObject(memory, old);
  DeleteDC(memory);
  SetTextColor(dc, text);
  SetBkColor(dc, back);
  return 1;
}

HANDLE_VALUE LoadImage(HINSTANCE module, const char* name, UINT type, int width, int height,
                       UINT) {
  if (type == IMAGE_ICON) return LoadIcon(module, name);
  if (type == IMAGE_CURSOR) return plat_load_module_cursor(module, name);
  if (type != IMAGE_BITMAP) return nullptr;
  HBITMAP bitmap = LoadBitmap(module, name);
  if (!bitmap || (width == 0 && height == 0)) return bitmap;
  BITMAP b;
  if (!GetObject(bitmap, sizeof b, &b)) return bitmap;
  if (width == 0) width = b.bmWidth;
  if (height == 0) height = b.bmHeight;
  if (width == b.bmWidth && height == b.bmHeight) return bitmap;
  if (width < 0 || height < 0 || width > kLargestSide || height > kLargestSide) {
    DeleteObject(bitmap);
    return nullptr;
  }
  HDC screen = GetDC(nullptr);
  HBITMAP stretched = CreateCompatibleBitmap(screen, width, height);
  HDC from = CreateCompatibleDC(screen), to = CreateCompatibleDC(screen);
  HGDIOBJ old_from = SelectObject(from, bitmap), old_to = SelectObject(to, stretched);
  StretchBlt(to, 0, 0, width, height, from, 0, 0, b.bmWidth, b.bmHeight, SRCCOPY);
  SelectObject(from, old_from);
  SelectObject(to, old_to);
  DeleteDC(from);
  DeleteDC(to);
  ReleaseDC(nullptr, screen);
  DeleteObject(bitmap);
  return stretched;
}
