// The logo cache: its header, checked field by field, and its pixels.
#include "qzx/logo.h"

#include <cstdio>
#include <cstring>

#include "platform/paths.h"

namespace {

// Picks a logo size for the screen width, and reads and writes a logo as a short header followed
// by raw pixels. The buffer reader and the file reader share one header check, which gives the
// exact number of pixel bytes, and the total length must agree with it before any pixel is taken.
// A cache made for another depth or size is refused rather than converted.
constexpr int kSmallScreen = 760, kMiddleScreen = 980;
constexpr LogoSize kSmallLogo{407, 375}, kMiddleLogo{512, 470}, kLargeLogo{625, 575};
constexpr int kPaletteDepth = 8;
// A 3-byte magic and four 4-byte values give the offsets 3, 7, 11 and 15. logo_cache_bytes writes
// the values in this order, so the two must change together.
constexpr size_t kMagicSize = 3, kVersionAt = 3, kDepthAt = 7, kWidthAt = 11, kHeightAt = 15;

int32_t le32_at(const uint8_t* p) {
  // Each byte is made unsigned 32-bit before its shift, so the result does not depend on the
  // machine's byte order: 1, 2, 0, 0 gives 1 + 2 * 256 = 513.
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

void put_le32(std::vector<uint8_t>* out, int32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out->push_back(uint8_t(uint32_t(v) >> shift));
}

// The pixel bytes a header announces when every field fits; -1 otherwise.
long announced_pixel_bytes(const uint8_t* header, int depth, LogoSize want) {
  if (std::memcmp(header, LOGO_CACHE_MAGIC, kMagicSize) != 0) return -1;
  if (le32_at(header + kVersionAt) != LOGO_CACHE_VERSION) return -1;
  const int32_t stored_depth = le32_at(header + kDepthAt);
  const int32_t width = le32_at(header + kWidthAt), height = le32_at(header + kHeightAt);
  if (stored_depth < 0 || stored_depth != depth) return -1;
  if (width != want.width || height != want.height || width < 1 || height < 1) return -1;
  // Checked before the byte count is returned, so the readers never size a buffer beyond this
  // limit.
  if (long(width) * long(height) > LOGO_MAX_PIXELS) return -1;
  return long(width) * long(height) * logo_bytes_per_pixel(depth);
}

}  // namespace

LogoSize logo_size_for_screen(int screen_width) {
  if (screen_width <= kSmallScreen) return kSmallLogo;
  if (screen_width <= kMiddleScreen) return kMiddleLogo;
  return kLargeLogo;
}

// Depth 8 gives 1 byte per pixel, depth 24 gives 4.
int logo_bytes_per_pixel(int depth) { return depth > kPaletteDepth ? 4 : 1; }

bool parse_logo_cache(const uint8_t* data, size_t size, int depth, LogoSize want, LogoImage* image) {
  if (size < LOGO_HEADER_SIZE) return false;
  const long bytes = announced_pixel_bytes(data, depth, want);
  // The size must match exactly: extra bytes at the end refuse the data just as missing ones do.
  if (bytes < 0 || size != LOGO_HEADER_SIZE + size_t(bytes)) return false;
  image->depth = depth;
  image->size = want;
  image->pixels.assign(data + LOGO_HEADER_SIZE, data + size);
  return true;
}

std::vector<uint8_t> logo_cache_bytes(const LogoImage& image) {
  std::vector<uint8_t> out(LOGO_CACHE_MAGIC, LOGO_CACHE_MAGIC + kMagicSize);
  put_le32(&out, LOGO_CACHE_VERSION);
  put_le32(&out, image.depth);
  put_le32(&out, image.size.width);
  put_le32(&out, image.size.height);
  out.insert(out.end(), image.pixels.begin(), image.pixels.end());
  return out;
}

bool read_logo_cache(const std::string& path, int depth, LogoSize want, LogoImage* image) {
  FILE* f = plat_fopen_regular(path.c_str());
  if (!f) return false;
  uint8_t header[LOGO_HEADER_SIZE];
  bool ok = std::fread(header, 1, sizeof header, f) == sizeof header;
  const long bytes = ok ? announced_pixel_bytes(header, depth, want) : -1;
  // Goes to the end to learn the length, then back to just behind the header for the pixels.
  ok = ok && bytes >= 0 && std::fseek(f, 0, SEEK_END) == 0 && std::ftell(f) == long(LOGO_HEADER_SIZE) + bytes &&
       std::fseek(f, long(LOGO_HEADER_SIZE), SEEK_SET) == 0;
  if (ok) {
    image->pixels.resize(size_t(bytes));
    // By now the image has been resized, so after a short read its content counts for nothing;
    // callers must go by the result.
    ok = std::fread(image->pixels.data(), 1, size_t(bytes), f) == size_t(bytes);
    image->depth = depth;
    image->size = want;
  }
  std::fclose(f);
  return ok;
}

bool write_logo_cache(const std::string& path, const LogoImage& image) {
  const std::vector<uint8_t> bytes = logo_cache_bytes(image);
  FILE* f = plat_fopen_replacing(path.c_str());
  if (!f) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so that the file is closed even after a short write, and a failure to
  // flush at closing is reported as well.
  return std::fclose(f) == 0 && written;
}
