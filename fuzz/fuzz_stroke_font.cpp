// Fuzz target of the editor's stroke font reader: the bytes are a .sf file; a font that
// reads is then used to rasterise a string of every code. Any outcome is fine except a
// crash, a hang or a runaway allocation.
#include <cstdint>
#include <cstddef>

#include "retoucher/strokefont.h"

int app_main(int, char**, char**) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StrokeFont font;
  if (parse_stroke_font(data, size, &font) != FontParse::ok) return 0;
  uint8_t text[SF_CODES];
  for (int i = 0; i < SF_CODES; ++i) text[i] = uint8_t(i);
  TextBitmap bitmap;
  const TextTransform t = make_text_transform(8.0, 30.0, 10.0, font.design_size);
  rasterize_text(font, t, text, sizeof text, &bitmap);
  return 0;
}
