// Symbol font text on the window layer's windows: the string's bitmap, made by the font
// table, painted through Draw_bitmap in the window's foreground colour, so that text
// keeps to the window's clipping, drawing state and hidden or collapsed rule; and fonts
// loaded by name and size from the fonts directory.
#include <string>

#include "forms/layer.h"
#include "forms/symbol_font.h"

namespace {

// The sizes the named fonts come in: a size asked for below the next step's first size
// takes the step's size.
struct SizeStep {
  int from, size;
};
constexpr SizeStep kNamedFontSizes[] = {{36, 36}, {30, 30}, {24, 24}, {22, 22}, {18, 18}};
constexpr int kSmallestNamedSize = 14;

}  // namespace

int Named_font_size(int size) {
  for (const SizeStep& step : kNamedFontSizes)
    if (size >= step.from) return step.size;
  return kSmallestNamedSize;
}

int Load_named_font(const char* name, int size, int* font) {
  *font = -1;
  if (!name) return -1;
  const std::string path =
      std::string(Inq_fonts_dir()) + name + "." + std::to_string(Named_font_size(size));
  return Read_symbol_file(path.c_str(), font);
}

int Draw_symbol_string(int window, int font, int x, int y, const char* text, int length) {
  SymbolBitmap made;
  const int result = symbol_fonts().render(font, text, length, &made);
  if (result <= 0) return result;
  HBITMAP bitmap = CreateBitmap(made.width, made.height, 1, 1, made.bits);
  if (!bitmap) return -1;
  const int drawn = Draw_bitmap(window, x, y, made.width, made.height, bitmap, 0);
  DeleteObject(bitmap);
  return drawn;
}
