// The multi-column field: a row of columns (fields) sharing their row positions, with a
// strip of row selectors, a vertical bar scrolling every column's rows, a horizontal bar
// scrolling the columns, and a linked multi-column field that follows its columns. Its
// entries in the per-type tables, the presses and the typing that moves from column to
// column with Return. The columns' own steps are the field's (fi_field*.cpp).

#include <algorithm>
#include <cmath>

#include "forms/fi_field.h"
#include "forms/fi_values.h"

namespace fi {
namespace {

constexpr int kColumnsLeft = 12, kColumnGap = 4, kRightEdgeLeft = 10;
constexpr int kListWidth = 17;
constexpr double kHorizontalViewTrim = 0.03;
constexpr double kDragRounding = 0.05;  // a dragged column position is rounded this far up
// The row selectors: boxes 10 pixels wide from x1, pressed on x1 .. x1 + 8; a box that
// ends within 2 pixels of y2 ends at y2. Without them the columns' area begins at x1 + 10.
constexpr int kSelectorWidth = 10, kSelectorStrip = 8, kSelectorSnap = 2, kSelectorDepth = 2;
constexpr int kMcfBarWidth = 26, kHbarBelowButtons = 13;
constexpr int kMitred = 0;
constexpr char kMcfSymbolFile[] = "FIsym";
// Horizontal scroll codes of the columns' bar.
constexpr int kColumnFirst = -1006, kColumnPageBack = -1007, kColumnBack = -1008,
              kColumnForward = -1009, kColumnPageForward = -1010, kColumnLast = -1011;
constexpr int kLinkByteShift = 256;  // the linked label is extra colour B x 256 + A

int column_width_of(const FI_gadget* c) {
  return c->visible_chars * c->text_width + (has_button_area(c) ? kListWidth : 0);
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

bool editable(const FI_gadget* c) {
  return c->select_mode == FI_SELECT_EDIT || c->select_mode == FI_SELECT_FIXED_ROWS;
}
bool mcf_selecting(const FI_gadget* c) {
  return c->select_mode == FI_SELECT_SINGLE || c->select_mode == FI_SELECT_MULTIPLE;
}
bool shown(const FI_gadget* c) { return !(c->attrs & FI_NOT_DISPLAYED); }
bool mcf_usable(const FI_gadget* g) {
  return g->displayed && !(g->attrs & (FI_NOT_DISPLAYED | FI_DISABLED));
}
bool in_box(const FI_gadget* g, int x, int y) {
  return g->x1 <= x && x <= g->x2 && g->y1 <= y && y <= g->y2;
}
// A part under a point: drawn, shown, enabled and holding it.
bool mcf_holds(const FI_gadget* p, int x, int y) { return p && mcf_usable(p) && in_box(p, x, y); }
bool on_selectors(const FI_gadget* m, int x, int y) {
  return !(m->mcf_mode & kMcfNoSelectors) && m->x1 <= x && x <= m->x1 + kSelectorStrip &&
         m->y1 <= y && y <= m->y2;
}
bool notifies(const FI_gadget* m) {
  return m->form && m->form->notify && !(m->attrs & FI_NO_NOTIFY);
}
bool on_screen(const FI_gadget* m) { return window_of(m) >= 0 && m->displayed && shown(m); }

int index_of(const std::vector<FI_gadget*>& columns, const FI_gadget* c) {
  for (size_t i = 0; i < columns.size(); ++i)
    if (columns[i] == c) return int(i);
  return -1;
}

// The column that takes typing: the active one, kept within the columns.
FI_gadget* active_column(FI_gadget* m, const std::vector<FI_gadget*>& columns) {
  if (columns.empty()) return nullptr;
  m->active_column = std::clamp<int32_t>(m->active_column, 0, int32_t(columns.size()) - 1);
  return columns[size_t(m->active_column)];
}

int first_editable(const std::vector<FI_gadget*>& columns, size_t from) {
  for (size_t i = from; i < columns.size(); ++i)
    if (editable(columns[i])) return int(i);
  return -1;
}

std::unique_ptr<FI_gadget> new_bar(FI_gadget* m, int orientation, float x1, float y1, float x2,
                                   float y2, bool shown_bar) {
  std::unique_ptr<FI_gadget> bar;
  if (!m->form || FIg_alloc_record(m->form, FI_SCROLL, take_negative_label(m->form), &bar) != 0)
    return bar;
  bar->orientation = uint8_t(orientation);
  bar->low = bar->high = 0;
  bar->font_name = kMcfSymbolFile;
  bar->owner = m->label;
  bar->owned_by = m;
  bar->x1 = x1, bar->y1 = y1, bar->x2 = x2, bar->y2 = y2;
  bar->ref_width = x2 - x1;
  bar->ref_height = y2 - y1;
  if (!shown_bar) {
    bar->attrs |= FI_NOT_DISPLAYED;
    bar->default_attrs |= FI_NOT_DISPLAYED;
  }
  return bar;
}

void draw_columns(FI_gadget* m, const std::vector<FI_gadget*>& columns) {
  const int w = window_of(m);
  for (FI_gadget* c : columns) FIg_draw_record(c, w);
}

void erase_columns(const std::vector<FI_gadget*>& columns) {
  for (FI_gadget* c : columns) FIg_erase_record(c);
}

// The first visible column becomes `first`; the columns are laid out again.
void set_first_column(FI_gadget* m, int first) {
  m->first_column = uint16_t(std::max(first, 0));
  FImcf_layout_columns(m);
  m->sym_x_scale = m->first_column;  // where the form file keeps the position
}

// The linked multi-column field takes the first visible column (clamped to its own columns),
// lays out, repaints its columns' area and brings its horizontal bar in line.
void follow_linked(FI_gadget* m) {
  const int label = m->extra_b * kLinkByteShift + m->extra_a;
  if (label == 0 || !m->form) return;
  FI_gadget* other = FIf_find_gadget(m->form, label);
  if (!other || other == m || other->type != FI_MULTI_COL) return;
  const int count = int(columns_of(other).size());
  int first = m->first_column;
  if (first + other->visible_columns >= count) first = count - other->visible_columns;
  other->first_column = uint16_t(std::max(first, 0));
  FImcf_layout_columns(other);
  if (on_screen(other)) {
    // Its row selectors stay: only the columns' area is cleared.
    const int w = window_of(other);
    e_begin(w);
    e_fg(w, erase_slot_of(other));
    e_fill(w, trunc_int(other->x1) + kSelectorWidth, trunc_int(other->y1), trunc_int(other->x2),
           trunc_int(other->y2));
    e_end(w);
    e_flush(w);
    draw_columns(other, columns_of(other));
  }
  FImcf_sync_hscroll(other);
}

// Every column of mode 2 or 3 takes the row's selection, redrawn; a selected row passes
// the column's value to its linked gadget.
void select_whole_row(const std::vector<FI_gadget*>& columns, int row, bool on) {
  for (FI_gadget* c : columns) {
    if (!mcf_selecting(c) || row < 0 || row >= int(c->rows.size())) continue;
    const int released = select_row(c, row, on ? 1 : 0);
    redraw_row(c, row);
    if (released >= 0 && released != row) redraw_row(c, released);
    if (on) FIg_notify_linked(c);
  }
}

// A press on the row selectors: the row under it is selected in every column of mode 2 or
// 3, or released when it is selected already. The status of the notification.
int press_selectors(FI_gadget* m, int x, int y, double* value) {
  const std::vector<FI_gadget*> columns = columns_of(m);
  FI_gadget* a = active_column(m, columns);
  if (!a) return 0;
  const uint32_t kept = m->mcf_mode & kMcfRowSelecting;
  m->mcf_mode |= kMcfRowSelecting;
  if (a->select_mode == FI_SELECT_SINGLE)
    for (FI_gadget* c : columns)
      if (c->select_mode == FI_SELECT_SINGLE && c->selected_row >= 0 &&
          c->selected_row < int(c->rows.size())) {
        c->rows[size_t(c->selected_row)].flags &= ~kRowSelected;
        redraw_row(c, c->selected_row);
      }
  FIg_field_locate(a, x, y);
  const int row = a->active_row;
  bool on = false;
  if (a->select_mode == FI_SELECT_SINGLE) {
    on = a->selected_row != row;
  } else {
    // The row's state is the active column's, or for a column that selects nothing, that
    // of the first column that does.
    const FI_gadget* judge = a;
    if (!mcf_selecting(a))
      for (const FI_gadget* c : columns)
        if (mcf_selecting(c)) {
          judge = c;
          break;
        }
    on = !(row < int(judge->rows.size()) && (judge->rows[size_t(row)].flags & kRowSelected));
  }
  select_whole_row(columns, row, on);
  if (!on) a->selected_row = -1;
  m->mcf_mode = (m->mcf_mode & ~kMcfRowSelecting) | kept;
  *value = kRowSelectorValue;
  if (notifies(m)) return FIg_field_notify(columns[0], kRowSelectorValue);
  return 0;
}

// The visible column (index) whose own box a press hits, or -1.
int column_under(const std::vector<FI_gadget*>& columns, int x, int y) {
  for (size_t i = 0; i < columns.size(); ++i) {
    FI_gadget* c = columns[i];
    FI_gadget* part = nullptr;
    if (shown(c) && FIg_field_hit_part(c, x, y, &part) && part == c) return int(i);
  }
  return -1;
}

// The cursor of a column removed (a patterned row drawn again).
void remove_cursor(FI_gadget* c) {
  const int w = window_of(c);
  if (w >= 0 && field_on_screen(c)) {
    e_begin(w);
    FIg_field_draw_cursor(c, w, false);
    e_end(w);
    e_flush(w);
  }
  if (c->field_mode & kStPatterned) redraw_row(c, c->active_row);
}

// Every column moves to the next row (one is added when the rows end and the limit
// allows), without the per-row notification.
void step_row(FI_gadget* m, FI_gadget* s, const std::vector<FI_gadget*>& columns) {
  const int n = int(s->rows.size());
  if (s->active_row >= n - 1 && (s->max_rows <= 0 || n < s->max_rows) && n <= kLastRow)
    FIg_resize_rows(s, n + 1, 1);
  const int next = s->active_row + 1;
  for (FI_gadget* c : columns) {
    if (next >= int(c->rows.size())) continue;
    c->active_row = next;
    c->active_char = 0;
    if (c->active_row >= c->first_row + c->visible_rows)
      FIg_field_scroll_down(c, c->active_row - (c->first_row + c->visible_rows) + 1);
  }
  FImcf_sync_vscroll(m);
}

// Brings a scrolled-out column into view by advancing the first visible column one at a
// time, the linked field following and the program told each time. The status.
int scroll_into_view(FI_gadget* m, FI_gadget* s, const std::vector<FI_gadget*>& columns) {
  erase_columns(columns);
  FImcf_layout_columns(m);
  const int count = int(columns.size());
  for (int tries = 0; !shown(s); ++tries) {
    int first = m->first_column + 1;
    if (first > count - m->visible_columns) first = 0;
    // A column that never shows among others (wider than the gadget) is put first.
    if (tries > count) first = index_of(columns, s);
    set_first_column(m, first);
    follow_linked(m);
    if (notifies(m))
      if (const int status = FIg_field_notify(columns[0], kColumnsScrolledValue)) return status;
    if (tries > count) break;
  }
  draw_columns(m, columns);
  FImcf_sync_hscroll(m);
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
  r.reset = [](FI_gadget* m) {
    for (FI_gadget* c : columns_of(m)) FIg_reset_record(c);
    FImcf_layout_columns(m);
    if (m->displayed && (m->default_attrs & FI_NOT_DISPLAYED)) FIg_erase_record(m);
    m->attrs = m->default_attrs;
    for (FI_gadget* bar : {m->vscroll.get(), m->hbar.get()})
      if (bar) FIg_reset_record(bar);
    if (m->displayed && window_of(m) >= 0) FIg_draw_record(m, window_of(m));
  };
  r.set_erase_colour = FImcf_set_erase_color;
  r.free_parts = [](FI_gadget* m) {
    for (auto* bar : {&m->vscroll, &m->hbar})
      if (*bar) {
        give_back_label(m->form, (*bar)->label);
        bar->reset();
      }
  };
  r.scroll_part = [](FI_gadget* owner, FI_gadget* bar, double value) {
    return bar == owner->hbar.get() ? FImcf_hscroll_input(owner, value)
                                    : FImcf_vscroll_input(owner, value);
  };
}

}  // namespace fi

using namespace fi;

// ---- Layout and synchronisation --------------------------------------------------------------

void FImcf_layout_columns(FI_gadget* m) {
  const std::vector<FI_gadget*> columns = columns_of(m);
  const int first = std::min<int>(m->first_column, int(columns.size()));
  for (int i = 0; i < first; ++i) columns[size_t(i)]->attrs |= FI_NOT_DISPLAYED;
  m->visible_columns = 0;
  if (first >= int(columns.size())) return;
  FI_gadget* c = columns[size_t(first)];
  c->x1 = m->x1 + kColumnsLeft;
  c->x2 = c->x1 + float(column_width_of(c));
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
      if (next->x2 >= m->x2) {
        next->attrs |= FI_NOT_DISPLAYED;
      } else {
        next->attrs &= ~FI_NOT_DISPLAYED;
        ++m->visible_columns;
        place_column_buttons(next);
      }
      x = next->x2;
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
  for (int i = m->first_column; i < int(columns.size()) && i < m->first_column + m->visible_columns;
       ++i)
    x2 += columns[size_t(i)]->x2 - columns[size_t(i)]->x1 + kColumnGap;
  m->x2 = x2;
  if (m->vscroll) FIg_move_to_x(m->vscroll.get(), m->x2);
  if (m->hbar) {
    m->hbar->x2 = m->x2;
    FIg_recompute_record(m->hbar.get());
  }
}

void FImcf_sync_vscroll(FI_gadget* m) {
  FI_gadget* bar = m->vscroll.get();
  const std::vector<FI_gadget*> columns = columns_of(m);
  if (!bar || columns.empty()) return;
  const FI_gadget* c = columns[0];
  const int n = int(c->rows.size()), v = c->visible_rows;
  const double view = v < n ? double(v) / n : 1.0;
  if (view != bar->view) {
    bar->value = -1.0;
    bar->view = view;
  }
  // The last first visible row is n - v, as for a field's own bar: the bar's end shows the
  // last row.
  bar->high = v < n ? n - v : 0;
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

void FImcf_recompute(FI_gadget* m) {
  const std::vector<FI_gadget*> columns = columns_of(m);
  for (FI_gadget* c : columns) FIg_recompute_record(c);
  m->columns = int16_t(std::min<size_t>(columns.size(), INT16_MAX));
  if (m->visible_columns > 0) FImcf_right_edge(m);
  FImcf_layout_columns(m);
  if (m->mcf_mode & kMcfVscroll) {
    if (!m->vscroll)
      m->vscroll = new_bar(m, 0, m->x2, m->y1, m->x2 + kMcfBarWidth, m->y2,
                           m->mcf_mode & kMcfVscrollShown);
    if (m->vscroll) {
      FIg_recompute_record(m->vscroll.get());
      FImcf_sync_vscroll(m);
    }
  }
  if (m->mcf_mode & kMcfHscroll) {
    if (!m->hbar) {
      bool buttons = false;
      for (const FI_gadget* c : columns) buttons |= (c->field_mode & kStHscrollShown) != 0;
      const float y1 = m->y2 + (buttons ? kHbarBelowButtons : 0);
      m->hbar = new_bar(m, 1, m->x1 + kRightEdgeLeft, y1, m->x2, y1 + kMcfBarWidth,
                        m->mcf_mode & kMcfHscrollShown);
    }
    if (m->hbar) {
      FIg_recompute_record(m->hbar.get());
      FImcf_sync_hscroll(m);
    }
  }
}

void FImcf_scale(FI_gadget* m, double sx, double sy) {
  m->x1 = float(m->x1 * sx);
  m->x2 = float(m->x2 * sx);
  m->y1 = float(m->y1 * sy);
  m->y2 = float(m->y2 * sy);
  for (FI_gadget* c : columns_of(m)) FIg_scale(c, sx, sy);
  if (m->vscroll) {
    FIg_scale(m->vscroll.get(), sx, sy);
    FImcf_sync_vscroll(m);
  }
  if (m->hbar) {
    FIg_scale(m->hbar.get(), sx, sy);
    FImcf_sync_hscroll(m);
  }
}

// ---- Looks ---------------------------------------------------------------------------------

void FImcf_draw(FI_gadget* m, int w, int) {
  const std::vector<FI_gadget*> columns = columns_of(m);
  const int h = columns.empty() ? 0 : columns[0]->row_height;
  if (!(m->mcf_mode & kMcfNoSelectors) && h > 0) {
    const bool disabled = m->attrs & FI_DISABLED;
    const int x1 = trunc_int(m->x1), y1 = trunc_int(m->y1), y2 = trunc_int(m->y2);
    const int light = slot_of(m, disabled ? FI_LT_GREY : FI_WHITE);
    const int dark = slot_of(m, disabled ? FI_LT_GREY : FI_BLACK);
    const int outline = slot_of(m, (m->attrs & FI_HILITED) ? FI_WHITE : FI_BLACK);
    // Only the boxes that fall on the form are drawn, however far a box reaches.
    const int first = y1 < 0 ? -y1 / h : 0;
    const int last = std::min(y2, form_height(m->form) + h);
    for (int top = y1 + first * h; top < last; top += h) {
      int bottom = top + h - 1;
      if (bottom >= y2 - kSelectorSnap) bottom = y2;
      FI_draw_bevel(w, x1, top, x1 + kSelectorWidth - 1, bottom, kSelectorDepth, light,
                    slot_of(m, FI_LT_GREY), dark, outline, kMitred);
    }
  }
  for (FI_gadget* c : columns) FIg_draw_record(c, w);
  if ((m->mcf_mode & kMcfVscrollShown) && m->vscroll) {
    m->vscroll->attrs &= ~FI_NOT_DISPLAYED;
    FImcf_sync_vscroll(m);
    FIg_draw_record(m->vscroll.get(), w);
  }
  if ((m->mcf_mode & kMcfHscrollShown) && m->hbar) {
    m->hbar->attrs &= ~FI_NOT_DISPLAYED;
    FImcf_sync_hscroll(m);
    FIg_draw_record(m->hbar.get(), w);
  }
}

void FImcf_erase(FI_gadget* m, int w) {
  if (!(m->mcf_mode & kMcfNoSelectors))
    e_fill(w, trunc_int(m->x1), trunc_int(m->y1), trunc_int(m->x2), trunc_int(m->y2));
  else if (shown(m))
    e_fill(w, trunc_int(m->x1) + kSelectorWidth, trunc_int(m->y1), trunc_int(m->x2),
           trunc_int(m->y2));
  erase_columns(columns_of(m));
  if (m->vscroll) FIg_erase_record(m->vscroll.get());
  if (m->hbar) FIg_erase_record(m->hbar.get());
  m->erased = 1;
}

void FImcf_set_color(FI_gadget* m, int colour, int on) {
  if (on) m->on_colour = colour;
  else m->off_colour = colour;
  for (FI_gadget* c : columns_of(m)) {
    if (on) c->on_colour = colour;
    else c->off_colour = colour;
  }
}

void FImcf_set_erase_color(FI_gadget* m, int colour) {
  m->erase_colour = colour;
  if (m->vscroll) FIscroll_set_erase_color(m->vscroll.get(), colour);
  if (m->hbar) FIscroll_set_erase_color(m->hbar.get(), colour);
  for (FI_gadget* c : columns_of(m)) FIg_field_set_erase_color(c, colour);
}

namespace {

enum class Follow { kHilite, kUnhilite, kDisable, kEnable };

// Highlight and enable: the gadget itself, then its columns, its shown bars and the scroll
// buttons of its visible columns.
void follow(FI_gadget* m, Follow step) {
  const bool attr_on = step == Follow::kHilite || step == Follow::kDisable;
  const uint32_t attr = (step == Follow::kHilite || step == Follow::kUnhilite) ? FI_HILITED
                                                                               : FI_DISABLED;
  if (bool(m->attrs & attr) == attr_on) return;
  if (attr_on) m->attrs |= attr;
  else m->attrs &= ~attr;
  if (window_of(m) >= 0) FIg_draw_record(m, window_of(m));
  auto apply = [&](FI_gadget* g) {
    switch (step) {
      case Follow::kHilite: FIg_hilite_record(g); break;
      case Follow::kUnhilite: FIg_unhilite_record(g); break;
      case Follow::kDisable: FIg_disable_record(g); break;
      case Follow::kEnable: FIg_enable_record(g); break;
    }
  };
  const std::vector<FI_gadget*> columns = columns_of(m);
  for (FI_gadget* c : columns) apply(c);
  const bool highlight = attr == FI_HILITED;
  if (m->vscroll && (m->mcf_mode & kMcfVscrollShown)) {
    apply(m->vscroll.get());
    if (!highlight) m->mcf_mode = attr_on ? m->mcf_mode | kMcfVscrollOff : m->mcf_mode & ~kMcfVscrollOff;
  }
  if (m->hbar && (highlight || (m->mcf_mode & kMcfHscrollShown))) {
    apply(m->hbar.get());
    if (!highlight) m->mcf_mode = attr_on ? m->mcf_mode | kMcfHscrollOff : m->mcf_mode & ~kMcfHscrollOff;
  }
  for (FI_gadget* c : columns)
    if (shown(c) && (c->field_mode & kStHscrollShown))
      for (auto& b : c->hscroll)
        if (b) apply(b.get());
}

}  // namespace

void FImcf_hilite(FI_gadget* m) { follow(m, Follow::kHilite); }
void FImcf_unhilite(FI_gadget* m) { follow(m, Follow::kUnhilite); }
void FImcf_disable(FI_gadget* m) { follow(m, Follow::kDisable); }
void FImcf_enable(FI_gadget* m) { follow(m, Follow::kEnable); }

// ---- Scrolling -------------------------------------------------------------------------------

int FImcf_vscroll_input(FI_gadget* m, double value) {
  const std::vector<FI_gadget*> columns = columns_of(m);
  if (columns.empty()) return 0;
  // A column's movement moves every column.
  if (const int status = FIg_field_vscroll_input(columns[0], value)) return status;
  if (notifies(m) && (m->attrs & kAttrScrollNotify))
    return FIg_field_notify(columns[0], kScrolledValue);
  return 0;
}

int FImcf_hscroll_input(FI_gadget* m, double value) {
  const std::vector<FI_gadget*> columns = columns_of(m);
  if (columns.empty()) return 0;
  const int c = int(columns.size()), k = m->visible_columns, f = m->first_column;
  int first = f;
  const double code = std::trunc(value);
  if (code == kColumnBack) {
    first = std::max(f - 1, 0);
  } else if (code == kColumnPageBack) {
    first = k < f + 1 ? f - k + 1 : 0;
  } else if (code == kColumnFirst) {
    first = 0;
  } else if (code == kColumnForward) {
    if (f + k < c) first = f + 1;
  } else if (code == kColumnPageForward) {
    first = c - k >= f + k ? f + k - 1 : c - k;
  } else if (code == kColumnLast) {
    first = c - k;
  } else {
    first = trunc_int(value + kDragRounding);
    if (first + k >= c) first = c - k;
    if (first < 0) first = 0;
  }
  first = std::clamp(first, 0, std::max(c - 1, 0));
  if (first != f) {
    const bool drawn = on_screen(m);
    if (drawn) erase_columns(columns);
    set_first_column(m, first);
    if (drawn) draw_columns(m, columns);
    follow_linked(m);
    FImcf_sync_hscroll(m);
  }
  if (notifies(m)) return FIg_field_notify(columns[0], kColumnsScrolledValue);
  return 0;
}

// ---- Hit test and presses --------------------------------------------------------------------

int FImcf_find_part(FI_gadget* m, int x, int y, FI_gadget** part) {
  *part = nullptr;
  if (on_selectors(m, x, y) && mcf_usable(m)) {
    *part = m;
    return 1;
  }
  const std::vector<FI_gadget*> columns = columns_of(m);
  if (in_box(m, x, y)) {
    if (!mcf_usable(m)) return 0;
    for (const FI_gadget* c : columns)
      if (shown(c) && in_box(c, x, y)) {
        *part = m;
        return 1;
      }
    return 0;
  }
  for (FI_gadget* bar : {m->vscroll.get(), m->hbar.get()})
    if (mcf_holds(bar, x, y)) {
      *part = bar;
      return 1;
    }
  for (FI_gadget* c : columns)
    if (shown(c) && (c->field_mode & kStHscrollShown))
      for (auto& b : c->hscroll)
        if (mcf_holds(b.get(), x, y)) {
          *part = b.get();
          return 1;
        }
  return 0;
}

int FImcf_input(FI_gadget* m, int w, int x, int y, int transition, int* complete, double* value) {
  *complete = 0;
  *value = m->value;
  Field_input_state& state = field_state();
  state.mcf_press = true;
  const std::vector<FI_gadget*> columns = columns_of(m);
  int status = 0;
  const int under = column_under(columns, x, y);
  if (under >= 0) {
    m->previous_column = m->active_column;
    m->active_column = under;
    status = FIg_field_input(columns[size_t(under)], w, x, y, transition, complete, value);
  } else if (on_selectors(m, x, y)) {
    status = press_selectors(m, x, y, value);
  } else if (mcf_holds(m->vscroll.get(), x, y) || mcf_holds(m->hbar.get(), x, y)) {
    // The bar hands each movement to the rows or the columns.
    FI_gadget* bar = mcf_holds(m->vscroll.get(), x, y) ? m->vscroll.get() : m->hbar.get();
    int done = 0;
    double moved = 0;
    status = FIg_process_input(bar, w, x, y, transition, &done, &moved);
  } else {
    for (FI_gadget* c : columns) {
      if (!shown(c) || !(c->field_mode & kStHscrollShown)) continue;
      for (int which = 0; which < 2; ++which)
        if (mcf_holds(c->hscroll[which].get(), x, y)) {
          status = FIg_field_hscroll_repeat(c, which, transition == 1);
          break;
        }
    }
  }
  state.mcf_press = false;
  *complete = 0;
  return status;
}

int FIg_get_mcf_active_col(FI_form* form, int label, int* column, int* position) {
  FI_gadget* m = FIf_find_gadget(form, label);
  if (!m) return FI_NO_SUCH_GADGET;
  if (m->type != FI_MULTI_COL) return FI_INVALID_GADGET_TYPE;
  const int a = m->active_column, first = m->first_column;
  if (a >= first && a < first + m->visible_columns) {
    *column = a;
    *position = a - first;
  } else {
    *column = first;
    *position = 0;
  }
  return 0;
}

// ---- Typing across columns -------------------------------------------------------------------

int FImcf_edit(FI_gadget* m, int direction, int from) {
  Field_input_state& state = field_state();
  // Input that a press on one of the columns began stays in that column.
  const bool pressed = state.mcf_press;
  state.mcf_press = false;
  const std::vector<FI_gadget*> columns = columns_of(m);
  FI_gadget* active = active_column(m, columns);
  if (!active) return 0;
  if (!pressed && (m->next > 0 || from > 0 || !editable(active))) {
    const int chosen = first_editable(columns, 0);
    if (chosen < 0) return 0;  // no column takes typing
    if (!shown(columns[size_t(chosen)]) || chosen < m->first_column ||
        chosen >= m->first_column + m->visible_columns) {
      const int c = int(columns.size());
      const bool drawn = on_screen(m);
      if (drawn) erase_columns(columns);
      // The column comes first, or as far left as leaves the last columns filling the view.
      set_first_column(m, std::min(chosen, std::max(c - m->visible_columns, 0)));
      if (!shown(columns[size_t(chosen)])) set_first_column(m, chosen);
      if (drawn) draw_columns(m, columns);
      follow_linked(m);
      FImcf_sync_hscroll(m);
    }
    m->active_column = chosen;
    FIg_hilite_record(m);
  }
  if (direction == 1) m->previous = from;
  int complete = 1;
  state.next_column = true;
  if (!editable(columns[size_t(m->active_column)])) return 0;
  double value = 0;
  int status = 0;
  FImcf_edit_loop(m, window_of(m), &complete, &value, &status);
  return status;
}

int FImcf_edit_loop(FI_gadget* m, int w, int* complete, double* value, int* status) {
  *status = 0;
  Field_input_state& state = field_state();
  m->erased = 0;
  FI_form* form = m->form;
  const int label = m->label;
  std::vector<FI_gadget*> columns = columns_of(m);
  FI_gadget* s = active_column(m, columns);
  if (!s) return 0;
  for (FI_gadget* c : columns) {
    if (c->rows.empty()) FIg_resize_rows(c, 1, 0);
    if (c->active_row >= 0 && c->active_row < int(c->rows.size()))
      FIg_size_row_buffer(c, c->active_row, int(c->rows[size_t(c->active_row)].text.size()) + 1);
  }
  bool notified = false;
  int result = 0;
  auto gone = [&] { return !is_form(form) || FIf_check_gadget(form, label) != 0; };
  for (;;) {
    if (*complete && !state.next_column) {
      // Return in a column: on to the next column that takes typing, after the last one to
      // the first of the next row.
      m->previous_column = m->active_column;
      int next = first_editable(columns, size_t(m->active_column) + 1);
      if (next < 0) {
        next = std::max(first_editable(columns, 0), 0);
        step_row(m, s, columns);
      }
      m->active_column = next;
      state.next_column = true;  // moved: the next Return moves again
      s = columns[size_t(next)];
      s->active_char = 0;
      s->first_char = 0;
      if (!shown(s)) {
        if (const int st = scroll_into_view(m, s, columns)) {
          *status = st;
          return 0;
        }
      } else {
        redraw_rows(s);
      }
    }
    state.mcf_press = false;
    result = FIg_field_edit_loop(s, w, complete, value, status);
    if (gone()) {
      if (!*status) *status = is_form(form) ? FIf_check_gadget(form, label) : FI_NO_SUCH_FORM;
      return 0;
    }
    remove_cursor(s);
    if (*status) {
      if (m->next > 0 || m->previous > 0) FIg_unhilite_record(m);
      return 0;
    }
    if (form->notify && (s->field_mode & kStNotifyRows)) {
      if (const int st = FIg_field_notify(s, s->active_row)) {
        *status = st;
        return 0;
      }
      FIg_notify_linked(m);
    }
    if (m->erased) {
      // The program took the gadget down and up again meanwhile: go on typing. An event
      // that ended the typing stays queued and would end it again, so it ends it.
      m->erased = 0;
      if (result != 0) continue;
    }
    if (result == 1 || result == -1) {
      const int target = result == 1 ? m->next : m->previous;
      if (target > 0) {
        FIg_field_validate(s);
        FIg_field_justify(s);
        FIg_unhilite_record(m);
        if (FIf_find_gadget(form, target)) {
          if (!(m->attrs & FI_NO_NOTIFY)) {
            if (const int st = FIg_field_notify(s, s->active_row)) {
              *status = st;
              return 0;
            }
            notified = form->notify != nullptr;
            FIg_notify_linked(m);
          }
          state.next_label = target;
          state.next_direction = result == 1 ? 1 : 0;
          state.next_from = label;
        }
      }
      break;
    }
    if (result == 2) continue;
    break;
  }
  *value = s->active_row;
  // A press on this gadget that ended the typing is processed next as a press of its own.
  if (result == 0 && state.mcf_press) return result;
  if (m->next > 0 || m->previous > 0) FIg_unhilite_record(m);
  if (notifies(m) && !notified) {
    if (const int st = FIg_field_notify(s, s->active_row)) {
      *status = st;
      return result;
    }
    FIg_notify_linked(m);
  }
  return result;
}
