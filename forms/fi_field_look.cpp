// The field's geometry and look: visible rows and characters from the box and the font,
// the frame and the button area at the right end, rows with their highlight and greying,
// the scroll parts a field makes for itself (a vertical bar, two horizontal buttons), the
// scrolling steps, and the attached list that drops from a field.

#include <algorithm>
#include <cmath>

#include "forms/fi_field.h"
#include "forms/fi_values.h"

namespace fi {
namespace {

// The capital gives the cell size from which the visible rows and characters are worked out; the
// small letter is measured at each full redraw only for the height of the greying bands.
constexpr char kMeasureText[] = "M", kGreyMeasureText[] = "m";
constexpr char kLookSymbolFile[] = "FIsym";
constexpr int kBarGap = 2, kBarWidth = 26, kBarOverhang = 2;
constexpr int kButtonHeight = 12, kButtonOverhang = 2;
constexpr int kLeftSymbol = 30, kRightSymbol = 31;
// A list's bar is 25 wide, but 50 when the list is at most 30 high; FIg_set_list_size makes the
// choice.
constexpr int kListBarWidth = 25, kListBarWideWidth = 50, kListBarWideUpTo = 30;
constexpr int kListButtonHeight = 10;
constexpr int kLookRepeatTicks = 30;  // a held scroll button steps every half second
// The button area: its two edge lines, the list's short lines, the roll-through arrows.
constexpr int kEdgeBlack = 11, kEdgeWhite = 12;
// Offsets of the short lines that mark an attached list: the x offsets count back from the field's
// right edge, and the lines start 2 below its top, 4 apart, until 5 or less remains to the bottom.
constexpr int kBarsLeft = 8, kBarsRight = 2, kBarsFirst = 2, kBarsStep = 4, kBarsRoom = 5;
constexpr int kArrowLeft = 9, kArrowRight = 1, kArrowMiddle = 5, kArrowHeight = 5;
// The wait while a scroll button is held ends with either of these: a timer event means another
// step, a button event means stop.
constexpr uint32_t kStepEvents = BUTTON_EVENT | TIMER_EVENT;

// The background patterns: A behind all rows, B behind one row (least significant bit
// first, as the layer's fills take them).
constexpr int32_t kPatternA[kPatternRows] = {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr int32_t kPatternB[kPatternRows] = {0x7F, 0xF7, 0x7F, 0xF7, 0xF7, 0x7F, 0xF7, 0x7F};
// All bits set, so a fill paints solidly again. It has to be put back after a patterned fill, or
// the next fill in the window would still be patterned.
constexpr int32_t kSolid[kPatternRows] = {-1, -1, -1, -1, -1, -1, -1, -1};

struct Extent {
  int height = 0, width = 0, line = 0;
};
// Measures a text in the field's current font and text mode. The members start at 0, and a
// character width or row height of 0 is what makes FIg_field_layout fall back to one character or
// one row.
Extent look_measure(const FI_gadget* g, const char* text, int length) {
  Extent e;
  routine<FI_text_extent_t>(FI_TEXT_EXTENT)(g->font, text, length, &e.height, &e.width,
                                            &e.line, g->text_mode);
  return e;
}

// The two modes in which a picked row is shown by a highlight bar; review mode is not one of them.
bool selecting(const FI_gadget* f) {
  return f->select_mode == FI_SELECT_SINGLE || f->select_mode == FI_SELECT_MULTIPLE;
}
// A range test on the mode numbers, so it depends on FI_SELECT_REVIEW coming first and
// FI_SELECT_MULTIPLE last among the modes meant here. A mode added between them would count as
// well.
bool reviewing_or_selecting(const FI_gadget* f) {
  return f->select_mode >= FI_SELECT_REVIEW && f->select_mode <= FI_SELECT_MULTIPLE;
}
// A row outside the list counts as not selected, so callers such as FIg_field_list_pick can pass a
// row number they have not checked.
bool selected(const FI_gadget* f, int row) {
  return row >= 0 && row < int(f->rows.size()) && (f->rows[size_t(row)].flags & kRowSelected);
}

void look_line(int w, int x0, int y0, int x1, int y1) {
  env<int (*)(int, int, int)>(kMoveTo)(w, x0, y0);
  env<int (*)(int, int, int)>(kDrawTo)(w, x1, y1);
}

// The first corner is given again as the fifth point, which closes the outline. Coordinates are
// cut to 16 bits, the form the points are passed in.
void frame(int w, int x1, int y1, int x2, int y2) {
  auto pt = [](int v) { return int16_t(v); };
  const int16_t points[] = {pt(x1), pt(y1), pt(x2), pt(y1), pt(x2), pt(y2),
                            pt(x1), pt(y2), pt(x1), pt(y1)};
  e_polyline(w, points, 5);
}

// Fills a rectangle in a standard colour, or with a pattern of it over white when the
// field's background is patterned.
void fill_background(const FI_gadget* f, int w, int colour, const int32_t* pattern, int x1,
                     int y1, int x2, int y2) {
  if (f->field_mode & kStPatterned) {
    // White goes down first so that the gaps of the pattern show white whatever was there before;
    // the second fill then lays the colour over it through the pattern.
    e_fg(w, slot_of(f, FI_WHITE));
    e_fill(w, x1, y1, x2, y2);
    Set_bg_color(w, slot_of(f, FI_WHITE));
    Set_fill_pattern(w, pattern);
    e_fg(w, slot_of(f, colour));
    e_fill(w, x1, y1, x2, y2);
    Set_fill_pattern(w, kSolid);
    return;
  }
  e_fg(w, slot_of(f, colour));
  e_fill(w, x1, y1, x2, y2);
}

// The part of a row the field shows: from the first visible character, at most the
// visible characters; a display routine gives the text in place of the row's.
std::string visible_text(const FI_gadget* f, int row) {
  // Works on a copy, so neither the display routine nor the cutting below touches the stored row.
  std::string text = f->rows[size_t(row)].text;
  if (f->display_text) {
    std::string shown;
    f->display_text(text.c_str(), &shown);
    text = shown;
  }
  // Positions are counted in characters and turned into byte offsets by byte_of, because erase and
  // substr work in bytes. With first_char 2 and visible_chars 3, "ABCDEFGH" gives "CDE"; a row of
  // 2 characters or fewer gives an empty string.
  if (chars_of(f, text) <= f->first_char) return std::string();
  text.erase(0, byte_of(f, text, f->first_char));
  return text.substr(0, byte_of(f, text, f->visible_chars));
}

int look_draw_text(const FI_gadget* f, int w, const std::string& text, int x, int y) {
  return routine<FI_draw_text_t>(FI_DRAW_TEXT)(w, f->font, text.c_str(), int(text.size()), x, y);
}

// Lays the two buttons side by side under the field, sharing the edge at its middle. A field from
// x 10 to 111 with its bottom at 50 gets a left button from 8 to 60 and a right one from 60 to
// 113, both from y 52 to 64. Nothing is placed until both buttons exist.
void place_hbuttons(FI_gadget* f) {
  FI_gadget* left = f->hscroll[0].get();
  FI_gadget* right = f->hscroll[1].get();
  if (!left || !right) return;
  left->x1 = f->x1 - kButtonOverhang;
  left->x2 = float(trunc_int(f->x1 + (f->x2 - f->x1) / 2));
  right->x1 = left->x2;
  right->x2 = f->x2 + kButtonOverhang;
  left->y1 = right->y1 = f->y2 + kButtonOverhang;
  left->y2 = right->y2 = left->y1 + kButtonHeight;
  for (FI_gadget* b : {left, right}) {
    // The reference size follows the new box, as it does for the vertical bar when that is made.
    b->ref_width = b->x2 - b->x1;
    b->ref_height = b->y2 - b->y1;
  }
}

int row_count(const FI_gadget* f) { return int(f->rows.size()); }

// Limits the cursor to the characters of the active row.
void limit_cursor(FI_gadget* f) {
  // An active row outside the list counts as empty, which brings the cursor back to 0. The cursor
  // may stand just after the last character, since n itself is allowed.
  const int r = f->active_row;
  const int n = r >= 0 && r < row_count(f) ? chars_of(f, f->rows[size_t(r)].text) : 0;
  if (f->active_char > n) f->active_char = n;
}

// Re-justifies every row at layout (justification 1 or 2): leading blanks go, a text
// shorter than the character limit gets blanks in front.
void justify_at_layout(FI_gadget* f) {
  for (FI_field_row& r : f->rows) {
    // Old leading blanks go first, so padding from an earlier layout does not add up. A row of
    // blanks only has no such position and becomes empty.
    const size_t begin = r.text.find_first_not_of(' ');
    r.text.erase(0, begin == std::string::npos ? r.text.size() : begin);
    const int n = chars_of(f, r.text);
    // A limit of 0 stops here too, so until a limit is set the rows lose their leading blanks but
    // get no padding.
    if (n == 0 || n >= f->max_chars) continue;
    // With 10 visible characters, "abc" gets 7 blanks in front when right-justified and 3 when
    // centred (7 / 2, rounded down).
    int blanks = f->visible_chars - n;
    if (f->justification == kJustifyCentre) blanks /= 2;
    if (blanks > 0) r.text.insert(0, size_t(blanks), ' ');
  }
  f->max_chars = f->visible_chars;
}

// Measures one field, then makes the scroll parts it needs. Measuring must come first: the layout
// it runs sets the visible rows and characters used below, and may clear the scroll flags tested
// here.
void recompute_one(FI_gadget* f) {
  FIg_field_measure_font(f, 1.0);
  // A column of a multi-column field gets no bar of its own. The bar is made only once; later
  // calls lay out the existing one again and match it to the rows.
  if ((f->field_mode & kStVscroll) && !mcf_of(f)) {
    if (!f->vscroll) FIg_field_add_vscroll(f);
    if (f->vscroll) {
      FIg_recompute_record(f->vscroll.get());
      FIg_field_sync_vscroll(f);
    }
  } else if (!(f->field_mode & (kStVscroll | kStRoll)) && f->max_rows == 0) {
    // A field that neither scrolls nor rolls and has no limit yet may hold just the rows it can
    // show. The character limit is set the same way below for a field without horizontal
    // scrolling.
    f->max_rows = f->visible_rows;
  }
  if (f->field_mode & kStHscroll) {
    if (!f->hscroll[0]) FIg_field_add_hscroll(f);
    for (auto& b : f->hscroll)
      if (b) FIg_recompute_record(b.get());
  } else if (f->max_chars == 0) {
    f->max_chars = f->visible_chars;
  }
}

// Scrolls a field's rows by a bar's movement (step code or row number).
void apply_vscroll(FI_gadget* f, double value) {
  // The counts are taken once, before any step moves the first row. A field whose rows all fit has
  // nowhere to go and returns at once.
  const int v = f->visible_rows, n = row_count(f), t = f->first_row;
  if (n <= v) return;
  const double e = std::trunc(value);
  // Codes -1000 to -1005 mean top, page up, row up, row down, page down and bottom; other values
  // are a row number to bring to the top. The last page down is shortened so that the view ends on
  // the last row: with 25 rows, 10 visible and first row 10, it moves 5 instead of 10.
  if (e == -1000) FIg_field_scroll_up(f, t);
  else if (e == -1001) FIg_field_scroll_up(f, std::min(v, t));
  else if (e == -1002) FIg_field_scroll_up(f, 1);
  else if (e == -1003) FIg_field_scroll_down(f, 1);
  else if (e == -1004) FIg_field_scroll_down(f, t + 2 * v < n ? v : n - v - t);
  else if (e == -1005) {
    if (n - t > v) FIg_field_scroll_down(f, n - v - t);
  } else {
    // Downwards the target is limited to the last full view: row 20 of 25 with 10 visible makes
    // row 15 the first. Upwards no limit is needed here, because FIg_field_scroll_up stops at row
    // 0.
    const int row = trunc_int(e);
    if (row > t) FIg_field_scroll_down(f, std::min(row, n - v) - t);
    else if (row < t) FIg_field_scroll_up(f, t - row);
  }
}

}  // namespace

// Fills the table of routines through which a field is drawn, changed and given input. The small
// lambdas only fit the field's own routines to the signatures the table wants.
void install_field(FI_type_routines& r) {
  r.draw = FIg_field_draw;
  r.erase = FIg_field_erase;
  r.scale = FIg_field_scale;
  r.recompute = FIg_field_recompute;
  r.input = FIg_field_input;
  r.hit = [](FI_gadget* g, int x, int y, FI_gadget** part) {
    return FIg_field_hit_part(g, x, y, part) != 0;
  };
  r.begin_input = FIg_field_edit;
  r.reset = FIg_field_reset;
  r.set_erase_colour = FIg_field_set_erase_color;
  // Passes a change of the field's state on to its bar, list and buttons. A step that is none of
  // the three named ones is taken as enabling.
  r.follow = [](FI_gadget* g, int step) {
    switch (step) {
      case FI_FOLLOW_HILITE: FIg_field_parts_hilite(g); break;
      case FI_FOLLOW_UNHILITE: FIg_field_parts_unhilite(g); break;
      case FI_FOLLOW_DISABLE: FIg_field_parts_disable(g); break;
      default: FIg_field_parts_enable(g); break;
    }
  };
  r.free_parts = FIg_field_free;
  r.scroll_part = [](FI_gadget* owner, FI_gadget*, double value) {
    return FIg_field_vscroll_input(owner, value);
  };
  // The button is told apart by its address: the second of the pair scrolls right, any other
  // scrolls left.
  r.button_part = [](FI_gadget* owner, FI_gadget* button, int held) {
    return FIg_field_hscroll_repeat(owner, button == owner->hscroll[1].get() ? 1 : 0, held);
  };
}

}  // namespace fi

using namespace fi;

// ---- Geometry -------------------------------------------------------------------------------

void FIg_field_measure_font(FI_gadget* f, double factor) {
  // The factor is multiplied into the stored size and so adds up over calls; callers that only
  // want fresh measures pass 1.0. The size changes even when the font search below fails, and in
  // that case earlier measures and the earlier layout are kept.
  f->font_size = float(f->font_size * factor);
  int font = -1, mode = 0;
  float actual = 0;
  const int status = routine<FI_find_font_t>(FI_FIND_FONT_ID)(f->font_name.c_str(), f->font_size,
                                                              &font, &actual, f->type, &mode);
  if (status != 0 || font < 0) {
    // With no measures at all the field shows one row of one character.
    if (f->text_width == 0 && f->row_height == 0) FIg_field_layout(f);
    return;
  }
  f->font = font;
  f->text_mode = mode;
  // The measures are those of "M" (the field's own text, read from a form file, is kept).
  const Extent e = look_measure(f, kMeasureText, 1);
  f->text_height = e.height;
  f->text_width = e.width;
  f->row_height = e.line;
  FIg_field_layout(f);
}

// Works out how many characters and rows fit the box, from the font's measures. With x1 at 10, the
// right end of the rows at 210 and characters 8 wide, 200 / 8 gives 25 characters; a height of 70
// with rows of 16 gives 4 rows. Both counts are at least 1, so a very small box still shows
// something.
void FIg_field_layout(FI_gadget* f) {
  const int r = rows_right(f);
  if (f->text_width > 0) {
    f->visible_chars = int16_t(std::clamp((r - trunc_int(f->x1)) / f->text_width, 1, kMaxCharsLimit));
    // A field wide enough for its longest permitted row needs no horizontal scrolling. The flag is
    // only cleared here, so a later, narrower layout does not bring it back.
    if (f->max_chars != 0 && f->visible_chars >= f->max_chars) f->field_mode &= ~kStHscroll;
    if ((f->justification == kJustifyRight || f->justification == kJustifyCentre) &&
        !f->rows.empty())
      justify_at_layout(f);
  } else {
    f->visible_chars = 1;
  }
  if (f->row_height > 0) {
    f->visible_rows =
        int16_t(std::clamp(trunc_int(f->y2 - f->y1) / f->row_height, 1, kLastRow + 1));
    // The limit must be below the visible rows for the flag to go; a limit equal to them keeps it,
    // unlike the character limit above.
    if (f->max_rows != 0 && f->max_rows < f->visible_rows) f->field_mode &= ~kStVscroll;
  } else {
    f->visible_rows = 1;
  }
}

void FIg_field_recompute(FI_gadget* f) {
  // Follows the chain from a field to its attached list, and stops at the end or at a list that is
  // not itself a field.
  for (FI_gadget* g = f; g && g->type == FI_FIELD; g = g->list.get()) recompute_one(g);
}

// The field owns the bar through f->vscroll; owned_by is a plain pointer back. Without a form, or
// when no record can be had, f->vscroll stays empty, so callers test it afterwards.
void FIg_field_add_vscroll(FI_gadget* f) {
  std::unique_ptr<FI_gadget> bar;
  if (!f->form || FIg_alloc_record(f->form, FI_SCROLL, take_negative_label(f->form), &bar) != 0)
    return;
  bar->orientation = 0;
  // An empty range to begin with; FIg_field_sync_vscroll sets the upper end once there are more
  // rows than the field shows.
  bar->low = bar->high = 0;
  bar->font_name = kLookSymbolFile;
  bar->owner = f->label;
  bar->owned_by = f;
  bar->x1 = f->x2 + kBarGap;
  bar->x2 = bar->x1 + kBarWidth;
  bar->y1 = f->y1 - kBarOverhang;
  bar->y2 = f->y2 + kBarOverhang;
  // Its reference size is the box it is made with (a bar made shorter than its width
  // later lays out as a short bar does).
  bar->ref_width = bar->x2 - bar->x1;
  bar->ref_height = bar->y2 - bar->y1;
  // A bar that is not to be shown yet still exists, but hidden. FIg_field_draw clears the
  // attribute when the field has kStVscrollShown.
  if (!(f->field_mode & kStVscrollShown)) {
    bar->attrs |= FI_NOT_DISPLAYED;
    bar->default_attrs |= FI_NOT_DISPLAYED;
  }
  f->vscroll = std::move(bar);
}

// Makes both buttons in one go, so code that finds the first may count on the second. They are
// plain records filled in by hand, labelled -1 for left and -2 for right.
void FIg_field_add_hscroll(FI_gadget* f) {
  for (int i = 0; i < 2; ++i) {
    auto b = std::make_unique<FI_gadget>();
    b->type = FI_BUTTON;
    b->form = f->form;
    b->label = i == 0 ? -1 : -2;
    b->linked = kFiNoLabel;
    b->erase_colour = -1;
    b->off_colour = FI_BLACK;
    b->on_colour = FI_WHITE;
    b->sym_x_scale = b->sym_y_scale = 1.0f;
    b->font_name = kLookSymbolFile;
    b->justification = kJustifyCentre;
    b->symbols[0].index = i == 0 ? kLeftSymbol : kRightSymbol;
    b->owner = f->label;
    b->owned_by = f;
    if (!(f->field_mode & kStHscrollShown)) {
      b->attrs |= FI_NOT_DISPLAYED;
      b->default_attrs |= FI_NOT_DISPLAYED;
    }
    f->hscroll[i] = std::move(b);
  }
  // Only now, since place_hbuttons does nothing until both buttons are there.
  place_hbuttons(f);
}

// Scales the box, then the font by the vertical factor alone, which also lays the field out again.
// The attached list, bar and buttons follow.
void FIg_field_scale(FI_gadget* f, double sx, double sy) {
  f->x1 = float(f->x1 * sx);
  f->x2 = float(f->x2 * sx);
  f->y1 = float(f->y1 * sy);
  f->y2 = float(f->y2 * sy);
  FIg_field_measure_font(f, sy);
  if (f->list) FIg_scale(f->list.get(), sx, sy);
  if (f->vscroll) {
    FIg_scale(f->vscroll.get(), sx, sy);
    // The new layout may show a different number of rows, so the bar's visible share and range
    // have to be worked out again.
    FIg_field_sync_vscroll(f);
  }
  for (auto& b : f->hscroll)
    if (b) FIg_scale(b.get(), sx, sy);
}

// Sets the field's width from a number of characters, then moves or redraws what depends on its
// right edge. A count equal to the present one returns 0 before anything is checked or erased.
int FIg_set_num_vis_chars(FI_form* form, int label, int column, int count) {
  FI_gadget* f = nullptr;
  if (const int status = FIg_find_field(form, label, column, &f)) return status;
  if (count == f->visible_chars) return 0;
  if (count < 1) return FI_VALUE_OUT_OF_RANGE;
  // Read before the erase, because FIg_field_erase itself marks the field as not displayed when it
  // gets no window. Read later, a visible field could be taken for a hidden one and not drawn
  // again.
  const bool hidden = f->attrs & FI_NOT_DISPLAYED;
  FIg_erase_record(f);
  // The new right edge is counted in character widths, so the measures have to exist by now.
  if (f->font < 0 || f->text_width <= 0 || f->text_height <= 0 || f->row_height <= 0)
    FIg_field_measure_font(f, 1.0);
  count = std::min(count, kMaxCharsLimit);
  // A limit that matched the old width follows the new one; a limit set to something else is kept.
  if (f->max_chars == f->visible_chars) f->max_chars = int16_t(count);
  f->visible_chars = int16_t(count);
  // From x1 at 10, 20 characters of width 8 put the right edge at 170, plus the room for the
  // button area if the field has one.
  f->x2 = f->x1 + float(count) * float(f->text_width) + (has_button_area(f) ? kButtonArea + 4 : 0);
  // A column's new width shifts its neighbours, so the columns are laid out again and the whole
  // multi-column field is drawn instead of this field alone.
  if (FI_gadget* m = mcf_of(f)) {
    FImcf_layout_columns(m);
    FImcf_right_edge(m);
    if (!hidden) {
      FIg_show_record(m);
      if (m->form && m->form->window >= 0) FIg_draw_record(m, m->form->window);
    }
  }
  if (f->vscroll) FIg_move_to_x(f->vscroll.get(), f->x2 + kBarGap);
  place_hbuttons(f);
  for (auto& b : f->hscroll)
    if (b) FIg_scale(b.get(), 1.0, 1.0);
  if (!mcf_of(f) && !hidden && f->form && f->form->window >= 0) {
    FIg_show_record(f);
    FIg_draw_record(f, f->form->window);
  }
  return 0;
}

// ---- Drawing --------------------------------------------------------------------------------

void FIg_field_draw(FI_gadget* f, int w, int) {
  // Draws the field and then its attached list by the same steps, as long as the list is a field
  // and not hidden. A popped-down list therefore ends the loop.
  for (FI_gadget* g = f; g;) {
    // FIg_field_erase returns early for a field without this mark, so it must be set on each
    // drawing.
    g->displayed = 1;
    // FIg_draw_field_rows draws the frame again at its end, but returns before that for a field
    // with kStNoEcho; such a field has only this frame.
    FIg_field_draw_frame(g, w);
    FIg_draw_field_rows(g, w);
    if ((g->field_mode & kStVscrollShown) && g->vscroll) {
      g->vscroll->attrs &= ~FI_NOT_DISPLAYED;
      FIg_draw_record(g->vscroll.get(), w);
    }
    if ((g->field_mode & kStHscrollShown) && g->hscroll[0]) {
      for (auto& b : g->hscroll) {
        b->attrs &= ~FI_NOT_DISPLAYED;
        FIg_draw_record(b.get(), w);
      }
    }
    FI_gadget* next = g->list.get();
    if (!next || next->type != FI_FIELD || (next->attrs & FI_NOT_DISPLAYED)) break;
    g = next;
  }
}

// Two outlines, one a step to the lower right and one a step to the upper left, give the field its
// edge. They reach 2 beyond the box on each side, which is why erasing and refreshing add 2.
// Highlighting turns the black outline white, and disabling turns the white one light grey.
void FIg_field_draw_frame(FI_gadget* f, int w) {
  const int x1 = trunc_int(f->x1), y1 = trunc_int(f->y1), x2 = trunc_int(f->x2),
            y2 = trunc_int(f->y2);
  e_style(w, kSolidStyle);
  e_weight(w, 0);
  e_fg(w, slot_of(f, (f->attrs & FI_HILITED) ? FI_WHITE : FI_BLACK));
  frame(w, x1 - 1, y1 - 1, x2 + 2, y2 + 2);
  e_fg(w, slot_of(f, (f->attrs & FI_DISABLED) ? FI_LT_GREY : FI_WHITE));
  frame(w, x1 - 2, y1 - 2, x2 + 1, y2 + 1);
  if (has_button_area(f)) FIg_field_draw_button(f, w);
}

void FIg_field_draw_button(FI_gadget* f, int w) {
  const int y1 = trunc_int(f->y1), x2 = trunc_int(f->x2), y2 = trunc_int(f->y2);
  e_fg(w, slot_of(f, FI_BLACK));
  look_line(w, x2 - kEdgeBlack, y1, x2 - kEdgeBlack, y2);
  e_fg(w, slot_of(f, FI_WHITE));
  look_line(w, x2 - kEdgeWhite, y1 - 1, x2 - kEdgeWhite, y2);
  e_fg(w, slot_of(f, FI_BLACK));
  e_weight(w, 1);
  if (f->list) {
    // With the top at 100 and the bottom at 120, lines come at 102, 106, 110, 114 and 118; at 118
    // only 2 remain and the loop ends. The distance is tested after drawing, so an area more than
    // 3 high gets at least one line.
    if (y1 + 3 < y2) {
      for (int y = y1 + kBarsFirst;; y += kBarsStep) {
        look_line(w, x2 - kBarsLeft, y, x2 - kBarsRight, y);
        if (y2 - y <= kBarsRoom) break;
      }
    }
  } else {
    // Roll-through: an arrow head up above the middle and one down below it.
    const int mid = y1 + (y2 - y1) / 2, left = x2 - kArrowLeft, right = x2 - kArrowRight,
              tip = x2 - kArrowMiddle;
    e_weight(w, 0);
    // With the same area of 100 to 120 the middle is 110: the upper head runs from its tip at 104
    // to its base at 109, the lower from its base at 112 to its tip at 117. The single points
    // below mark the ends of both bases.
    e_quad(w, mid - 1 - kArrowHeight, mid - 1, tip, left, tip + 1, right + 1);
    e_quad(w, mid + 2, mid + 2 + kArrowHeight, left, tip, right + 1, tip + 1);
    for (int x : {left, right}) {
      env<int (*)(int, int, int)>(kPoint)(w, x, mid - 1);
      env<int (*)(int, int, int)>(kPoint)(w, x, mid + 2);
    }
  }
  e_weight(w, 0);
}

// A row's colour of 0 means none of its own, so colours below 16 are stored one higher: 5 stands
// for colour 4 and 1 for colour 0. From 16 on the number is used as it is. Without a row colour
// the field's off colour applies.
int FIg_field_row_off_color(const FI_gadget* f, int row) {
  const int c = row >= 0 && row < row_count(f) ? f->rows[size_t(row)].colour : 0;
  if (c != 0) return c < 16 ? c - 1 : c;
  return f->off_colour;
}

// The row's own colour wins here too, so such a row has the same text colour in both states; only
// the fallback differs.
int FIg_field_row_on_color(const FI_gadget* f, int row) {
  const int c = row >= 0 && row < row_count(f) ? f->rows[size_t(row)].colour : 0;
  if (c != 0) return c < 16 ? c - 1 : c;
  return f->on_colour;
}

// Redraws the rows from the back forward: background, then for each visible row the highlight,
// text and greying, and the frame last. Each step paints over the one before, so the order
// matters. A negative window or a hidden field draws nothing.
void FIg_draw_field_rows(FI_gadget* f, int w) {
  if (w < 0 || (f->attrs & FI_NOT_DISPLAYED)) return;
  const int x1 = trunc_int(f->x1), y1 = trunc_int(f->y1), x2 = trunc_int(f->x2),
            y2 = trunc_int(f->y2), r = rows_right(f);
  const int grey_line = look_measure(f, kGreyMeasureText, 1).line;
  fill_background(f, w, reviewing_or_selecting(f) ? FI_LT_GREY : FI_MED_GREY, kPatternA, x1, y1,
                  r, y2);
  // A field without echo shows its background only, never the text.
  if (f->field_mode & kStNoEcho) return;
  if (f->first_row < 0) f->first_row = 0;
  if (f->visible_rows < 1) {
    FIg_field_draw_frame(f, w);
    return;
  }
  const FI_gadget* m = mcf_of(f);
  // A column also obeys the setting of the multi-column field it belongs to.
  const bool no_stipple = (f->attrs & kAttrNoStipple) || (m && (m->attrs & kAttrNoStipple));
  for (int i = 0; i < f->visible_rows && f->first_row + i < row_count(f); ++i) {
    const int row = f->first_row + i;
    const int y = y1 + i * f->row_height;
    const bool sel = selected(f, row);
    const bool editing = f->select_mode == FI_SELECT_EDIT || f->select_mode == FI_SELECT_FIXED_ROWS;
    // The greying takes the darker grey in the edit modes and over selected rows, and the light
    // grey elsewhere.
    const int grey = editing || sel ? FI_MED_GREY : FI_LT_GREY;
    const std::string& text = f->rows[size_t(row)].text;
    const bool highlight = selecting(f) && sel && !(f->field_mode & kStRoll);
    if (!text.empty()) {
      if (highlight) {
        // The bar is as high as the row's whole text measures, which need not equal row_height,
        // and runs to the right end of the rows whatever the text's length.
        const Extent e = look_measure(f, text.c_str(), int(text.size()));
        e_fg(w, slot_of(f, FI_MED_GREY));
        e_fill(w, x1, y, r, y + e.height);
      }
      const int colour = highlight || editing ? FIg_field_row_on_color(f, row)
                                              : FIg_field_row_off_color(f, row);
      e_fg(w, slot_of(f, colour));
      const std::string shown = visible_text(f, row);
      if (!shown.empty() && look_draw_text(f, w, shown, x1, y) != 0) return;
    } else if (highlight) {
      const Extent e = look_measure(f, "", 0);
      e_fg(w, slot_of(f, FI_MED_GREY));
      e_fill(w, x1, y, r, y + e.height);
    }
    // Each visible row is greyed in its own band. The bands are spaced by the height measured for
    // the small letter, not by row_height, and reach x2, so they cover the button area too.
    if ((f->attrs & FI_DISABLED) && !no_stipple)
      FI_draw_stipple(w, FI_checker_stipple, slot_of(f, grey), x1, y1 + i * grey_line, x2,
                      y1 + (i + 1) * grey_line - 1);
  }
  FIg_field_draw_frame(f, w);
}

// Redraws a single row in place, without touching the frame or the other rows. A row scrolled out
// of view has a negative place and is skipped.
void FIg_field_draw_row(FI_gadget* f, int w, int row) {
  if (w < 0 || (f->attrs & FI_NOT_DISPLAYED) || (f->field_mode & kStNoEcho)) return;
  const int place = place_of(f, row);
  if (place < 0 || row >= row_count(f)) return;
  const int x1 = trunc_int(f->x1), y = trunc_int(f->y1) + place * f->row_height, r = rows_right(f);
  fill_background(f, w, reviewing_or_selecting(f) ? FI_LT_GREY : FI_MED_GREY, kPatternB, x1, y, r,
                  y + f->row_height);
  // For an empty row without a highlight the fresh background is already the whole picture.
  if (f->rows[size_t(row)].text.empty() && !(selecting(f) && selected(f, row))) return;
  const bool sel = selected(f, row);
  if (selecting(f) && sel) {
    e_fg(w, slot_of(f, FI_MED_GREY));
    e_fill(w, x1, y, r, y + f->row_height);
  }
  // Outside the review and selection modes the text takes the on colour; within them only a
  // selected row does.
  const int colour = sel || !reviewing_or_selecting(f) ? FIg_field_row_on_color(f, row)
                                                       : FIg_field_row_off_color(f, row);
  e_fg(w, slot_of(f, colour));
  const std::string shown = visible_text(f, row);
  if (!shown.empty()) look_draw_text(f, w, shown, x1, y);
}

// Without a window the field is only marked as hidden. Otherwise box and frame are filled over,
// then the list and the shown scroll parts go; a field that is not on display is left alone.
void FIg_field_erase(FI_gadget* f, int w) {
  if (w < 0) {
    f->attrs |= FI_NOT_DISPLAYED;
    f->displayed = 0;
    return;
  }
  if (!f->displayed) return;
  e_fill(w, trunc_int(f->x1) - 2, trunc_int(f->y1) - 2, trunc_int(f->x2) + 2, trunc_int(f->y2) + 2);
  f->displayed = 0;
  if (f->list) {
    // The list takes the field's erase colour first, so both disappear into the same background.
    f->list->erase_colour = f->erase_colour;
    FIg_erase_record(f->list.get());
  }
  if ((f->field_mode & kStVscrollShown) && f->vscroll) FIg_erase_record(f->vscroll.get());
  if (f->field_mode & kStHscrollShown)
    for (auto& b : f->hscroll)
      if (b) FIg_erase_record(b.get());
}

void FIg_field_set_erase_color(FI_gadget* f, int colour) {
  f->erase_colour = colour;
  if (f->vscroll) FIscroll_set_erase_color(f->vscroll.get(), colour);
  for (auto& b : f->hscroll)
    if (b) b->erase_colour = colour;
  // The call repeats for the list, which reaches the list's own bar and buttons too.
  if (f->list) FIg_field_set_erase_color(f->list.get(), colour);
}

void FIg_field_parts_hilite(FI_gadget* f) {
  if (f->attrs & FI_NOT_DISPLAYED) return;
  if ((f->field_mode & kStVscrollShown) && f->vscroll) FIg_hilite_record(f->vscroll.get());
  if (f->list) FIg_hilite_record(f->list.get());
  if (f->field_mode & kStHscrollShown)
    for (auto& b : f->hscroll)
      if (b) FIg_hilite_record(b.get());
}

// Has no test for a hidden field, unlike the highlighting, so a highlight can be taken off after
// the field has been hidden.
void FIg_field_parts_unhilite(FI_gadget* f) {
  if ((f->field_mode & kStVscrollShown) && f->vscroll) FIg_unhilite_record(f->vscroll.get());
  if (f->list) FIg_unhilite_record(f->list.get());
  if (f->field_mode & kStHscrollShown)
    for (auto& b : f->hscroll)
      if (b) FIg_unhilite_record(b.get());
}

// A hidden list is passed over, and so are the horizontal buttons of a column in a multi-column
// field. FIg_field_parts_enable makes the same exceptions, which keeps the two in step.
void FIg_field_parts_disable(FI_gadget* f) {
  if ((f->field_mode & kStVscrollShown) && f->vscroll) FIg_disable_record(f->vscroll.get());
  if (f->list && !(f->list->attrs & FI_NOT_DISPLAYED)) FIg_disable_record(f->list.get());
  if ((f->field_mode & kStHscrollShown) && !mcf_of(f))
    for (auto& b : f->hscroll)
      if (b) FIg_disable_record(b.get());
}

void FIg_field_parts_enable(FI_gadget* f) {
  if ((f->field_mode & kStVscrollShown) && f->vscroll) FIg_enable_record(f->vscroll.get());
  if (f->list && !(f->list->attrs & FI_NOT_DISPLAYED)) FIg_enable_record(f->list.get());
  if ((f->field_mode & kStHscrollShown) && !mcf_of(f))
    for (auto& b : f->hscroll)
      if (b) FIg_enable_record(b.get());
}

// ---- Scrolling ------------------------------------------------------------------------------

void FIg_field_sync_vscroll(FI_gadget* f) {
  FI_gadget* bar = f->vscroll.get();
  if (!bar) return;
  const int n = row_count(f), v = f->visible_rows;
  // The share of the rows in view: 10 visible out of 40 gives 0.25, and 1.0 when they all fit.
  const double view = n > v ? double(v) / n : 1.0;
  if (view != bar->view) {
    // No first row is -1, so after a change of the share the bar's value differs from the row
    // handed to FIscroll_set_value below.
    bar->value = -1.0;
    bar->view = view;
  }
  // The highest first row that still fills the view: 30 for 40 rows with 10 visible.
  if (n > v) bar->high = n - v;
  FIscroll_set_value(bar, f->first_row);
}

// Moves one row at a time so that the active row can be pulled along at the top edge, and redraws
// once at the end. A rolling field goes back to row 0 after the last view: with 12 rows, 10
// visible and first row 1, three steps lead to 2, 0 and 1. Other fields stay at the end.
void FIg_field_scroll_down(FI_gadget* f, int count) {
  bool moved = false;
  for (int i = 0; i < count; ++i) {
    if (f->first_row + f->visible_rows < row_count(f)) {
      ++f->first_row;
      if (f->active_row < f->first_row) {
        f->active_row = f->first_row;
        // The cursor has landed on another row, which may be shorter than the one it left.
        limit_cursor(f);
      }
      moved = true;
    } else if (f->field_mode & kStRoll) {
      f->active_row = f->first_row = 0;
      limit_cursor(f);
      moved = true;
    }
  }
  if (moved) redraw_rows(f);
}

void FIg_field_scroll_up(FI_gadget* f, int count) {
  bool moved = false;
  for (int i = 0; i < count && f->first_row > 0; ++i) {
    --f->first_row;
    // An active row that would drop below the view moves up with it, so it stays on the last
    // visible row.
    if (f->active_row > f->first_row + f->visible_rows - 1) {
      --f->active_row;
      limit_cursor(f);
    }
    moved = true;
  }
  if (moved) redraw_rows(f);
}

void FIg_field_scroll_right(FI_gadget* f, int count) {
  // Only the rows now in view count, so how far the field scrolls sideways depends on where it
  // stands vertically.
  int longest = 0;
  for (int i = 0; i < f->visible_rows && f->first_row + i < row_count(f); ++i)
    longest = std::max(longest, chars_of(f, f->rows[size_t(f->first_row + i)].text));
  const bool editing = f->select_mode == FI_SELECT_EDIT || f->select_mode == FI_SELECT_FIXED_ROWS;
  bool moved = false;
  for (int i = 0; i < count; ++i) {
    // With a longest row of 30 and 20 visible characters, review and selection stop at first
    // character 10, when the end of the row is in view. The edit modes go on to 30, past the last
    // character.
    if (!((editing && f->first_char < longest) || f->first_char + f->visible_chars < longest))
      break;
    ++f->first_char;
    if (f->active_char < f->first_char) ++f->active_char;
    moved = true;
  }
  if (moved) redraw_rows(f);
}

void FIg_field_scroll_left(FI_gadget* f, int count) {
  bool moved = false;
  for (int i = 0; i < count && f->first_char > 0; ++i) {
    --f->first_char;
    // The cursor is pulled back when it would fall off the right end. In review mode it moves with
    // each step wherever it stands, and the next line keeps it from going below 0.
    if (f->active_char >= f->first_char + f->visible_chars ||
        f->select_mode == FI_SELECT_REVIEW)
      --f->active_char;
    if (f->active_char < 0) f->active_char = 0;
    moved = true;
  }
  if (moved) redraw_rows(f);
}

// Moves the rows after input on a vertical bar. In a multi-column field each column gets the same
// movement so that the rows stay level, and the shared bar is synced once afterwards. For a field
// on its own the program is told only if it asked for scroll notices, and never for an attached
// list.
int FIg_field_vscroll_input(FI_gadget* f, double value) {
  if (FI_gadget* m = mcf_of(f)) {
    for (FI_gadget* c : columns_of(m)) apply_vscroll(c, value);
    FImcf_sync_vscroll(m);
    return 0;
  }
  apply_vscroll(f, value);
  FI_form* form = f->form;
  if (!(f->field_mode & kStIsList) && form && form->notify && !(f->attrs & FI_NO_NOTIFY) &&
      (f->attrs & kAttrScrollNotify))
    return notify_program(f, kScrolledValue);
  return 0;
}

// Scrolls one character at once and, while the button is held, one more at each expiry of a
// repeating timer. The timer events are enabled first because the wait below depends on them.
int FIg_field_hscroll_repeat(FI_gadget* f, int which, int held) {
  uint32_t enabled = 0;
  Inq_enabled_events(&enabled);
  Enable_events(enabled | TIMER_EVENT);
  FI_gadget* button = f->hscroll[which == 1 ? 1 : 0].get();
  // Stays -1 when the button is not held; then there is no timer to delete at the end.
  int timer = -1;
  if (held) {
    env<int (*)(int, int, int*)>(kAddTimer)(kLookRepeatTicks, 1, &timer);
    if (button) FIg_set_state_record(button, 1);
  }
  auto step = [&] {
    // The begin and end calls put the whole step into one batch of drawing. Without a window the
    // field still scrolls, only without the batch.
    const int w = window_of(f);
    if (w >= 0) e_begin(w);
    if (which == 1) FIg_field_scroll_right(f, 1);
    else FIg_field_scroll_left(f, 1);
    if (w >= 0) {
      e_end(w);
      e_flush(w);
    }
  };
  step();
  // Until a button event waits (it stays queued), one character per expiry of the timer.
  while (held) {
    uint32_t kind = 0;
    // A failed wait, a wait that brings neither kind of event, and a button event all end the
    // repetition.
    if (env<int (*)(uint32_t, uint32_t*)>(kWaitNext)(kStepEvents, &kind) != 0 ||
        !(kind & kStepEvents) || (kind & BUTTON_EVENT))
      break;
    int expired = -1;
    Get_timer_data(&expired);
    // Another timer may expire meanwhile; its event is taken off the queue but causes no step.
    if (expired == timer) step();
    env<int (*)()>(kFlushTimers)();
  }
  if (timer >= 0) env<int (*)(int)>(kDeleteTimer)(timer);
  if (button) FIg_set_state_record(button, 0);
  return 0;
}

// ---- The attached list ----------------------------------------------------------------------

void FIg_field_list_pop_up(FI_gadget* f) {
  FI_gadget* list = f->list.get();
  if (!list) return;
  // Must come before drawing, since the rows of a field marked as hidden are not drawn.
  list->attrs &= ~FI_NOT_DISPLAYED;
  if (f->form && f->form->window >= 0) FIg_draw_record(list, f->form->window);
  field_state().list_popped = true;
}

// Takes the list, not the field it hangs from. The area to restore is worked out first: 2 beyond
// the box for the frame, or out to the far edge of the bar and the buttons where the list has
// them.
void FIg_field_list_pop_down(FI_gadget* list) {
  const int x1 = trunc_int(list->x1) - 2, y1 = trunc_int(list->y1) - 2;
  const int x2 = list->vscroll ? trunc_int(list->vscroll->x2) : trunc_int(list->x2) + 2;
  const int y2 = list->hscroll[0] ? trunc_int(list->hscroll[0]->y2) : trunc_int(list->y2) + 2;
  // The list is marked as hidden before the area is refreshed, because FIg_field_draw follows a
  // field to its list and would otherwise draw it again.
  list->attrs |= FI_NOT_DISPLAYED;
  list->displayed = 0;
  if (list->vscroll) FIg_erase_record(list->vscroll.get());
  for (auto& b : list->hscroll)
    if (b) FIg_erase_record(b.get());
  if (list->form && list->form->window >= 0) FIf_refresh_area(list->form, x1, y1, x2, y2);
  field_state().list_popped = false;
  // A list that closes on a pick starts with no selected row the next time.
  if (list->field_mode & kStPickClose) list->selected_row = -1;
}

// Handles a pick in one of three ways: a column of a multi-column field only reports it as
// consumed, an ordinary field notifies the program and its linked fields, and an attached list
// copies the picked row into the field that owns it.
int FIg_field_list_pick(FI_gadget* f, int* consumed, double value) {
  *consumed = 0;
  if (mcf_of(f)) {
    *consumed = 1;
    return 0;
  }
  if (!(f->field_mode & kStIsList) || !f->owned_by) {
    if (const int status = FIg_field_notify(f, value)) return status;
    FIg_notify_linked(f);
    return 0;
  }
  FI_gadget* owner = f->owned_by;
  const int row = trunc_int(value);
  // A pick that took the selection off a row arrives here too and must not change the owner's
  // text.
  if (!selected(f, row)) return 0;
  // The text needs a row to go into: an owner without rows gets one, and an active row past the
  // end is brought back to the last.
  if (owner->rows.empty()) FIg_resize_rows(owner, 1, 0);
  if (owner->active_row >= row_count(owner)) owner->active_row = row_count(owner) - 1;
  std::string text = f->rows[size_t(row)].text;
  // The limit is in characters, so byte_of turns it into the length in bytes that resize needs.
  if (owner->max_chars > 0) text.resize(byte_of(owner, text, owner->max_chars));
  owner->rows[size_t(owner->active_row)].text = text;
  limit_cursor(owner);
  redraw_row(owner, owner->active_row);
  // The active row may move on below, but the program has to be told the row that was filled.
  const int before = owner->active_row;
  // With multiple selection each pick goes into the next row, which is added if the owner has none
  // left. With a limit of 3 rows the active row moves from 0 to 1 to 2 and then stays, so further
  // picks replace row 2. A limit of 0 means no limit.
  if (f->select_mode == FI_SELECT_MULTIPLE &&
      (owner->max_rows == 0 || owner->active_row < owner->max_rows - 1)) {
    if (owner->active_row == row_count(owner) - 1)
      FIg_resize_rows(owner, row_count(owner) + 1, 0);
    ++owner->active_row;
    owner->active_char = 0;
    // The active row moved by one, so a single step brings it into view if it was just below.
    if (place_of(owner, owner->active_row) < 0) FIg_field_scroll_down(owner, 1);
    FIg_field_sync_vscroll(owner);
  }
  FI_form* form = owner->form;
  if (form && form->notify && !(owner->attrs & FI_NO_NOTIFY))
    if (const int status = FIg_field_notify(owner, before)) return status;
  FIg_notify_linked(owner);
  return 0;
}

// Sizes the attached list and fits its bar and buttons to the new box. The sizes are checked
// before the field is looked up, so a bad size is reported even for an unknown label.
int FIg_set_list_size(FI_form* form, int label, int column, int width, int height) {
  if (width <= 0 || height <= 0) return FI_VALUE_OUT_OF_RANGE;
  FI_gadget* f = nullptr;
  if (const int status = FIg_find_field(form, label, column, &f)) return status;
  FI_gadget* list = f->list.get();
  if (!list || list->type != FI_FIELD) return FI_INVALID_GADGET_TYPE;
  const int old_w = trunc_int(list->x2 - list->x1), old_h = trunc_int(list->y2 - list->y1);
  if (old_w == width && old_h == height) return 0;
  list->x2 = list->x1 + float(width);
  list->y2 = list->y1 + float(height);
  // A list that had no size yet only gets its box here; its bar and buttons are left as they are.
  if (old_w == 0 || old_h == 0) return 0;
  FIg_scale(list, 1.0, 1.0);
  if (FI_gadget* bar = list->vscroll.get()) {
    bar->y2 = bar->y1 + float(height);
    bar->x1 = list->x2 + kBarGap;
    bar->x2 = bar->x1 + float(height <= kListBarWideUpTo ? kListBarWideWidth : kListBarWidth);
    FIg_scale(bar, 1.0, 1.0);
  }
  FI_gadget* left = list->hscroll[0].get();
  FI_gadget* right = list->hscroll[1].get();
  if (left && right) {
    // Each button gets half the width, rounded down: a list 101 wide has two buttons of 50, which
    // end 1 short of its right edge.
    left->x2 = left->x1 + float(width / 2);
    right->x1 = left->x2;
    right->x2 = right->x1 + float(width / 2);
    left->y1 = right->y1 = list->y2 + kButtonOverhang;
    left->y2 = right->y2 = left->y1 + kListButtonHeight;
    FIg_scale(left, 1.0, 1.0);
    FIg_scale(right, 1.0, 1.0);
  }
  return 0;
}

// Moves the list by the distance from its present corner to x, y. Asking for the place it already
// has changes nothing.
int FIg_set_list_location(FI_form* form, int label, int column, int x, int y) {
  FI_gadget* f = nullptr;
  if (const int status = FIg_find_field(form, label, column, &f)) return status;
  FI_gadget* list = f->list.get();
  if (!list || list->type != FI_FIELD) return FI_INVALID_GADGET_TYPE;
  const int dx = x - trunc_int(list->x1), dy = y - trunc_int(list->y1);
  if (dx == 0 && dy == 0) return 0;
  // The list moves whole: its box, bar and buttons.
  FIg_move_by(list, dx, dy);
  // The field's group grows to take in the list's new box and never shrinks when the list moves
  // back. The form's own outermost group is left as it is.
  if (FI_gadget* group = f->parent; group && group->type == FI_GROUP && form->group &&
                                    group != form->group.get()) {
    group->x1 = std::min(group->x1, list->x1);
    group->y1 = std::min(group->y1, list->y1);
    group->x2 = std::max(group->x2, list->x2);
    group->y2 = std::max(group->y2, list->y2);
  }
  return 0;
}
