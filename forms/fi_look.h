// What the drawing of buttons, toggles, check lists, texts, lines, rectangles, symbols and
// bezels shares: colours by standard number, the disabled stipples, the multi-line text
// block, and the per-type routines each of those units installs in the type table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "forms/fi_internal.h"

namespace fi {

// The 8 x 8 fill patterns that cover disabled gadgets (bit 0 of a row the leftmost pixel).
extern const int32_t kCheckerStipple[kPatternRows];
extern const int32_t kSparseStipple[kPatternRows];
extern const int32_t kDenseStipple[kPatternRows];

// Fills x1, y1 - x2, y2 through a stipple in colour-table slot `slot`, the window's
// drawing attributes kept.
void fill_stipple(int window, int slot, const int32_t rows[kPatternRows], int x1, int y1,
                  int x2, int y2);
// Whether a gadget is drawn disabled: disabled without the no-stipple attribute.
bool wears_stipple(const FI_gadget* g);
// A standard colour's colour-table slot on the gadget's screen; the erase colour (the
// form's colour when negative).
int slot_of(const FI_gadget* g, int colour);
int erase_slot_of(const FI_gadget* g);

// Lines of a text: split at newlines, except a newline after a backslash, which stays in
// its line; in two-byte mode (2) a byte with its top bit set and the next are one
// character. Empty for an empty text.
std::vector<std::string> text_lines(const std::string& text, int mode);
// Counts a text's lines; with `widest` non-zero on entry also measures each (routine 4)
// and gives the widest, else 0.
void FItext_measure(const std::string& text, int* lines, int* widest, int font, int mode);
// The font's line height (routine 4).
int line_height_of(int font, int mode);
// Draws a text block of `lines` lines of `line_height` in the box; the caller has set the
// colour. `centre` centres it vertically and keeps 8 pixels from the sides; `keep` draws
// every copy of a 3-D style in the current colour.
void FItext_draw_lines(FI_gadget* g, int window, int x1, int y1, int x2, int y2,
                       const std::string& text, int lines, int line_height, bool centre,
                       bool keep);

// Scale and recompute of buttons and toggles: the extent scaled and the font rescaled
// (text) or the symbol fitted; the font reloaded (text) or the symbol loaded.
void scale_text_or_symbol(FI_gadget* g, double sx, double sy);
void recompute_text_or_symbol(FI_gadget* g);
// Draws a gadget by its type's draw routine at once, when the window is on the screen.
void draw_now(FI_gadget* g, int window, int full);

// The routines each type's unit puts in its table slot.
void install_button(FI_type_routines* r);
void install_toggle(FI_type_routines* r);
void install_checklist(FI_type_routines* r);
void install_text(FI_type_routines* r);
void install_line(FI_type_routines* r);
void install_rect(FI_type_routines* r);
void install_symbol(FI_type_routines* r);
void install_bezel(FI_type_routines* r);

}  // namespace fi
