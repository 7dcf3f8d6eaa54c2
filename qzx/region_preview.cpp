// The render form's region preview: the rectangle gadget sized to the image's aspect, its
// fill, grid lines and the region's outline, the region picked on it by grid cell or by
// two corners, and the region fields that show the result. The arithmetic is viewfile.h's;
// this file draws and keeps the form in step.
#include <algorithm>
#include <string>

#include "forms/fi.h"
#include "forms/layer.h"
#include "qzx/form_ops.h"
#include "qzx/qzx.h"
#include "qzx/viewfile.h"

namespace {

// The gadgets of the region group.
enum : int {
  REGION_DIVISIONS = 61, REGION_SIZE_LABEL = 63, REGION_X1 = 68, REGION_Y1 = 73, REGION_X2 = 74,
  REGION_Y2 = 75, REGION_PREVIEW = 76,
};
// The size label sits this far below the preview.
constexpr int kSizeLabelGap = 5;
// Only a click (transition 2) of the select button counts on the preview.
constexpr int kPickTransition = 2;
// The grid lines' colour-table slot; the fill is the slot after the form's colour, the
// outline the form's colour itself.
constexpr int kGridSlot = 0;

FI_form* region_form() { return qzx().render_form; }

// The drawing area of the preview as it stands on the form.
PreviewArea current_area() {
  int x = 0, y = 0, w = 0, h = 0;
  FIg_get_location(region_form(), REGION_PREVIEW, &x, &y);
  FIg_get_size(region_form(), REGION_PREVIEW, &w, &h);
  return preview_area(x, y, w, h);
}

void fill_preview(int window, int slot, const PreviewArea& a) {
  Set_fg_index(window, slot);
  Fill_rect(window, a.left, a.top, a.right, a.bottom);
}

void show_region_text(int label, int value) {
  FIg_set_text(region_form(), label, value < 0 ? "" : std::to_string(value).c_str());
  uint32_t attrs = 0;
  if (FIg_get_attr(region_form(), label, &attrs) == 0 && !(attrs & FI_NOT_DISPLAYED))
    FIg_display(region_form(), label);
}

int form_slot() {
  int colour = 0;
  FIf_get_color(region_form(), &colour);
  return colour;
}

}  // namespace

void show_region_fields() {
  if (!region_form()) return;
  const RenderRequest& r = qzx().render;
  show_region_text(REGION_X1, r.x1);
  show_region_text(REGION_Y1, r.y1);
  show_region_text(REGION_X2, r.x2);
  show_region_text(REGION_Y2, r.y2);
}

void size_region_preview() {
  Qzx& q = qzx();
  if (!q.render_form) return;
  const PreviewSize p = preview_size(q.screen_width, q.screen_height, q.image_width, q.image_height);
  FIg_set_size(q.render_form, REGION_PREVIEW, p.width, p.height);
  place_size_label();
}

void place_size_label() {
  if (!region_form()) return;
  int x = 0, y = 0, w = 0, h = 0, label_w = 0, label_h = 0;
  FIg_get_location(region_form(), REGION_PREVIEW, &x, &y);
  FIg_get_size(region_form(), REGION_PREVIEW, &w, &h);
  FIg_get_size(region_form(), REGION_SIZE_LABEL, &label_w, &label_h);
  gadget_set_location(region_form(), REGION_SIZE_LABEL, x + w - label_w, y + h + kSizeLabelGap);
}

void draw_region_preview() {
  Qzx& q = qzx();
  if (!q.render_form || !q.preview_shown) return;
  int window = -1;
  if (FIf_get_window(q.render_form, &window) != 0 || window < 0) return;
  const PreviewArea a = current_area();
  if (a.width() <= 0 || a.height() <= 0) return;
  fill_preview(window, form_slot() + 1, a);
  if (q.region_grid) {
    Set_fg_index(window, kGridSlot);
    for (int x : grid_lines(a.left, a.width(), q.grid_divisions)) Fill_rect(window, x, a.top, x, a.bottom);
    for (int y : grid_lines(a.top, a.height(), q.grid_divisions)) Fill_rect(window, a.left, y, a.right, y);
  }
  const RenderRequest& r = q.render;
  if (r.x1 >= 0 && r.y1 >= 0 && r.x2 >= 0 && r.y2 >= 0) {
    const PreviewRect o = region_on_preview(a, q.scaled_width, q.scaled_height, r.x1, r.y1, r.x2, r.y2);
    Set_fg_index(window, form_slot());
    Fill_rect(window, o.x1, o.y1, o.x2, o.y1);
    Fill_rect(window, o.x1, o.y2, o.x2, o.y2);
    Fill_rect(window, o.x1, o.y1, o.x1, o.y2);
    Fill_rect(window, o.x2, o.y1, o.x2, o.y2);
  }
  Flush_draw(window);
}

void region_group_shown(bool shown) {
  Qzx& q = qzx();
  if (!q.render_form) return;
  if (shown) {
    q.preview_shown = true;
    draw_region_preview();
    return;
  }
  // Leaving the group: the preview back to the form's own colour, the drawing stopped.
  int window = -1;
  const PreviewArea a = current_area();
  if (q.preview_shown && FIf_get_window(q.render_form, &window) == 0 && window >= 0 &&
      a.width() > 0 && a.height() > 0) {
    fill_preview(window, form_slot() + 1, a);
    Flush_draw(window);
  }
  FIg_erase(q.render_form, REGION_DIVISIONS);
  q.preview_shown = false;
}

bool region_preview_button(int x, int y, int button, int transition) {
  Qzx& q = qzx();
  if (!q.render_form || !q.preview_shown) return false;
  if (button != kButtonLeft || transition != kPickTransition) return false;
  const PreviewArea a = current_area();
  if (a.width() <= 0 || a.height() <= 0 || !near_preview(a, x, y)) return false;
  const int w = q.scaled_width, h = q.scaled_height;
  const int px = preview_to_image(x - a.left, a.width(), w);
  const int py = preview_to_image(y - a.top, a.height(), h);
  RenderRequest& r = q.render;
  if (q.region_grid) {
    const CellSpan cx = grid_cell(px, w, q.grid_divisions), cy = grid_cell(py, h, q.grid_divisions);
    r.x1 = cx.first;
    r.x2 = cx.last;
    r.y1 = cy.first;
    r.y2 = cy.last;
  } else if (!q.second_corner) {
    r.x1 = px;
    r.y1 = py;
    r.x2 = r.y2 = -1;
    q.second_corner = true;
  } else {
    r.x2 = px;
    r.y2 = py;
    order_region(&r);
    q.second_corner = false;
  }
  show_region_fields();
  draw_region_preview();
  return true;
}

void region_mode_changed(bool grid) {
  Qzx& q = qzx();
  if (!q.render_form) return;
  q.region_grid = grid;
  q.second_corner = false;
  if (grid) FIg_display(q.render_form, REGION_DIVISIONS);
  else FIg_erase(q.render_form, REGION_DIVISIONS);
  order_region(&q.render);
  show_region_fields();
  draw_region_preview();
}

void region_divisions_changed(int divisions) {
  Qzx& q = qzx();
  q.grid_divisions = std::max(divisions, 1);
  draw_region_preview();
}
