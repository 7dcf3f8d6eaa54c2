// Fuzz target of the font converter's reader of X bitmap fonts (PCF): the bytes are an
// uncompressed PCF font. A font that reads is written as a symbol font file, which the
// window layer's loader must then take. Any outcome is fine except a crash, a hang or a
// runaway allocation; a refusal must say why.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "forms/symbol_font.h"
#include "tools/fontconv/font_file.h"
#include "tools/fontconv/pcf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  fontconv::PcfFont font;
  std::string error;
  if (!fontconv::read_pcf(bytes, &font, &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  std::vector<uint8_t> file;
  if (!fontconv::font_file_bytes(font.glyphs, &file, &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  // What the converter writes, the loader reads.
  SymbolFonts fonts;
  auto memory = SymbolFile::memory(file.data(), file.size());
  int number = -1;
  if (fonts.load("converted", memory.get(), &number) != 0) std::abort();
  return 0;
}
