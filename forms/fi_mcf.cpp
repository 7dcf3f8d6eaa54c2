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
constexpr double kHorizontalViewTrim = 0.03;

int width_of(const FI_gadget* c) {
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

}  // namespace
}  // namespace fi

using namespace fi;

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

int FImcf_edit(FI_gadget*, int, int) { return 0; }
