// A reader of the X Window System's compiled bitmap fonts (PCF, as Debian's xfonts
// packages install them): the table of contents, the properties, the glyph metrics and
// bitmaps and the character encoding, each table checked against the file before use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/fontconv/font_file.h"

namespace fontconv {

struct PcfFont {
  int pixel_size = -1;        // the PIXEL_SIZE property; -1 when the font has none
  std::vector<Glyph> glyphs;  // the glyphs of the codes 0-255 the encoding maps
};

// Reads a PCF font from its bytes (already uncompressed). False with *error set when
// the bytes are not a PCF font or a table is damaged.
bool read_pcf(const std::vector<uint8_t>& bytes, PcfFont* font, std::string* error);

}  // namespace fontconv
