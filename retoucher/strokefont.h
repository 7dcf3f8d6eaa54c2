// The editor's stroke fonts (.sf files: outlines of 8-bit points, docs/retoucher.md
// "Stroke fonts") and the text they draw: loading a font with every field checked, the
// text settings' transformation, a string rasterised into a 1-bit bitmap at twice the
// placed size, its preview at a window's zoom, and the 2 x 2 coverage stamp into bands.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int SF_CODES = 256;
constexpr int SF_SHORT_CODES = 128;
// Limits of one glyph the editor reads: its record's bytes and its edges.
constexpr size_t SF_GLYPH_BYTES_MAX = 2000;
constexpr size_t SF_GLYPH_EDGES_MAX = 300;
// The largest font file read; glyphs past it are missing.
constexpr size_t SF_FILE_MAX = size_t(1) << 20;
// The largest text bitmap (and preview) in bytes; a larger one is an allocation failure.
constexpr uint64_t SF_BITMAP_MAX = uint64_t(64) << 20;

struct StrokeGlyph {
  // Contour point counts and the points (x, y pairs); empty when the code has no glyph.
  std::vector<uint32_t> counts;
  std::vector<uint8_t> points;
  bool present = false;
  int16_t left = 0, advance = 0;
};

struct StrokeFont {
  bool loaded = false;
  int16_t baseline = 0;
  int32_t design_size = 0;
  int32_t widest_left = 0;  // the largest left of the glyphs that advance
  std::array<StrokeGlyph, SF_CODES> glyphs{};
};

enum class FontParse { ok, not_font, cannot_open };
// Reads a font from the file's bytes. A glyph whose offset, counts or size do not fit the
// file or the limits above is left missing; a short header, a wrong magic or a design size
// below 1 make the bytes not a font.
FontParse parse_stroke_font(const uint8_t* data, size_t size, StrokeFont* font);
// The same from a file (its first SF_FILE_MAX bytes).
FontParse read_stroke_font_file(const std::string& path, StrokeFont* font);

// The file name the loader opens: a name part before the first '.' longer than 7
// characters is cut to 8 from its front, keeping the part from its first digit on (a
// digit part longer than 8 leaves the name as it is).
std::string shorten_font_file_name(const std::string& name);
// Font name field, bold and italic from a file name, and back.
void split_font_name(const std::string& file, std::string* name, bool* bold, bool* italic);
std::string build_font_file_name(const std::string& name, bool bold, bool italic);

// Font units to bitmap pixels: x = xx X + xy Y, y = yx X + yy Y, each rounded half up.
struct TextTransform {
  double xx = 0, xy = 0, yx = 0, yy = 0;
};
TextTransform make_text_transform(double height, double rotation, double slant, int32_t design);
// A transformed point, or false when it lies past the bitmap range.
bool transform_text_point(const TextTransform& t, double X, double Y, int32_t* x, int32_t* y);

struct TextBitmap {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // corners in transformed font space
  int32_t width = 0, height = 0;
  size_t row_bytes = 0;
  std::vector<uint8_t> bits;
  bool bit(int64_t x, int64_t y) const {
    if (x < 0 || y < 0 || x >= int64_t(row_bytes) * 8 || y >= height) return false;
    return (bits[size_t(y) * row_bytes + size_t(x >> 3)] >> (x & 7)) & 1;
  }
};
// Builds the bitmap of a string; false (nothing drawn) when it would exceed the limit or
// cannot be allocated.
bool rasterize_text(const StrokeFont& font, const TextTransform& t, const uint8_t* text,
                    size_t length, TextBitmap* out);
// The preview for zoom z (the window's zoom / 2): trunc(W z + 1) x trunc(H z + 1) pixels.
bool scale_text_preview(const TextBitmap& in, double z, TextBitmap* out);

// The three bands text is written into (the same plane three times for a one-band
// window), their size and row order.
struct StampTarget {
  uint8_t* planes[3] = {nullptr, nullptr, nullptr};
  int32_t width = 0, height = 0;
  bool bottom_up = false;
};
struct StampStyle {
  uint32_t colour = 0xFFFFFF;
  bool shadow = false;
  int32_t shadow_dx = 3, shadow_dy = 3;
  uint32_t shadow_colour = 0;
  bool solid = false;
};
// Written box, empty (x0 > x1) when nothing was written.
struct StampBox {
  int64_t x0 = 1, y0 = 1, x1 = 0, y1 = 0;
};
StampBox stamp_text(const StampTarget& target, int64_t x, int64_t y, const TextBitmap& bitmap,
                    const StampStyle& style);
// The value of a band pixel whose 2 x 2 block has k bits set, over old value o.
uint8_t text_coverage_value(int k, uint8_t c, uint8_t o, bool solid);
