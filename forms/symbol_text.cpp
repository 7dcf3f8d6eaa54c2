// Symbol font text on the window layer's windows: the string's bitmap, made by the font
// table, painted through Draw_bitmap in the window's foreground colour, so that text
// keeps to the window's clipping, drawing state and hidden or collapsed rule.
#include "forms/layer.h"
#include "forms/symbol_font.h"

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
