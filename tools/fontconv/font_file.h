// The font converter's glyphs and the symbol font file it writes from them: one record
// per character code, each glyph's rows placed under the line top the tallest glyph
// sets, its bearing kept as a signed x offset.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fontconv {

// One glyph of a bitmap face, as a reader of the face gives it.
struct Glyph {
  int code = 0;     // character code 0-255
  int left = 0;     // the bitmap's first column from the pen position (negative: left of it)
  int ascent = 0;   // rows of the bitmap above the baseline
  int width = 0, height = 0;
  int advance = 0;  // how far the pen moves
  // height rows of (width + 7) / 8 bytes, the leftmost pixel in the high bit, 1 ink.
  std::vector<uint8_t> rows;
};

// The bytes of a symbol font file holding the glyphs (at most one per code; any order).
// y offset = the largest ascent of the glyphs - the glyph's; cell height = largest ascent
// + largest descent. False with *error set when a glyph does not fit the file's fields
// (sizes and advances 0-255, x offsets -128-127, bitmaps within the first 64 KiB).
bool font_file_bytes(std::vector<Glyph> glyphs, std::vector<uint8_t>* out, std::string* error);

}  // namespace fontconv
