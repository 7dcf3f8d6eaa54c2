// Symbol fonts of the window layer: bitmap fonts in "FONT" files (symbol_font_format.h)
// loaded by path into a table of 256, measured, and drawn one string at a time as one
// monochrome bitmap whose ink takes the device context's text colour (the window's
// foreground colour). Fonts stay loaded for the rest of the program.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "forms/symbol_file.h"
#include "platform/win/gdi.h"

constexpr int kSymbolFontSlots = 256;

// One symbol's descriptor, as the file holds it.
struct SymbolGlyph {
  uint16_t bitmap = 0;  // offset of its rows within the font's bits
  int width = 0, height = 0;
  int x_offset = 0;  // from the pen position to the bitmap's left column; may be negative
  int y_offset = 0;  // from the top of the line to the bitmap's top row
  int advance = 0, cell_height = 0;
};

struct Symbol_font {
  std::string path;  // the path it was loaded by, whole: the key for loading it again
  std::array<uint8_t, 256> map{};  // code -> symbol number from 1; 0: no symbol
  std::vector<SymbolGlyph> glyphs;
  std::vector<uint8_t> bits;

  const SymbolGlyph* glyph_of(unsigned char code) const {
    return map[code] ? &glyphs[map[code] - 1] : nullptr;
  }
};

// A string drawn into a monochrome bitmap: rows padded to 16 bits, the leftmost pixel in
// the high bit, 0 ink and 1 none (as Draw_bitmap and CreateBitmap take it).
struct SymbolBitmap {
  int width = 0, height = 0, row_bytes = 0;
  const uint8_t* bits = nullptr;  // valid until the table's next string
};

// A table of loaded fonts with its drawing buffer. The program's own is symbol_fonts();
// the plain functions below use it.
class SymbolFonts {
 public:
  // Loads the font of `path` (the one loaded by exactly this path already, if any) and
  // gives its number; -1 (font -1) when it cannot be found or read or the table is full.
  int read(const char* path, int* font);
  // Loads a font from an open file under the key `path`, as read does after opening it.
  int load(const std::string& path, SymbolFile* file, int* font);

  const Symbol_font* font(int number) const;
  // The inquiries of the plain functions below, on this table.
  int attr(int font, int character, int* advance, int* cell_height, int* x_offset, int* y_offset,
           int* width, int* height) const;
  int string_width(int font, const char* text, int length, int* width) const;
  int font_size(int font, int* height, int* width, int* baseline) const;
  // The string's bitmap: 1 made, 0 nothing to draw, -1 invalid font or no memory.
  int render(int font, const char* text, int length, SymbolBitmap* out);
  // Draws the string with its top-left corner at x, y of the DC: the ink in the DC's text
  // colour, the rest left as it was. 0 drawn or nothing to draw, -1 invalid font, no
  // memory or a refused transfer.
  int draw(HDC dc, int font, int x, int y, const char* text, int length);

 private:
  std::array<std::unique_ptr<Symbol_font>, kSymbolFontSlots> table_;
  std::vector<uint8_t> buffer_;
};

// The program's font table.
SymbolFonts& symbol_fonts();

// 0 with the font number, or -1 with font -1 (missing, unreadable or damaged file; the
// table is full).
int Read_symbol_file(const char* path, int* font);
int Load_symbol_file(const char* path, int* font);
// Draws on a device context (the window layer hands its window's DC and foreground colour
// in the DC's text colour): 0 when nothing is drawn, -1 for an invalid font or no memory,
// else the transfer's result (0, or -1 refused).
int Draw_symbol_string(HDC dc, int font, int x, int y, const char* text, int length);
// The window layer's form (library forms): the string's bitmap painted on the window in
// its foreground colour by Draw_bitmap. 0 when nothing is drawn (also on a hidden or
// collapsed window), -1 for an invalid font or window or no memory.
int Draw_symbol_string(int window, int font, int x, int y, const char* text, int length);
// One character's metrics; -1 when the font is invalid or the character has no symbol.
int Inq_symbol_attr(int font, int character, int* advance, int* cell_height, int* x_offset,
                    int* y_offset, int* width, int* height);
// The sum over the characters with symbols of the larger of advance and bitmap width;
// -1 (width 0) for an invalid font.
int Inq_symbol_string_width(int font, const char* text, int length, int* width);
// The largest cell or bitmap height, the largest advance or bitmap width, and the
// baseline (y offset + height of the letter A's symbol; -1 without one); -1 for an
// invalid font.
int Inq_symbol_font_size(int font, int* height, int* width, int* baseline);
