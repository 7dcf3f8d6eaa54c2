// Photo-match control points laid over the views: a small block at the pixel of each of
// the model's control points, drawn while the photo-match panel's "controls" switch is on
// (the light symbols are the light editor's).

#include "scout/overlays.h"

#include "forms/layer.h"
#include "rdpwrf/rdpwrf.h"
#include "scout/temp_draw.h"
#include "scout/view_record.h"
#include "scout/viewer_state.h"

namespace {

constexpr int kOvLeft = -4, kOvRight = 1, kOvTop = -3, kOvBottom = 3;  // the block's pixels
constexpr int kOvRopXor = 2;

int& ov_control_display() {
  static int on = 0;
  return on;
}

// Draws the blocks into one view; drawn again (exclusive or) they are gone.
void ov_blocks(viewer_view* v, uint32_t colour) {
  viewer_state& s = viewer();
  if (!v || !v->zb || !s.design) return;
  PHOTO_MATCH* data = nullptr;
  pwrf_get_photo_match(s.design, &data);
  if (!data) return;
  begin_temp_drawing(v);
  Set_fg_color(v->win, 0, colour);
  for (const PWRF_CONTROL* c = data->controls; c; c = c->next) {
    const float p[3] = {float(c->location[0]), float(c->location[1]), float(c->location[2])};
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!clip_project_segment(v, p[0], p[1], p[2], p[0], p[1], p[2], &x0, &y0, &x1, &y1)) continue;
    for (int y = y0 + kOvTop; y <= y0 + kOvBottom; ++y) {
      const int32_t line[4] = {x0 + kOvLeft, y, x0 + kOvRight + 1, y};
      Draw_polyline_rop(v->win, kOvRopXor, line, 2, kPointsInt32);
    }
  }
  end_temp_drawing(v);
}

void ov_all_views(uint32_t colour) {
  for (viewer_view* v : viewer().views) ov_blocks(v, colour);
}

}  // namespace

void draw_control_points(viewer_view* view, int) {
  if (!ov_control_display()) return;
  if (view)
    ov_blocks(view, viewer().col_yellow);
  else
    ov_all_views(viewer().col_yellow);
}

void set_control_display(int on) {
  on = on ? 1 : 0;
  if (on == ov_control_display()) return;
  if (ov_control_display()) ov_all_views(viewer().col_yellow);  // erased
  ov_control_display() = on;
  if (on) ov_all_views(viewer().col_yellow);
}

void draw_picking_control_points() { ov_all_views(viewer().col_green); }

int control_display() { return ov_control_display(); }
