// The emulated screen and the pixel surfaces GDI draws on. The screen is SM_CXSCREEN x
// SM_CYSCREEN (1024 x 768) at a depth of 4, 8, 15, 16 or 24 bits: setting `Depth` of
// section [Screen] in orvant.ini of the settings directory (default 8), read at first use;
// tests call plat_screen_configure. Windows draw straight into the one screen surface,
// each clipped to its visible region; nothing is composited.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win/gdi.h"

// Clears the screen. The system metrics follow the size; a side outside 1-8192 gives
// 1024 x 768, a depth not listed above 8 bits.
void plat_screen_configure(int width, int height, int depth);
int plat_screen_depth();
void plat_screen_size(int* width, int* height);
// Changes whenever a pixel of the screen or an entry of the system palette changes.
uint64_t plat_screen_generation();
// The whole screen as 0x00RRGGBB words, rows top-down, `stride` words apart, converted
// through the current system palette at 4 and 8 bits (so a realised palette change
// recolours earlier drawing).
void plat_screen_copy_rgb(uint32_t* out, int stride);
// Writes the screen (or one DC's surface) as a binary PPM; false on failure.
bool plat_screen_dump_ppm(const char* path);
bool plat_dc_dump_ppm(HDC dc, const char* path);

namespace platwin {

// Depths a surface can have: 1 (monochrome bitmaps), 4 and 8 (system palette slots, one
// per byte), 15 and 16 (5-5-5 and 5-6-5 words) and 24 (0x00RRGGBB words).
constexpr int kDepthMono = 1, kDepth4 = 4, kDepth8 = 8, kDepth15 = 15, kDepth16 = 16,
              kDepth24 = 24;
bool valid_screen_depth(int depth);

class Surface {
 public:
  Surface() = default;
  Surface(int width, int height, int depth);

  int width() const { return width_; }
  int height() const { return height_; }
  int depth() const { return depth_; }
  int bytes_per_pixel() const { return bytes_; }
  // The pixel bits: ROP codes act on these and no others.
  uint32_t pixel_mask() const { return mask_; }
  bool indexed() const { return depth_ == kDepth4 || depth_ == kDepth8; }
  bool mono() const { return depth_ == kDepthMono; }
  size_t stride() const { return stride_; }
  uint8_t* row(int y) { return data_.data() + size_t(y) * stride_; }
  const uint8_t* row(int y) const { return data_.data() + size_t(y) * stride_; }
  bool contains(int x, int y) const {
    return x >= 0 && y >= 0 && x < width_ && y < height_;
  }

  uint32_t get(int x, int y) const;
  void put(int x, int y, uint32_t value);

 private:
  int width_ = 0, height_ = 0, depth_ = kDepth8, bytes_ = 1;
  uint32_t mask_ = 0xFF;
  size_t stride_ = 0;
  std::vector<uint8_t> data_;
};

// Colours of true-colour and monochrome pixels (index pixels go through the system
// palette: pixel_rgb in gdi_internal.h).
inline uint32_t direct_pixel(int depth, COLORREF rgb) {
  const uint32_t r = GetRValue(rgb), g = GetGValue(rgb), b = GetBValue(rgb);
  switch (depth) {
    case kDepthMono:
      // Monochrome: the nearer of black and white by brightness.
      return (r * 30 + g * 59 + b * 11) >= 128 * 100 ? 1 : 0;
    case kDepth15:
      return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    case kDepth16:
      return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    default:
      return (r << 16) | (g << 8) | b;
  }
}
COLORREF direct_rgb(int depth, uint32_t pixel);

// The screen surface, made at first use; its address stays for the process's life.
Surface& screen();
// Records that the screen's pixels or the system palette changed.
void screen_changed();
// The screen's size (SM_CXSCREEN, SM_CYSCREEN), without taking a lock: 1024 x 768 until
// plat_screen_configure sets another.
void screen_extent(int* width, int* height);

}  // namespace platwin
