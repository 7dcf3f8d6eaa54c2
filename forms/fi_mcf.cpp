// The multi-column field: a row of columns (fields) sharing their row positions, with a
// strip of row selectors, a vertical bar scrolling every column's rows, a horizontal bar
// scrolling the columns, and a linked multi-column field that follows its columns.

#include <algorithm>
#include <cmath>

#include "forms/fi_field.h"
#include "forms/fi_values.h"

namespace fi {
namespace {

constexpr int kColumnsLeft = 12, kColumnGap = 4, kRightEdgeLeft = 10;
constexpr int kListWidth = 17;
constexpr int kSelectorWidth = 10, kSelectorHit = 8, kSelectorDepth = 2, kSelectorSnap = 2;
constexpr int kBarWidth = 26, kHbarLeft = 10, kHbarBelowButtons = 13;
constexpr double kHorizontalViewTrim = 0.03, kDragRounding = 0.05;
constexpr char kSymbolFile[] = "FIsym";
// Horizontal bar codes.
constexpr int kLeftOne = -1008, kLeftPage = -1007, kLeftmost = -1006, kRightOne = -1009,
              kRightPage = -1010, kRightmost = -1011;
constexpr int kEditLoopReturn = 2;

int width_of(const FI_gadget* c) {
  return c->visible_chars * c->text_width + (has_button_area(c) ? kListWidth : 0);
}

bool editable(const FI_gadget* c) {
  return c->select_mode == FI_SELECT_EDIT || c->select_mode == FI_SELECT_FIXED_ROWS;
}

void place_column_buttons(FI_gadget* c) {
  FI_gadget* left = c->hscroll[0].get();
  FI_gadget* right = c->hscroll[1].get();
  if (!left || !right || !(c->field_mode & kStHscrollShown)) return;
  const float middle = float(trunc_int(c->x1 + (c->x2 - c->x1) / 2));
  left->x1 = c->x1;
  left->x2 = middle;
  right->x1 = middle + 1;
  right->x2 = c->x2;
}

bool visible(const FI_gadget* m, int column) {
  return column >= m->first_column && column < m->first_column + m->visible_columns;
}

FI_gadget* column_at(const FI_gadget* m, int index) {
  const std::vector<FI_gadget*> columns = columns_of(m);
  return index >= 0 && index < int(columns.size()) ? columns[size_t(index)] : nullptr;
}

FI_gadget* first_column(const FI_gadget* m) { return column_at(m, 0); }

// The multi-column field the gadget's extra colours name, when there is one.
FI_gadget* linked_table(FI_gadget* m) {
  const int label = (int(uint8_t(m->extra_b)) << 8) | int(uint8_t(m->extra_a));
  if (label == 0 || !m->form) return nullptr;
  FI_gadget* other = FIf_find_gadget(m->form, label);
  return other && other->type == FI_MULTI_COL && other != m ? other : nullptr;
}

void draw_columns(FI_gadget* m) {
  if (!m->form || m->form->window < 0) return;
  for (FI_gadget* c : columns_of(m)) FIg_draw_record(c, m->form->window);
}

void erase_columns(FI_gadget* m) {
  for (FI_gadget* c : columns_of(m)) FIg_erase_record(c);
}

// The first column notifies for the gadget (its label).
int notify_by_first(FI_gadget* m, double value) {
  FI_form* form = m->form;
  if (!form || !form->notify || (m->attrs & FI_NO_NOTIFY)) return 0;
  FI_gadget* c = first_column(m);
  return c ? notify_program(c, value) : 0;
}

// Another multi-column field takes the first visible column (its own clamp).
void follow_columns(FI_gadget* m) {
  FI_gadget* other = linked_table(m);
  if (!other) return;
  const int c = int(columns_of(other).size()), k = other->visible_columns;
  int first = m->first_column;
  if (first + k >= c) first = std::max(c - k, 0);
  other->first_column = uint16_t(first);
  other->sym_x_scale = float(first);
  FImcf_layout_columns(other);
  if (!(other->attrs & FI_NOT_DISPLAYED) && other->form && other->form->window >= 0) {
    const int w = other->form->window;
    e_begin(w);
    e_fg(w, erase_slot_of(other));
    e_fill(w, trunc_int(other->x1), trunc_int(other->y1), trunc_int(other->x2), trunc_int(other->y2));
    e_end(w);
    e_flush(w);
    draw_columns(other);
  }
  FImcf_sync_hscroll(other);
}

// A new first visible column: columns erased, laid out and drawn again; the linked table
// follows.
void show_from(FI_gadget* m, int first) {
  if (first == m->first_column) return;
  erase_columns(m);
  m->first_column = uint16_t(first);
  m->sym_x_scale = float(first);
  FImcf_layout_columns(m);
  for (FI_gadget* c : columns_of(m))
    if (!(c->attrs & FI_NOT_DISPLAYED)) c->displayed = 1;
  draw_columns(m);
  follow_columns(m);
  FImcf_sync_hscroll(m);
}

std::unique_ptr<FI_gadget> new_bar(FI_gadget* m, int orientation, bool shown) {
  std::unique_ptr<FI_gadget> bar;
  if (!m->form || FIg_alloc_record(m->form, FI_SCROLL, take_negative_label(m->form), &bar) != 0)
    return nullptr;
  bar->orientation = uint8_t(orientation);
  bar->low = bar->high = 0;
  bar->font_name = kSymbolFile;
  bar->owner = m->label;
  bar->owned_by = m;
  if (!shown) {
    bar->attrs |= FI_NOT_DISPLAYED;
    bar->default_attrs |= FI_NOT_DISPLAYED;
  }
  return bar;
}

void draw_selectors(FI_gadget* m, int w) {
  const FI_gadget* c = first_column(m);
  const int h = c ? c->row_height : 0;
  if (h <= 0) return;
  const bool off = m->attrs & FI_DISABLED, lit = m->attrs & FI_HILITED;
  const int x1 = trunc_int(m->x1), y2 = trunc_int(m->y2);
  for (int top = trunc_int(m->y1); top < y2; top += h) {
    int bottom = top + h - 1;
    if (bottom > y2 || y2 - bottom <= kSelectorSnap) bottom = y2;
    FI_draw_bevel(w, x1, top, x1 + kSelectorWidth, bottom, kSelectorDepth,
                  slot_of(m, off ? FI_LT_GREY : FI_WHITE), slot_of(m, FI_LT_GREY),
                  slot_of(m, off ? FI_LT_GREY : FI_BLACK), slot_of(m, lit ? FI_WHITE : FI_BLACK), 0);
    if (bottom == y2) break;
  }
}

// Highlight, disable and their undoing: the gadget, its columns, bars and buttons.
void follow(FI_gadget* m, int step) {
  const bool hilite = step == FI_FOLLOW_HILITE || step == FI_FOLLOW_UNHILITE;
  const bool on = step == FI_FOLLOW_HILITE || step == FI_FOLLOW_DISABLE;
  const uint32_t bit = hilite ? FI_HILITED : FI_DISABLED;
  if (bool(m->attrs & bit) == on) return;
  if (on) m->attrs |= bit;
  else m->attrs &= ~bit;
  if (m->form && m->form->window >= 0 && m->displayed) FIg_draw_record(m, m->form->window);
  auto apply = [&](FI_gadget* g) {
    switch (step) {
      case FI_FOLLOW_HILITE: FIg_hilite_record(g); break;
      case FI_FOLLOW_UNHILITE: FIg_unhilite_record(g); break;
      case FI_FOLLOW_DISABLE: FIg_disable_record(g); break;
      default: FIg_enable_record(g); break;
    }
  };
  for (FI_gadget* c : columns_of(m)) apply(c);
  if (m->vscroll && (m->mcf_mode & kMcfVscrollShown)) {
    apply(m->vscroll.get());
    if (!hilite) m->mcf_mode = on ? m->mcf_mode | kMcfVscrollOff : m->mcf_mode & ~kMcfVscrollOff;
  }
  if (m->hbar && (hilite || (m->mcf_mode & kMcfHscrollShown))) {
    apply(m->hbar.get());
    if (!hilite) m->mcf_mode = on ? m->mcf_mode | kMcfHscrollOff : m->mcf_mode & ~kMcfHscrollOff;
  }
  const std::vector<FI_gadget*> columns = columns_of(m);
  for (int i = m->first_column; i < int(columns.size()) && visible(m, i); ++i)
    if (columns[size_t(i)]->field_mode & kStHscrollShown)
      for (auto& b : columns[size_t(i)]->hscroll)
        if (b) apply(b.get());
}

void reset(FI_gadget* m) {
  for (FI_gadget* c : columns_of(m)) FIg_reset_record(c);
  FImcf_layout_columns(m);
  if (m->displayed && (m->default_attrs & FI_NOT_DISPLAYED)) FIg_erase_record(m);
  m->attrs = m->default_attrs;
  for (FI_gadget* bar : {m->vscroll.get(), m->hbar.get()})
    if (bar) FIg_reset_record(bar);
  if (m->displayed && m->form && m->form->window >= 0) FIg_draw_record(m, m->form->window);
}

void free_parts(FI_gadget* m) {
  for (FI_gadget* bar : {m->vscroll.get(), m->hbar.get()})
    if (bar) give_back_label(m->form, bar->label);
  m->vscroll.reset();
  m->hbar.reset();
}

// The next column with input, from `from` on: its index or -1.
int editable_from(const FI_gadget* m, int from) {
  const std::vector<FI_gadget*> columns = columns_of(m);
  for (int i = std::max(from, 0); i < int(columns.size()); ++i)
    if (editable(columns[size_t(i)])) return i;
  return -1;
}

// Begins input in another gadget after the table's (handed back to FIg_begin_input).
int pass_input(FI_gadget* m, FI_gadget* s, int target, int direction) {
  FI_form* form = m->form;
  FIg_field_validate(s);
  FIg_field_justify(s);
  FIg_unhilite_record(m);
  if (!FIf_find_gadget(form, target)) return 0;
  if (!(m->attrs & FI_NO_NOTIFY)) {
    if (const int status = notify_program(s, s->active_row)) return status;
    FIg_notify_linked(m);
  }
  Field_input_state& state = field_state();
  state.next_label = target;
  state.next_direction = direction;
  state.next_from = m->label;
  return 0;
}

}  // namespace

void install_multi_column(FI_type_routines& r) {
  r.draw = FImcf_draw;
  r.erase = FImcf_erase;
  r.scale = FImcf_scale;
  r.recompute = FImcf_recompute;
  r.input = FImcf_input;
  r.hit = [](FI_gadget* g, int x, int y, FI_gadget** part) {
    return FImcf_find_part(g, x, y, part) != 0;
  };
  r.begin_input = FImcf_edit;
  r.reset = reset;
  r.set_erase_colour = FImcf_set_erase_color;
  r.follow = follow;
  r.free_parts = free_parts;
  r.scroll_part = [](FI_gadget* owner, FI_gadget* bar, double value) {
    return bar == owner->hbar.get() ? FImcf_hscroll_input(owner, value)
                                    : FImcf_vscroll_input(owner, value);
  };
}

}  // namespace fi

using namespace fi;

// ---- Layout -------------------------------------------------------------------------------

void FImcf_layout_columns(FI_gadget* m) {
  const std::vector<FI_gadget*> columns = columns_of(m);
  const int first = std::min<int>(m->first_column, int(columns.size()));
  for (int i = 0; i < first; ++i) columns[size_t(i)]->attrs |= FI_NOT_DISPLAYED;
  m->visible_columns = 0;
  if (first >= int(columns.size())) return;
  FI_gadget* c = columns[size_t(first)];
  c->x1 = m->x1 + kColumnsLeft;
  c->x2 = c->x1 + float(width_of(c));
  place_column_buttons(c);
  c->attrs &= ~FI_NOT_DISPLAYED;
  m->visible_columns = 1;
  size_t i = size_t(first) + 1;
  if (c->x2 + kColumnGap < m->x2) {
    float x = c->x2;
    for (; i < columns.size(); ++i) {
      FI_gadget* next = columns[i];
      next->x1 = x + kColumnGap;
      next->x2 = next->x1 + float(next->visible_chars * next->text_width);
      x = next->x2;
      if (next->x2 >= m->x2) {
        next->attrs |= FI_NOT_DISPLAYED;
      } else {
        next->attrs &= ~FI_NOT_DISPLAYED;
        ++m->visible_columns;
        place_column_buttons(next);
      }
      if (next->x2 + kColumnGap >= m->x2) {
        ++i;
        break;
      }
    }
  }
  for (; i < columns.size(); ++i) columns[i]->attrs |= FI_NOT_DISPLAYED;
}

void FImcf_right_edge(FI_gadget* m) {
  const std::vector<FI_gadget*> columns = columns_of(m);
  float x2 = m->x1 + kRightEdgeLeft;
  for (int i = m->first_column; i < int(columns.size()) && visible(m, i); ++i)
    x2 += columns[size_t(i)]->x2 - columns[size_t(i)]->x1 + kColumnGap;
  m->x2 = x2;
  if (m->vscroll) FIg_move_to_x(m->vscroll.get(), m->x2);
  if (m->hbar) {
    m->hbar->x2 = m->x2;
    FIg_recompute_record(m->hbar.get());
  }
}

void FImcf_recompute(FI_gadget* m) {
  for (FI_gadget* c : columns_of(m)) FIg_field_recompute(c);
  if (m->visible_columns > 0) FImcf_right_edge(m);
  FImcf_layout_columns(m);
  if (m->mcf_mode & kMcfVscroll) {
    if (!m->vscroll) {
      m->vscroll = new_bar(m, 0, m->mcf_mode & kMcfVscrollShown);
      if (FI_gadget* bar = m->vscroll.get()) {
        bar->x1 = m->x2;
        bar->x2 = bar->x1 + kBarWidth;
        bar->y1 = m->y1;
        bar->y2 = m->y2;
        bar->ref_width = bar->x2 - bar->x1;
        bar->ref_height = bar->y2 - bar->y1;
      }
    }
    if (m->vscroll) {
      FIg_recompute_record(m->vscroll.get());
      FImcf_sync_vscroll(m);
    }
  }
  if (m->mcf_mode & kMcfHscroll) {
    if (!m->hbar) {
      m->hbar = new_bar(m, 1, m->mcf_mode & kMcfHscrollShown);
      if (FI_gadget* bar = m->hbar.get()) {
        bool buttons = false;
        for (FI_gadget* c : columns_of(m)) buttons = buttons || (c->field_mode & kStHscrollShown);
        bar->x1 = m->x1 + kHbarLeft;
        bar->x2 = m->x2;
        bar->y1 = m->y2 + (buttons ? kHbarBelowButtons : 0);
        bar->y2 = bar->y1 + kBarWidth;
        bar->ref_width = bar->x2 - bar->x1;
        bar->ref_height = bar->y2 - bar->y1;
      }
    }
    if (m->hbar) {
      FIg_recompute_record(m->hbar.get());
      FImcf_sync_hscroll(m);
    }
  }
}

void FImcf_scale(FI_gadget* m, double sx, double sy) {
  FIg_scale_extent(m, sx, sy);
  for (FI_gadget* c : columns_of(m)) FIg_field_scale(c, sx, sy);
  if (m->vscroll) {
    FIg_scale(m->vscroll.get(), sx, sy);
    FImcf_sync_vscroll(m);
  }
  if (m->hbar) {
    FIg_scale(m->hbar.get(), sx, sy);
    FImcf_sync_hscroll(m);
  }
}

void FImcf_sync_vscroll(FI_gadget* m) {
  FI_gadget* bar = m->vscroll.get();
  const FI_gadget* c = first_column(m);
  if (!bar || !c) return;
  const int n = int(c->rows.size()), v = c->visible_rows;
  const double view = v < n ? double(v) / n : 1.0;
  if (view != bar->view) {
    bar->value = -1.0;
    bar->view = view;
  }
  bar->high = v < n ? n - v - 1 : 0;
  FIscroll_set_value(bar, c->first_row);
}

void FImcf_sync_hscroll(FI_gadget* m) {
  FI_gadget* bar = m->hbar.get();
  if (!bar) return;
  const int c = int(columns_of(m).size()), k = m->visible_columns;
  const double view = k < c ? double(k) / c - kHorizontalViewTrim : 1.0;
  if (view != bar->view) {
    bar->value = -1.0;
    bar->view = view;
  }
  bar->high = k < c ? c - k : 0;
  FIscroll_set_value(bar, m->first_column);
}

void FImcf_copy_row_position(FI_gadget* m, FI_gadget* source) {
  for (FI_gadget* c : columns_of(m)) {
    if (c == source) continue;
    const int old_first = c->first_row;
    c->active_row = std::min(source->active_row, std::max(int(c->rows.size()) - 1, 0));
    c->first_row = source->first_row;
    if (c->first_row != old_first) redraw_rows(c);
  }
}

// ---- Drawing --------------------------------------------------------------------------------

void FImcf_draw(FI_gadget* m, int w, int) {
  if (!(m->mcf_mode & kMcfNoSelectors)) draw_selectors(m, w);
  for (FI_gadget* c : columns_of(m)) FIg_draw_record(c, w);
  if ((m->mcf_mode & kMcfVscrollShown) && m->vscroll) {
    FImcf_sync_vscroll(m);
    m->vscroll->attrs &= ~FI_NOT_DISPLAYED;
    FIg_draw_record(m->vscroll.get(), w);
  }
  if ((m->mcf_mode & kMcfHscrollShown) && m->hbar) {
    FImcf_sync_hscroll(m);
    m->hbar->attrs &= ~FI_NOT_DISPLAYED;
    FIg_draw_record(m->hbar.get(), w);
  }
}

void FImcf_erase(FI_gadget* m, int w) {
  if (!(m->mcf_mode & kMcfNoSelectors))
    e_fill(w, trunc_int(m->x1), trunc_int(m->y1), trunc_int(m->x2), trunc_int(m->y2));
  else if (!(m->attrs & FI_NOT_DISPLAYED))
    e_fill(w, trunc_int(m->x1) + kRightEdgeLeft, trunc_int(m->y1), trunc_int(m->x2), trunc_int(m->y2));
  for (FI_gadget* c : columns_of(m)) FIg_erase_record(c);
  for (FI_gadget* bar : {m->vscroll.get(), m->hbar.get()})
    if (bar) FIg_erase_record(bar);
  m->erased = 1;
}

void FImcf_set_erase_color(FI_gadget* m, int colour) {
  m->erase_colour = colour;
  for (FI_gadget* bar : {m->vscroll.get(), m->hbar.get()})
    if (bar) FIscroll_set_erase_color(bar, colour);
  for (FI_gadget* c : columns_of(m)) FIg_field_set_erase_color(c, colour);
}

void FImcf_set_color(FI_gadget* m, int colour, int on) {
  if (on) m->on_colour = colour;
  else m->off_colour = colour;
  for (FI_gadget* c : columns_of(m)) (on ? c->on_colour : c->off_colour) = colour;
}

void FImcf_hilite(FI_gadget* m) { follow(m, FI_FOLLOW_HILITE); }
void FImcf_unhilite(FI_gadget* m) { follow(m, FI_FOLLOW_UNHILITE); }
void FImcf_disable(FI_gadget* m) { follow(m, FI_FOLLOW_DISABLE); }
void FImcf_enable(FI_gadget* m) { follow(m, FI_FOLLOW_ENABLE); }

// ---- Scrolling ------------------------------------------------------------------------------

int FImcf_vscroll_input(FI_gadget* m, double value) {
  FI_gadget* c = first_column(m);
  if (!c) return 0;
  FIg_field_vscroll_input(c, value);
  if (m->attrs & kAttrScrollNotify) return notify_by_first(m, kScrolledValue);
  return 0;
}

int FImcf_hscroll_input(FI_gadget* m, double value) {
  const int f = m->first_column, c = int(columns_of(m).size()), k = m->visible_columns;
  int first = f;
  const double code = std::trunc(value);
  if (code == kLeftOne) first = std::max(f - 1, 0);
  else if (code == kLeftPage) first = k < f + 1 ? f - k + 1 : 0;
  else if (code == kLeftmost) first = 0;
  else if (code == kRightOne) first = f + k < c ? f + 1 : f;
  else if (code == kRightPage) first = c - k >= f + k ? f + k - 1 : c - k;
  else if (code == kRightmost) first = c - k;
  else {
    first = trunc_int(value + kDragRounding);
    if (first + k >= c) first = c - k;
    if (first < 0) first = 0;
  }
  first = std::clamp(first, 0, std::max(c - 1, 0));
  show_from(m, first);
  return notify_by_first(m, kColumnsScrolledValue);
}

// ---- Pointer and keyboard -------------------------------------------------------------------

int FImcf_find_part(FI_gadget* m, int x, int y, FI_gadget** part) {
  *part = nullptr;
  const bool usable = m->displayed && !(m->attrs & (FI_NOT_DISPLAYED | FI_DISABLED));
  if (!(m->mcf_mode & kMcfNoSelectors) && usable && m->x1 <= x && x <= m->x1 + kSelectorHit &&
      m->y1 <= y && y <= m->y2) {
    *part = m;
    return 1;
  }
  const std::vector<FI_gadget*> columns = columns_of(m);
  if (usable && m->x1 <= x && x <= m->x2 && m->y1 <= y && y <= m->y2) {
    for (int i = m->first_column; i < int(columns.size()) && visible(m, i); ++i) {
      const FI_gadget* c = columns[size_t(i)];
      if (c->x1 <= x && x <= c->x2 && c->y1 <= y && y <= c->y2) {
        *part = m;
        return 1;
      }
    }
    return 0;
  }
  auto in = [&](const FI_gadget* g) {
    return g && g->displayed && !(g->attrs & (FI_NOT_DISPLAYED | FI_DISABLED)) && g->x1 <= x &&
           x <= g->x2 && g->y1 <= y && y <= g->y2;
  };
  for (FI_gadget* bar : {m->vscroll.get(), m->hbar.get()})
    if (in(bar)) {
      *part = m;
      return 1;
    }
  for (int i = m->first_column; i < int(columns.size()) && visible(m, i); ++i) {
    const FI_gadget* c = columns[size_t(i)];
    if (!(c->field_mode & kStHscrollShown)) continue;
    for (const auto& b : c->hscroll)
      if (in(b.get())) {
        *part = m;
        return 1;
      }
  }
  return 0;
}

int FImcf_input(FI_gadget* m, int w, int x, int y, int transition, int* complete,
                double* value) {
  *complete = 0;
  field_state().mcf_press = true;
  const std::vector<FI_gadget*> columns = columns_of(m);
  for (int i = m->first_column; i < int(columns.size()) && visible(m, i); ++i) {
    FI_gadget* c = columns[size_t(i)];
    if (!(c->x1 <= x && x <= c->x2 && c->y1 <= y && y <= c->y2) || (c->attrs & FI_NOT_DISPLAYED))
      continue;
    m->previous_column = m->active_column;
    m->active_column = i;
    int done = 0;
    return FIg_field_input(c, w, x, y, transition, &done, value);
  }
  if (!(m->mcf_mode & kMcfNoSelectors) && m->x1 <= x && x <= m->x1 + kSelectorHit && m->y1 <= y &&
      y <= m->y2) {
    FI_gadget* a = column_at(m, m->active_column);
    if (!a) return 0;
    const uint32_t before = m->mcf_mode & kMcfRowSelecting;
    m->mcf_mode |= kMcfRowSelecting;
    // Every column of mode 2 or 3 takes the row: selected, or released when it was.
    if (a->select_mode == FI_SELECT_SINGLE)
      for (FI_gadget* c : columns)
        if (c->select_mode == FI_SELECT_SINGLE && c->selected_row >= 0 &&
            c->selected_row < int(c->rows.size())) {
          c->rows[size_t(c->selected_row)].flags &= ~kRowSelected;
          redraw_row(c, c->selected_row);
        }
    FIg_field_locate(a, x, y);
    const int row = a->active_row;
    const bool release = a->select_mode == FI_SELECT_SINGLE
                             ? a->selected_row == row
                             : row < int(a->rows.size()) && (a->rows[size_t(row)].flags & kRowSelected);
    for (FI_gadget* c : columns) {
      if (c->select_mode != FI_SELECT_SINGLE && c->select_mode != FI_SELECT_MULTIPLE && c != a)
        continue;
      if (row >= int(c->rows.size())) continue;
      const int released = select_row(c, row, release ? 0 : 1);
      redraw_row(c, row);
      if (released >= 0) redraw_row(c, released);
    }
    if (release) a->selected_row = -1;
    m->mcf_mode = (m->mcf_mode & ~kMcfRowSelecting) | before;
    *value = kRowSelectorValue;
    return notify_by_first(m, kRowSelectorValue);
  }
  auto in = [&](const FI_gadget* g) {
    return g && g->displayed && !(g->attrs & (FI_NOT_DISPLAYED | FI_DISABLED)) && g->x1 <= x &&
           x <= g->x2 && g->y1 <= y && y <= g->y2;
  };
  if (in(m->vscroll.get())) {
    int done = 0;
    double v = 0;
    if (const int status = FIg_process_input(m->vscroll.get(), w, x, y, transition, &done, &v))
      return status;
    if (FI_gadget* c = first_column(m)) FIg_field_vscroll_input(c, m->vscroll->value);
  } else if (in(m->hbar.get())) {
    int done = 0;
    double v = 0;
    if (const int status = FIg_process_input(m->hbar.get(), w, x, y, transition, &done, &v))
      return status;
    if (const int status = FImcf_hscroll_input(m, m->hbar->value)) return status;
  }
  for (int i = m->first_column; i < int(columns.size()) && visible(m, i); ++i) {
    FI_gadget* c = columns[size_t(i)];
    for (int b = 0; b < 2; ++b)
      if ((c->field_mode & kStHscrollShown) && in(c->hscroll[b].get()))
        return FIg_field_hscroll_repeat(c, b, transition == 1);
  }
  return 0;
}

int FIg_get_mcf_active_col(FI_form* form, int label, int* column, int* position) {
  FI_gadget* m = FIf_find_gadget(form, label);
  if (!m) return FI_NO_SUCH_GADGET;
  if (m->type != FI_MULTI_COL) return FI_INVALID_GADGET_TYPE;
  if (visible(m, m->active_column)) {
    *column = m->active_column;
    *position = m->active_column - m->first_column;
  } else {
    *column = m->first_column;
    *position = 0;
  }
  return 0;
}

int FImcf_edit(FI_gadget* m, int direction, int from) {
  const std::vector<FI_gadget*> columns = columns_of(m);
  if (m->next > 0 || from > 0) {
    const int first = editable_from(m, 0);
    if (first < 0) return 0;
    if (!visible(m, first)) {
      const int c = int(columns.size()), k = std::max<int>(m->visible_columns, 1);
      show_from(m, first + k > c ? std::max(c - k, 0) : first);
    }
    m->active_column = first;
    FIg_hilite_record(m);
  }
  if (direction == 1) m->previous = from;
  FI_gadget* s = column_at(m, m->active_column);
  if (!s || !editable(s)) return 0;
  int complete = 1, status = 0;
  double value = 0;
  field_state().next_column = true;
  FImcf_edit_loop(m, window_of(m), &complete, &value, &status);
  return status;
}

int FImcf_edit_loop(FI_gadget* m, int w, int* complete, double* value, int* status) {
  *status = 0;
  Field_input_state& state = field_state();
  FI_form* form = m->form;
  const int label = m->label;
  for (FI_gadget* c : columns_of(m))
    if (c->rows.empty()) FIg_resize_rows(c, 1, 0);
  FI_gadget* s = column_at(m, m->active_column);
  if (!s) return 0;
  int r = 0;
  bool notified = false;
  for (;;) {
    if (*complete && !state.next_column) {
      // Return in a column: on to the next column with input, or the first one of the
      // next row (a row added after the last when the limit allows).
      m->previous_column = m->active_column;
      int next = editable_from(m, m->active_column + 1);
      if (next < 0) {
        next = std::max(editable_from(m, 0), 0);
        const int rows = int(s->rows.size());
        if (s->active_row == rows - 1 && (s->max_rows == 0 || rows < s->max_rows))
          for (FI_gadget* c : columns_of(m)) FIg_resize_rows(c, rows + 1, 0);
        const int row = std::min(s->active_row + 1, int(s->rows.size()) - 1);
        for (FI_gadget* c : columns_of(m)) {
          c->active_row = std::min(row, int(c->rows.size()) - 1);
          if (c->active_row >= c->first_row + c->visible_rows)
            FIg_field_scroll_down(c, c->active_row - (c->first_row + c->visible_rows) + 1);
        }
        FImcf_sync_vscroll(m);
      }
      m->active_column = next;
      s = column_at(m, next);
      if (!s) return 0;
      s->active_char = s->first_char = 0;
      if (s->attrs & FI_NOT_DISPLAYED) {
        const int count = int(columns_of(m).size());
        for (int guard = 0; guard < count && (s->attrs & FI_NOT_DISPLAYED); ++guard) {
          erase_columns(m);
          m->first_column = uint16_t(m->first_column + 1 >= count ? 0 : m->first_column + 1);
          m->sym_x_scale = m->first_column;
          FImcf_layout_columns(m);
          follow_columns(m);
          if (const int st = notify_by_first(m, kColumnsScrolledValue)) {
            *status = st;
            return 0;
          }
        }
        draw_columns(m);
        FImcf_sync_hscroll(m);
      } else {
        redraw_rows(s);
      }
    }
    m->erased = 0;
    state.mcf_press = false;
    int done = 0;
    r = FIg_field_edit_loop(s, w, &done, value, status);
    *complete = done;
    if (*status || FIf_check_gadget(form, label) != 0) return 0;
    FIg_field_draw_cursor(s, w, false);
    if (form->notify && (s->field_mode & kStNotifyRows)) {
      if (const int st = notify_program(s, s->active_row)) {
        *status = st;
        return 0;
      }
      FIg_notify_linked(m);
    }
    m->erased = 0;
    if (r == 1 || r == -1) {
      const int target = r == 1 ? m->next : m->previous;
      if (target > 0) {
        if (const int st = pass_input(m, s, target, r == 1 ? 1 : 0)) {
          *status = st;
          return 0;
        }
        notified = !(m->attrs & FI_NO_NOTIFY);
      }
      break;
    }
    if (r != kEditLoopReturn) break;
  }
  if (r == 0 && state.mcf_press) return r;
  if (m->next > 0 || m->previous > 0) FIg_unhilite_record(m);
  if (form->notify && !(m->attrs & FI_NO_NOTIFY) && !notified) {
    if (const int st = notify_program(s, s->active_row)) {
      *status = st;
      return 0;
    }
    FIg_notify_linked(m);
  }
  return r;
}
