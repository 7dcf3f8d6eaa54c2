// The check list: a sunken box with a check mark from FIsym while its value is not 0, and
// its text or symbol beside it; two states, three states (0, 1, 2, the third with its own
// mark) or set-only (a click always sets 1), chosen by the justification byte.

#include <algorithm>
#include <string>

#include "forms/fi_look.h"

namespace fi {
namespace {

constexpr uint8_t kThreeStates = 0x2, kSetOnly = 0x4;  // modes in the justification byte
constexpr int kCheckSymbol = 16, kThirdStateSymbol = 36;
constexpr char kCheckSymbolFile[] = "FIsym";
constexpr int kSymbolGap = 10;
constexpr int kBoxDepth = 2, kMarkInset = 4, kMultiLineShift = 4;
constexpr int kCheckMitred = 0;
// The division is whole-number, so lines less than 8 high do not overlap at all.
constexpr int kLineOverlap = 8;  // a text block overlaps its lines by 1/8 of the height

bool three_states(const FI_gadget* g) { return g->justification & kThreeStates; }
// The three-state bit wins when both bits are set, so the set-only bit then has no effect.
bool set_only(const FI_gadget* g) { return !three_states(g) && (g->justification & kSetOnly); }

bool text_mode(const FI_gadget* g) { return g->attrs & FI_TEXT_GADGET; }

// The label's height: the text block's, or the symbol's.
int label_height(const FI_gadget* g, int* lines, int* lh) {
  *lines = 0;
  *lh = 0;
  // A symbol's height is the one measure_label stored, and lines and lh stay 0.
  if (!text_mode(g)) return g->text_height;
  FItext_measure(g->text, lines, nullptr, g->font, g->text_mode);
  *lh = line_height_of(g->font, g->text_mode);
  // Each line after the first loses the overlap: three lines of height 16 give 48 - 2 * 2 = 44.
  return *lines * *lh - (*lines - 1) * (*lh / kLineOverlap);
}

struct Area {
  int x1, y1, x2, y2;
};

// The gadget's y1 is the top of the box, not of the whole gadget, so a label taller than the box
// sticks out above it. With y1 = 100, a box of 20 and a label of 44, the area starts at 100 + 10 -
// 22 = 88, and FIcheck_layout puts y2 at 132.
Area FIcheck_box_area(const FI_gadget* g) {
  int lines = 0, lh = 0;
  const int box = g->box_size, label = label_height(g, &lines, &lh);
  Area a{int(g->x1), int(g->y1), int(g->x2), int(g->y2)};
  if (box < label) a.y1 = int(g->y1) + box / 2 - label / 2;
  return a;
}

// Derives x2 and y2 from the origin, gap and label size, so measure_label has to run first.
void FIcheck_layout(FI_gadget* g) {
  int lines = 0, lh = 0;
  const int box = g->box_size, label = label_height(g, &lines, &lh);
  g->x2 = float(g->x1 + box + g->gap + g->text_width);
  g->y2 = box < label ? float(int(g->y1) + box / 2 + label / 2) : float(g->y1 + box);
}

// With full at 0 the label itself is not redrawn, which suits a click, since that changes only the
// box.
void FIcheck_draw(FI_gadget* g, int win, int full) {
  const int x1 = int(g->x1), y1 = int(g->y1), box = g->box_size;
  const bool disabled = g->attrs & FI_DISABLED, lit = g->attrs & FI_HILITED;
  const int face = slot_of(g, FI_MED_GREY);
  FI_draw_bevel(win, x1, y1, x1 + box, y1 + box, kBoxDepth,
                slot_of(g, disabled ? FI_LT_GREY : FI_BLACK), face,
                slot_of(g, disabled ? FI_LT_GREY : FI_WHITE), slot_of(g, lit ? FI_WHITE : FI_BLACK),
                kCheckMitred);
  const FI_symbol_slot& check = g->symbols[2];
  // An empty bitmap means the mark could not be read; the box then looks the same for every value.
  if (g->value != 0 && !check.picture.bitmap.empty()) {
    const int screen = g->form && g->form->screen >= 0 ? g->form->screen : 0;
    e_fg(win, FI_contrast_color(screen, slot_of(g, lit ? FI_WHITE : FI_YELLOW), face));
    FI_draw_symbol(win, x1 + box / 2 - check.picture.total_width / 2,
                   y1 + box / 2 - check.picture.total_height / 2, check.font, check.picture, 1.0,
                   1.0);
  }
  int lines = 0, lh = 0;
  const int label = label_height(g, &lines, &lh);
  int left = x1 + box + g->gap;
  const int top = y1 + box / 2 - label / 2;
  if (text_mode(g) && lines > 1) left += kMultiLineShift;
  e_fg(win, slot_of(g, lit ? FI_WHITE : g->off_colour));
  const int right = left + g->text_width;
  if (full) {
    if (text_mode(g))
      FItext_draw_lines(g, win, left, top, right, top + label, g->text, lines, lh, false, false);
    else if (!g->symbols[0].picture.bitmap.empty())
      FI_draw_symbol(win, left, top, g->font, g->symbols[0].picture, g->sym_x_scale,
                     g->sym_y_scale);
  }
  if (wears_stipple(g)) {
    if (g->value != 0)
      fill_stipple(win, face, kCheckerStipple, x1 + kMarkInset, y1 + kMarkInset,
                   x1 + box - kMarkInset, y1 + box - kMarkInset);
    fill_stipple(win, erase_slot_of(g), kCheckerStipple, left, top, right, top + label);
  }
}

// Fills the area of box and label together, so a label reaching above the box is wiped too.
void FIcheck_erase(FI_gadget* g, int win) {
  if (g->attrs & FI_NOT_DISPLAYED) return;
  const Area a = FIcheck_box_area(g);
  e_fill(win, a.x1, a.y1, a.x2, a.y2);
}

// A click on the label counts as one on the box, edges included; part is set even on a miss.
bool FIcheck_hit(FI_gadget* g, int x, int y, FI_gadget** part) {
  const Area a = FIcheck_box_area(g);
  *part = g;
  return a.x1 <= x && x <= a.x2 && a.y1 <= y && y <= a.y2;
}

// The check mark of the state: read from FIsym, or none when it cannot be.
void load_check(FI_gadget* g) {
  // Slot 2 holds the mark and slot 0 the label's symbol. The mark is picked from the value at load
  // time, so in three-state mode a new value needs another FIcheck_recompute before it shows the
  // right mark.
  FI_symbol_slot& check = g->symbols[2];
  check.index = three_states(g) && g->value == 2 ? kThirdStateSymbol : kCheckSymbol;
  check.picture.index = uint8_t(check.index);
  std::string path;
  int font = 0;
  routine<FI_find_symbol_t>(FI_FIND_SYMBOL_PATH_AND_ID)(&path, kCheckSymbolFile, &font);
  check.font = font;
  if (FI_read_symbol(path.c_str(), &check.picture) != 0) check.picture.bitmap.clear();
}

// The label's measures: the gap before it and its width.
void measure_label(FI_gadget* g) {
  if (text_mode(g)) {
    int height = 0, width = 0, lh = 0;
    routine<FI_text_extent_t>(FI_TEXT_EXTENT)(g->font, "j", 1, &height, &width, &lh,
                                              g->text_mode);
    // The gap is the width of a "j" in the current font, so it follows the font when that is
    // rescaled.
    g->gap = int16_t(width);
    int lines = 0, widest = 1;
    FItext_measure(g->text, &lines, &widest, g->font, g->text_mode);
    g->text_width = widest;
    g->line_height = int16_t(line_height_of(g->font, g->text_mode));
  } else {
    g->gap = kSymbolGap;
    FI_symbol_size(g->symbols[0].picture, g->sym_x_scale, g->sym_y_scale, &g->text_width,
                   &g->text_height);
  }
}

// The order matters: the font or symbol must be ready before it is measured, and the layout uses
// those measures.
void FIcheck_recompute(FI_gadget* g) {
  if (text_mode(g)) FIg_rescale_font(g, 1.0f);
  else FIg_load_symbol(g);
  measure_label(g);
  FIcheck_layout(g);
  load_check(g);
}

// Moves the origin and resizes the label, but leaves box_size alone. The mark is drawn at scale
// 1.0, so it needs no reload here.
void FIcheck_scale(FI_gadget* g, double sx, double sy) {
  g->x1 = float(g->x1 * sx);
  g->y1 = float(g->y1 * sy);
  if (text_mode(g)) {
    FIg_rescale_font(g, float(sy));
  } else {
    g->sym_x_scale = float(g->sym_x_scale * sx);
    g->sym_y_scale = float(g->sym_y_scale * sy);
  }
  measure_label(g);
  FIcheck_layout(g);
}

int FIcheck_input(FI_gadget* g, int win, int, int, int, int* complete, double* value) {
  if (three_states(g)) {
    // The value runs 0, 1, 2 and back to 0. It must be set before the recompute, which loads
    // symbol 36 for 2 and symbol 16 otherwise.
    g->value = g->value + 1 > 2 ? 0 : g->value + 1;
    FIcheck_recompute(g);
  } else if (set_only(g)) {
    g->value = 1;
  } else {
    // Any value other than 0 goes back to 0, not just 1.
    g->value = g->value == 0 ? 1 : 0;
  }
  // With a negative window the value still changes, but nothing is drawn.
  if (win >= 0) {
    e_begin(win);
    e_fg(win, slot_of(g, g->form->colour));
    FIcheck_draw(g, win, 0);
    e_end(win);
    e_flush(win);
  }
  *value = g->value;
  *complete = 1;
  // The input is reported complete even when a set-only box was already at 1.
  return 0;
}

}  // namespace

void install_checklist(FI_type_routines* r) {
  r->draw = FIcheck_draw;
  r->erase = FIcheck_erase;
  r->scale = FIcheck_scale;
  r->recompute = FIcheck_recompute;
  r->input = FIcheck_input;
  r->hit = FIcheck_hit;
}

}  // namespace fi
