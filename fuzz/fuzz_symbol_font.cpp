// Fuzz target of the window layer's symbol font loader: the bytes are a "FONT" file read
// from memory, as a resource font is. A font that loads is measured and laid out in
// strings of every code. Any outcome is fine except a crash, a hang or a runaway
// allocation; a refused file leaves the table's place empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "forms/symbol_font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SymbolFonts fonts;
  auto file = SymbolFile::memory(data, size);
  int font = -1;
  if (fonts.load("fuzz", file.get(), &font) != 0) {
    if (font != -1 || fonts.font(0)) std::abort();
    return 0;
  }
  int height = 0, width = 0, baseline = 0;
  fonts.font_size(font, &height, &width, &baseline);
  std::string codes;
  for (int c = 0; c < 256; ++c) codes += char(c);
  int total = 0;
  fonts.string_width(font, codes.data(), int(codes.size()), &total);
  SymbolBitmap bitmap;
  fonts.render(font, codes.data(), int(codes.size()), &bitmap);
  for (int c = 0; c < 256; ++c) {
    const char one = char(c);
    if (fonts.render(font, &one, 1, &bitmap) == 1 &&
        (bitmap.row_bytes * 8 < bitmap.width || bitmap.height <= 0))
      std::abort();
  }
  return 0;
}
