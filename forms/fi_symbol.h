// Gadget symbols of the forms library: one glyph of a symbol file ("FONT" format, such as
// the library's FIsym) read into a gadget's own copy, and drawn scaled with its form:
// enlarged by repeating and reduced by dropping rows and columns after fixed
// keep-patterns, in a work buffer of a fixed size, or by the window layer itself near
// the symbol's own size.
#pragma once

#include <cstdint>
#include <vector>

#include "forms/symbol_file.h"

// One symbol picture of a gadget.
struct FI_symbol_desc {
  uint8_t metrics[2] = {0, 0};  // the symbol record's last two bytes (advance, cell height)
  uint8_t x_offset = 0, y_offset = 0, height = 0, width = 0;
  uint8_t total_height = 0, total_width = 0;  // offset + size, modulo 256
  // Height rows of (width + 7) / 8 bytes, the leftmost pixel in the low bit; empty when
  // not loaded.
  std::vector<uint8_t> bitmap;
  uint8_t index = 0;  // the character code the symbol is found under
};

// The work buffer a scaled symbol is built in.
constexpr int kSymbolBufferBytes = 32718;

// Reads the symbol of the descriptor's index from the symbol file at `path` (found as
// the window layer finds symbol files) or from an open file: 0, or 1 when the file does
// not open, is short or damaged (a map entry past the records, a bitmap past the bits or
// the file), or the character has no symbol. Either way the old bitmap is gone first.
int FI_read_symbol(const char* path, FI_symbol_desc* desc);
int FI_read_symbol_from(SymbolFile* file, FI_symbol_desc* desc);

// The keep-pattern of a fraction: '1' keep or add, '0' drop or do not add, applied
// cyclically. `small` chooses the pattern for fractions below 0.1 when shrinking.
const char* FI_scale_pattern(double fraction, bool small);

// A gadget's symbol size at its scale: trunc(total width x sx), trunc(total height x sy).
void FI_symbol_size(const FI_symbol_desc& desc, double sx, double sy, int* width, int* height);
// The factors that fit a symbol to a gadget's corners: trunc(x2 - x1) / reference width
// and trunc(y2 - y1) / reference height; a reference of 0 or less keeps the factor 1.
void FI_fit_symbol_factors(double x1, double y1, double x2, double y2, double ref_width,
                           double ref_height, double* sx, double* sy);

// A symbol built at a scale: width x height pixels, rows of (width + 7) / 8 bytes.
struct FI_scaled_symbol {
  int width = 0, height = 0, row_bytes = 0;
  const uint8_t* bits = nullptr;  // valid until the next symbol is built
  double sx = 0, sy = 0;          // the factors used, after any reduction
};
// Builds the descriptor's bitmap scaled in the work buffer. Growing factors are reduced
// by 0.1 while the bitmap would not fit the buffer. False without a bitmap.
bool FI_build_scaled_symbol(const FI_symbol_desc& desc, double sx, double sy,
                            FI_scaled_symbol* out);

// Draws the symbol with its top-left corner at x, y of a window in its current colour:
// by the window layer (symbol font `slot`) when both factors lie strictly between 0.95
// and 1.05, else scaled. 0, or -1 when nothing could be drawn.
int FI_draw_symbol(int window, int x, int y, int slot, const FI_symbol_desc& desc, double sx,
                   double sy);
