// The main form's logo cache, qzxlogo.dat: the logo's pixels in the display's format,
// scaled for the screen, behind a header of "raw", the version, the depth, the width and
// the height (little-endian 32-bit integers). A cache is used only when every field fits
// the screen it is read for and the file holds exactly the pixels its header announces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr char LOGO_SOURCE_NAME[] = "qzxlogo.ras";
constexpr char LOGO_CACHE_NAME[] = "qzxlogo.dat";
constexpr char LOGO_CACHE_MAGIC[] = "raw";
constexpr int32_t LOGO_CACHE_VERSION = 1;
constexpr size_t LOGO_HEADER_SIZE = 19;
constexpr long LOGO_MAX_PIXELS = 500000;

struct LogoSize {
  int width = 0, height = 0;
  bool operator==(const LogoSize&) const = default;
};
// 407 x 375 up to a screen width of 760, 512 x 470 up to 980, else 625 x 575.
LogoSize logo_size_for_screen(int screen_width);
// 4 bytes a pixel above 8 planes, else 1.
int logo_bytes_per_pixel(int depth);

struct LogoImage {
  int depth = 0;
  LogoSize size;
  std::vector<uint8_t> pixels;  // rows from the top, logo_bytes_per_pixel(depth) a pixel
};

// The cache's bytes read for a display of `depth` planes whose logo is `want`: true and
// the image when "raw", the version, the depth, both sizes, the pixel limit and the exact
// length all agree; false (the cache is to be rebuilt) otherwise.
bool parse_logo_cache(const uint8_t* data, size_t size, int depth, LogoSize want, LogoImage* image);
// The cache file's bytes of an image.
std::vector<uint8_t> logo_cache_bytes(const LogoImage& image);
// The file read the same way; its length is checked before its pixels are read.
bool read_logo_cache(const std::string& path, int depth, LogoSize want, LogoImage* image);
bool write_logo_cache(const std::string& path, const LogoImage& image);
