// Writes a symbol font file from a face's glyphs: the map, one descriptor per code in code
// order, and the bitmaps one after another, rows turned to the file's bit order (the
// leftmost pixel in the least significant bit).
#include "tools/fontconv/font_file.h"

#include <algorithm>
#include <cstring>

#include "forms/symbol_font_format.h"
#include "platform/byteorder.h"

namespace fontconv {

namespace {

// Guards the values that are later narrowed with uint8_t casts, which would otherwise wrap without
// notice.
bool in_byte(int v) { return v >= 0 && v <= symfont::kMostByte; }

std::string glyph_name(const Glyph& g) { return "glyph " + std::to_string(g.code); }

}  // namespace

// Works in two passes: the first checks every glyph and finds the common line height, the second
// writes descriptors and appends bitmaps. The glyphs come by value, so sorting leaves the caller's
// vector alone. On failure *error is set and *out stays untouched.
bool font_file_bytes(std::vector<Glyph> glyphs, std::vector<uint8_t>* out, std::string* error) {
  std::sort(glyphs.begin(), glyphs.end(),
            [](const Glyph& a, const Glyph& b) { return a.code < b.code; });
  // Line top and cell from the tallest parts of all the glyphs.
  int most_ascent = 0, most_descent = 0;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const Glyph& g = glyphs[i];
    // Sorting has put equal codes side by side, so comparing with the previous glyph finds any
    // duplicate. The range check also lets the code index the map below.
    if (g.code < 0 || g.code >= int(symfont::kCodes) || (i > 0 && glyphs[i - 1].code == g.code)) {
      *error = glyph_name(g) + ": not one code of 0-255";
      return false;
    }
    if (!in_byte(g.width) || !in_byte(g.height) || !in_byte(g.advance) ||
        g.left < symfont::kLeastXOffset || g.left > symfont::kMostXOffset) {
      *error = glyph_name(g) + ": size, advance or bearing outside the file's fields";
      return false;
    }
    const size_t pitch = (size_t(g.width) + 7) / 8;
    if (g.rows.size() != pitch * size_t(g.height)) {
      *error = glyph_name(g) + ": rows do not match its size";
      return false;
    }
    most_ascent = std::max(most_ascent, g.ascent);
    // Rows below the baseline: height 13 with ascent 10 gives 3.
    most_descent = std::max(most_descent, g.height - g.ascent);
  }
  const int cell = most_ascent + most_descent;
  if (!in_byte(cell)) {
    *error = "cell height " + std::to_string(cell) + " outside 0-255";
    return false;
  }

  const size_t count = glyphs.size();
  const size_t bits_at = symfont::kDescriptorsAt + symfont::kDescriptorBytes * count;
  std::vector<uint8_t> file(bits_at, 0);
  std::memcpy(file.data(), symfont::kMagic, symfont::kMagicBytes);
  plat_put_le32(&file[symfont::kBitsOffsetAt],
                uint32_t(symfont::kBitsOffsetBase + symfont::kDescriptorBytes * count));
  for (size_t i = 0; i < count; ++i) {
    const Glyph& g = glyphs[i];
    // Rows from the line top down to the glyph's top: with a tallest ascent of 12, an ascent of 10
    // gives 2.
    const int y_offset = most_ascent - g.ascent;
    if (!in_byte(y_offset)) {
      *error = glyph_name(g) + ": y offset outside 0-255";
      return false;
    }
    const size_t bitmap = file.size() - bits_at;
    // Only the start of a bitmap has to fit the 16-bit field, so this must come before the cast.
    if (bitmap > symfont::kMostBitmapOffset) {
      *error = glyph_name(g) + ": bitmap beyond the first 64 KiB of the bits";
      return false;
    }
    file[symfont::kMapAt + size_t(g.code)] = uint8_t(i + 1);
    // Valid only until the resize below, which may move the buffer, so the descriptor is filled
    // first.
    uint8_t* d = &file[symfont::kDescriptorsAt + symfont::kDescriptorBytes * i];
    plat_put_le16(d + symfont::kDescBitmapAt, uint16_t(bitmap));
    d[symfont::kDescWidthAt] = uint8_t(g.width);
    d[symfont::kDescHeightAt] = uint8_t(g.height);
    d[symfont::kDescXOffsetAt] = uint8_t(int8_t(g.left));
    d[symfont::kDescYOffsetAt] = uint8_t(y_offset);
    d[symfont::kDescAdvanceAt] = uint8_t(g.advance);
    d[symfont::kDescCellHeightAt] = uint8_t(cell);

    const size_t from_pitch = (size_t(g.width) + 7) / 8, to_pitch = symfont::row_bytes(g.width);
    for (int row = 0; from_pitch && row < g.height; ++row) {
      const uint8_t* from = &g.rows[size_t(row) * from_pitch];
      const size_t at = file.size();
      file.resize(at + to_pitch, 0);
      // Pixel 10 is read from bit 5 of source byte 1 and set as bit 2 of output byte 1. The OR
      // relies on resize having zeroed the row.
      for (int x = 0; x < g.width; ++x)
        if ((from[x >> 3] >> (7 - (x & 7))) & 1) file[at + size_t(x >> 3)] |= uint8_t(1u << (x & 7));
    }
  }
  // Written last, since the size is known only once all bitmaps are appended.
  plat_put_le32(&file[symfont::kTotalAt], uint32_t(file.size() - symfont::kCountedFrom));
  *out = std::move(file);
  return true;
}

}  // namespace fontconv
