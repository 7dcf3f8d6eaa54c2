// Pixel surfaces and the emulated screen: storage per depth, the colours of true-colour
// and monochrome pixels, the screen's depth setting, its change counter, and copying the
// screen or a DC's surface out as RGB or PPM. Palette slots are turned into colours
// through the system palette (gdi_palette.cpp).
#include "platform/win/surface.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/win/gdi_internal.h"

namespace platwin {

namespace {

// Keeps one lazily made screen surface behind a shared holder and gives pixel access at each
// depth. The first call that needs the screen builds it from the atomic extent and the depth
// setting and resets the system palette to match; plat_screen_configure can do the same earlier,
// or replace the contents later. Functions ending in _locked expect the caller to hold gdi_lock,
// which guards the holder. Only the extent and the change counter are read without it. Pixels
// leave as colours: index depths go through palette slots, the others through direct_rgb.
constexpr int kDefaultDepth = kDepth8;
constexpr int kDefaultWidth = 1024, kDefaultHeight = 768;
// The largest screen side plat_screen_configure takes: 8192 x 8192 at 24 bits is 256 MiB.
constexpr int kMostScreenSide = 8192;
constexpr const char* kSettingsFile = "orvant.ini";
constexpr const char* kScreenSection = "Screen";
constexpr const char* kDepthKey = "Depth";

// Relaxed order is enough because the counter only tells that something changed; it publishes no
// pixels, and the copy and dump functions read those under gdi_lock.
std::atomic<uint64_t> g_generation{1};
// The screen's size, width in the high half: read without a lock by the system metrics.
std::atomic<uint64_t> g_extent{(uint64_t(kDefaultWidth) << 32) | uint64_t(kDefaultHeight)};

int bytes_for(int depth) {
  if (depth == kDepth24) return 4;
  if (depth == kDepth15 || depth == kDepth16) return 2;
  return 1;
}

// At 15 bits the mask is narrower than the stored word, so bit 15 stays clear; at 4 bits the upper
// half of the byte does.
uint32_t mask_for(int depth) {
  switch (depth) {
    case kDepthMono:
      return 0x1;
    case kDepth4:
      return 0xF;
    case kDepth8:
      return 0xFF;
    case kDepth15:
      return 0x7FFF;
    case kDepth16:
      return 0xFFFF;
    default:
      return 0xFFFFFF;
  }
}

// A missing key gives 8 through the default argument, and a number that is no screen depth, such
// as 12 or 1, gives 8 through the check.
int configured_depth() {
  const std::string file = plat_settings_dir(false) + "/" + kSettingsFile;
  const int depth = GetPrivateProfileInt(kScreenSection, kDepthKey, kDefaultDepth, file.c_str());
  return valid_screen_depth(depth) ? depth : kDefaultDepth;
}

std::shared_ptr<Surface>& screen_holder() {
  static std::shared_ptr<Surface> holder;
  return holder;
}

}  // namespace

// Call with gdi_lock held: two threads could otherwise both find the holder empty and each make a
// screen.
Surface& screen_locked() {
  auto& holder = screen_holder();
  if (!holder) {
    const int depth = configured_depth();
    int width, height;
    screen_extent(&width, &height);
    holder = std::make_shared<Surface>(width, height, depth);
    reset_system_palette(depth);
  }
  return *holder;
}

namespace {

bool write_ppm(const Surface& surface, const char* path) {
  if (!path || !*path) return false;
  FILE* file = plat_fopen(path, "wb");
  if (!file) return false;
  bool ok = std::fprintf(file, "P6\n%d %d\n255\n", surface.width(), surface.height()) > 0;
  std::vector<uint8_t> line(size_t(surface.width()) * 3);
  for (int y = 0; ok && y < surface.height(); ++y) {
    for (int x = 0; x < surface.width(); ++x) {
      const COLORREF c = pixel_rgb(surface, surface.get(x, y));
      line[size_t(x) * 3] = GetRValue(c);
      line[size_t(x) * 3 + 1] = GetGValue(c);
      line[size_t(x) * 3 + 2] = GetBValue(c);
    }
    // A short write clears ok, which ends the loop and sends the file to plat_fdiscard instead of
    // a normal close.
    ok = std::fwrite(line.data(), 1, line.size(), file) == line.size();
  }
  if (!ok) {
    plat_fdiscard(file);
    return false;
  }
  // Buffered bytes may reach the disk only here, so a failed close counts as a failed dump.
  return std::fclose(file) == 0;
}

}  // namespace

bool valid_screen_depth(int depth) {
  return depth == kDepth4 || depth == kDepth8 || depth == kDepth15 || depth == kDepth16 ||
         depth == kDepth24;
}

// Members initialise in the order the class declares them, and stride_ and data_ read the ones
// before them, so that order must stay. Negative sides become 0 and give an empty surface. Storage
// starts zeroed, with no padding between rows: 1024 x 768 at 16 bits has a stride of 2048 and
// takes 1,572,864 bytes.
Surface::Surface(int width, int height, int depth)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      depth_(depth),
      bytes_(bytes_for(depth)),
      mask_(mask_for(depth)),
      stride_(size_t(width_) * size_t(bytes_)),
      data_(stride_ * size_t(height_)) {}

// Does no bounds check: the caller must pass a point for which contains() is true. The memcpy
// reads avoid any assumption about alignment or aliasing of the byte buffer.
uint32_t Surface::get(int x, int y) const {
  const uint8_t* p = row(y) + size_t(x) * bytes_;
  switch (bytes_) {
    case 1:
      return *p;
    case 2: {
      uint16_t v;
      std::memcpy(&v, p, sizeof v);
      return v;
    }
    default: {
      uint32_t v;
      std::memcpy(&v, p, sizeof v);
      return v;
    }
  }
}

void Surface::put(int x, int y, uint32_t value) {
  uint8_t* p = row(y) + size_t(x) * bytes_;
  // Drops bits outside the depth: 0x1F put at 4 bits is stored as 0xF. At 24 bits this keeps the
  // top byte zero, as plat_screen_copy_rgb expects when it copies rows whole.
  value &= mask_;
  switch (bytes_) {
    case 1:
      *p = static_cast<uint8_t>(value);
      break;
    case 2: {
      const uint16_t v = static_cast<uint16_t>(value);
      std::memcpy(p, &v, sizeof v);
      break;
    }
    default:
      std::memcpy(p, &value, sizeof value);
      break;
  }
}

// The low bits lost in packing come back as zeros, so full white at 16 bits, 0xFFFF, gives 248,
// 252, 248 and not 255. Packing that colour again with direct_pixel yields 0xFFFF.
COLORREF direct_rgb(int depth, uint32_t pixel) {
  switch (depth) {
    case kDepthMono:
      return (pixel & 1) ? RGB(255, 255, 255) : RGB(0, 0, 0);
    case kDepth15:
      return RGB(BYTE(((pixel >> 10) & 0x1F) << 3), BYTE(((pixel >> 5) & 0x1F) << 3),
                 BYTE((pixel & 0x1F) << 3));
    case kDepth16:
      return RGB(BYTE(((pixel >> 11) & 0x1F) << 3), BYTE(((pixel >> 5) & 0x3F) << 2),
                 BYTE((pixel & 0x1F) << 3));
    default:
      return RGB(BYTE(pixel >> 16), BYTE(pixel >> 8), BYTE(pixel));
  }
}

COLORREF pixel_rgb(const Surface& surface, uint32_t pixel) {
  if (surface.indexed()) return slot_rgb(pixel);
  return direct_rgb(surface.depth(), pixel);
}

// Equal depths pass the value through, so palette slots keep their number with no colour search.
// Slots of 4 and 8 bits differ in depth and do go through a colour. A monochrome 1 going to 16
// bits becomes white, then 0xFFFF.
uint32_t convert_pixel(const Surface& from, uint32_t pixel, const Surface& to) {
  if (from.depth() == to.depth()) return pixel;
  const COLORREF rgb = pixel_rgb(from, pixel);
  return to.indexed() ? nearest_slot(rgb) : direct_pixel(to.depth(), rgb);
}

// Takes gdi_lock itself, and a std::mutex cannot be taken twice by one thread, so code already
// holding it must call screen_locked.
Surface& screen() {
  std::lock_guard<std::mutex> hold(gdi_lock());
  return screen_locked();
}

std::shared_ptr<Surface> screen_ref_locked() {
  // Called for its side effect: it fills the holder, so the pointer returned is not null.
  screen_locked();
  return screen_holder();
}

void screen_changed() { g_generation.fetch_add(1, std::memory_order_relaxed); }

void screen_extent(int* width, int* height) {
  const uint64_t extent = g_extent.load(std::memory_order_relaxed);
  if (width) *width = int(extent >> 32);
  if (height) *height = int(extent & 0xFFFFFFFFu);
}

}  // namespace platwin

using namespace platwin;

// Size and depth fall back separately: 0 x 600 at 16 bits gives 1024 x 768, both sides replaced,
// still at 16 bits.
void plat_screen_configure(int width, int height, int depth) {
  if (!valid_screen_depth(depth)) depth = kDefaultDepth;
  if (width < 1 || height < 1 || width > kMostScreenSide || height > kMostScreenSide) {
    width = kDefaultWidth;
    height = kDefaultHeight;
  }
  {
    std::lock_guard<std::mutex> hold(gdi_lock());
    g_extent.store((uint64_t(width) << 32) | uint64_t(height), std::memory_order_relaxed);
    auto& holder = screen_holder();
    if (!holder) {
      holder = std::make_shared<Surface>(width, height, depth);
    } else {
      // DCs keep the screen's address: the surface is replaced in place.
      *holder = Surface(width, height, depth);
      screen_resized_locked(width, height);
    }
    reset_system_palette(depth);
  }
  // Comes after the new surface and palette are in place, since swapping them does not move the
  // counter by itself.
  screen_changed();
}

int plat_screen_depth() { return screen().depth(); }

void plat_screen_size(int* width, int* height) {
  const Surface& s = screen();
  if (width) *width = s.width();
  if (height) *height = s.height();
}

uint64_t plat_screen_generation() { return g_generation.load(std::memory_order_relaxed); }

void plat_screen_copy_rgb(uint32_t* out, int stride) {
  if (!out) return;
  std::lock_guard<std::mutex> hold(gdi_lock());
  const Surface& s = screen_locked();
  // Each slot is turned into a colour once per copy, not once per pixel; entries past the system
  // palette's size stay 0, black.
  uint32_t lookup[256] = {};
  if (s.indexed()) {
    for (int i = 0; i < system_palette_size(); ++i) {
      const COLORREF c = slot_rgb(uint32_t(i));
      // A COLORREF holds red in its low byte and the output word holds blue there, so the ends
      // swap: RGB(255, 0, 0) is 0x0000FF and leaves as 0xFF0000.
      lookup[i] = (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
    }
  }
  for (int y = 0; y < s.height(); ++y) {
    uint32_t* line = out + size_t(y) * size_t(stride);
    const uint8_t* row = s.row(y);
    if (s.indexed()) {
      for (int x = 0; x < s.width(); ++x) line[x] = lookup[row[x]];
    } else if (s.depth() == kDepth24) {
      // Pixels at this depth are already 0x00RRGGBB words of four bytes, so the row needs no
      // conversion.
      std::memcpy(line, row, size_t(s.width()) * 4);
    } else {
      for (int x = 0; x < s.width(); ++x) {
        const COLORREF c = direct_rgb(s.depth(), s.get(x, y));
        line[x] = (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
      }
    }
  }
}

bool plat_screen_dump_ppm(const char* path) {
  std::lock_guard<std::mutex> hold(gdi_lock());
  return write_ppm(screen_locked(), path);
}

bool plat_dc_dump_ppm(HDC dc, const char* path) {
  PlatDc* d = plat_dc(dc);
  // A DC without a surface fails here, before any file is opened.
  if (!d || !d->surface) return false;
  std::lock_guard<std::mutex> hold(gdi_lock());
  return write_ppm(*d->surface, path);
}
