// The view history of the primary view and camera navigation by dragging in a view. The
// history is a ring of ten copies of the primary view record; navigation follows the
// pointer until the next button, refresh or delete event, drawing the primary view's cone
// in the plan and elevation views as the camera moves.

#include "scout/history.h"

#include <algorithm>
#include <cmath>

#include "forms/layer.h"
#include "scout/camera.h"
#include "scout/display_tree.h"
#include "scout/pick_ray.h"
#include "scout/temp_draw.h"
#include "scout/update.h"
#include "scout/viewer_state.h"
#include "util/vec3.h"

namespace {

// Moves the primary camera, either by restoring a stored record or by following the pointer, and
// keeps its cone current in the other views. A cone must be taken out with the camera it was drawn
// with, so erasing comes before the camera or the current history index changes. A view's
// temp_depth tells whether temporary drawing is already open there. While dragging, navigate_view
// turns pointer positions into world points and move_camera_grip applies them; the full redraw
// waits until the drag ends.
constexpr int kConeOn = 1, kConeOff = 0;
constexpr int kRopXor = 2;
constexpr int kCrossArm = 25;
// Shares of half the window's width and height, measured from its centre.
constexpr float kCornerWidthShare = 0.78125f;
constexpr float kCornerHeightShare = 0.8333f;
constexpr int kCornerLongest = 50;
constexpr uint32_t kNavigationEnds = BUTTON_EVENT | REFRESH_EVENT | DELETE_EVENT;


// The primary view's cone in the plan and elevation views: the last one drawn (for the
// history entry `erase`, when given) is taken out and the primary view's drawn.
void show_cone_in_others(const viewer_view* erase) {
  viewer_state& s = viewer();
  // Starts at 1 because slot 0 is not one of the views that show the cone.
  for (int i = 1; i < VIEWER_VIEWS && i < s.view_count; ++i) {
    viewer_view* v = s.views[i];
    if (!v) continue;
    // With no temporary drawing open there is no earlier cone to erase.
    if (v->temp_depth == 0)
      begin_temp_drawing(v);
    else if (erase)
      draw_viewcone(v, erase, kConeOff);
    draw_viewcone(v, s.primary_view, kConeOn);
  }
}

// The sun's components along the camera's right, up and forward axes; false when the
// camera looks straight up or down (the sun then does not follow).
bool camera_frame(const float E[3], const float T[3], float r[3], float u[3], float a[3]) {
  vec3::sub(a, T, E);
  if (!(vec3::normalize(a) > 0.0f)) return false;
  // This is forward x vertical, so it has zero length when looking straight up or down. Forward
  // (0,1,0) gives right (1,0,0) and up (0,0,1).
  vec3::set(r, a[1], -a[0], 0.0f);
  if (!(vec3::normalize(r) > 0.0f)) return false;
  vec3::cross(r, a, u);
  return vec3::normalize(u) > 0.0f;
}

void polyline_xor(int win, const int32_t* points, int count) {
  Draw_polyline_rop(win, kRopXor, points, count, kPointsInt32);
}

}  // namespace

view_history_state& view_history() {
  static view_history_state h;
  return h;
}

void push_view_history() {
  viewer_state& s = viewer();
  view_history_state& h = view_history();
  s.view_changes = 0;
  viewer_view* p = s.primary_view;
  if (!p) return;
  // Must run before the index advances: the current entry holds the camera whose cone is to be
  // erased.
  show_cone_in_others(h.count > 0 ? &h.ring[h.current] : nullptr);
  // With ten slots, slot 9 is followed by slot 0, whose earlier record is overwritten.
  h.current = (h.current + 1) % VIEW_HISTORY_SIZE;
  h.ring[h.current] = *p;
  h.count = std::min(h.count + 1, VIEW_HISTORY_SIZE);
}

void restore_view_history(int i) {
  viewer_state& s = viewer();
  view_history_state& h = view_history();
  viewer_view* p = s.primary_view;
  if (!p || i < 0 || i >= h.count) return;
  // The window, its drawing context and its place stay the primary view's own.
  const viewer_view kept = *p;
  *p = h.ring[i];
  // The stored context pointer may be stale, because switch_display_type deletes the old context.
  // Likewise the window may have another size now, and temp_depth must match the drawing open at
  // present.
  p->zb = kept.zb;
  p->screen = kept.screen;
  p->win = kept.win;
  p->org_x = kept.org_x;
  p->org_y = kept.org_y;
  p->width = kept.width;
  p->height = kept.height;
  p->temp_depth = kept.temp_depth;
  p->marks_valid = 0;
  update_view(p);
  s.view_changes = 0;
  // h.current still names the entry left behind, whose cone is erased before the index moves to i.
  show_cone_in_others(h.current >= 0 ? &h.ring[h.current] : nullptr);
  // Stores the record again with the present window fields and whatever the redraw changed in it.
  h.ring[i] = *p;
  h.current = i;
}

void cmd_undo(menu_entry*) {
  const view_history_state& h = view_history();
  if (h.count < 1) return;
  const int i = h.current - 1;
  // Steps back with wrap-around: from entry 0 of 4 it goes to 3. A single entry is restored again.
  restore_view_history(i < 0 ? h.count - 1 : i);
}

void cmd_redo(menu_entry*) {
  const view_history_state& h = view_history();
  if (h.count < 1) return;
  const int i = h.current + 1;
  // Past the last entry it starts again at 0, so with 4 entries redo from 3 leads to 0.
  restore_view_history(i < h.count ? i : 0);
}

// Finds the point on the camera axis nearest the pick ray and chooses by thirds of the
// eye-to-target distance. For a distance of 9, up to 3 is the eye, between 3 and 6 the middle, and
// from 6 the target. Points behind the eye count as the eye, as do cases without a usable axis or
// nearest point.
navigation_grip camera_grip(const viewer_view* p, const float o[3], const float q[3]) {
  float d[3];
  vec3::sub(d, p->target, p->eye);
  const float L = vec3::length(d);
  if (!(L > 0.0f)) return GRIP_EYE;
  vec3::scale(d, d, 1.0f / L);
  float s = 0.0f, t = 0.0f;
  if (!line_closest_params(p->eye, d, o, q, &s, &t)) return GRIP_EYE;
  if (s <= L / 3.0f) return GRIP_EYE;
  if (s < 2.0f * L / 3.0f) return GRIP_MIDDLE;
  return GRIP_TARGET;
}

void move_camera_grip(viewer_view* p, navigation_grip grip, const float P[3]) {
  float half[3];
  vec3::sub(half, p->target, p->eye);
  vec3::scale(half, half, 0.5f);
  bool ends_moved = false;
  if (grip == GRIP_MIDDLE) {
    // Both ends move together, keeping direction, distance and up vector: eye (0,0,0) and target
    // (0,10,0) dragged to (5,5,0) become (5,0,0) and (5,10,0).
    vec3::add(p->target, P, half);
    vec3::sub(p->eye, P, half);
  } else if (grip == GRIP_EYE) {
    // A move onto the other end is ignored, since it would leave the camera without a direction.
    if (!vec3::same(P, p->target)) vec3::copy(p->eye, P), ends_moved = true;
  } else if (!vec3::same(P, p->eye)) {
    vec3::copy(p->target, P), ends_moved = true;
  }
  if (ends_moved) {
    // The z axis cannot serve as up when the camera looks along it, so y is used there.
    if (p->eye[0] == p->target[0] && p->eye[1] == p->target[1])
      vec3::set(p->up, 0.0f, 1.0f, 0.0f);
    else
      vec3::set(p->up, 0.0f, 0.0f, 1.0f);
  }
  // The base point is put on the eye whether or not it was there before, unlike in place_eye.
  vec3::copy(p->base_point, p->eye);
  const int mode = viewer().base_mode;
  if (mode == BASE_LOCKED || mode == BASE_LEVEL) update_camera_axes(p);
  if (mode == BASE_LEVEL) level_camera(p);
  setup_view_projection(p);
}

void draw_crosshair(int x, int y, int on) {
  (void)on;  // drawn in exclusive-or: the same strokes again take it away
  const viewer_view* p = viewer().primary_view;
  if (!p || x < 0 || y < 0 || x >= p->width || y >= p->height) return;
  // Arms are cut at the window edge: at x = 10 the horizontal stroke runs from 0 to 35.
  const int32_t h[4] = {std::max(0, x - kCrossArm), y, std::min(p->width - 1, x + kCrossArm), y};
  const int32_t v[4] = {x, std::max(0, y - kCrossArm), x, std::min(p->height - 1, y + kCrossArm)};
  polyline_xor(p->win, h, 2);
  polyline_xor(p->win, v, 2);
}

void draw_frame_corners(int on) {
  (void)on;
  const viewer_view* p = viewer().primary_view;
  if (!p) return;
  const int w2 = p->width / 2, h2 = p->height / 2;
  // In a 1024 by 768 window the corners lie 400 pixels left and right of the centre and 319 above
  // and below it.
  const int a = int(float(w2) * kCornerWidthShare), b = int(float(h2) * kCornerHeightShare);
  // Limits the arms so that they do not reach past the centre lines in a small window.
  const int k = std::min({kCornerLongest, a, b});
  const int x0 = w2 - a, y0 = h2 - b, x1 = w2 + a, y1 = h2 + b;
  const int32_t corners[4][6] = {
      {x0, y0 + k, x0, y0, x0 + k, y0},
      {x1 - k, y0, x1, y0, x1, y0 + k},
      {x1, y1 - k, x1, y1, x1 - k, y1},
      {x0 + k, y1, x0, y1, x0, y1 - k},
  };
  for (const auto& c : corners) polyline_xor(p->win, c, 3);
}

void navigate_view(viewer_view* view, int x, int y) {
  viewer_state& s = viewer();
  viewer_view* p = s.primary_view;
  if (!p || !view) return;
  if (vec3::same(view->target, view->eye)) return;
  float n[3];
  // Normal of the plane in which a grip is dragged when the pointer is in another view.
  vec3::sub(n, view->target, view->eye);
  vec3::normalize(n);
  const bool sun_follows = !sun_tied_to_place();
  float r[3], u[3], a[3], sun_parts[3] = {0, 0, 0};
  const bool sun_frame = sun_follows && camera_frame(p->eye, p->target, r, u, a);
  // Records the sun in the camera's own axes before the camera moves, so it can be turned along
  // with the camera at the end.
  if (sun_frame) sun_parts[0] = vec3::dot(p->sun, r), sun_parts[1] = vec3::dot(p->sun, u),
                 sun_parts[2] = vec3::dot(p->sun, a);
  const bool in_primary = view == p;
  viewer_view kept{};
  navigation_grip grip = GRIP_TARGET;
  if (in_primary) {
    // Pointer rays go through this copy of the starting camera; using the moving one would feed
    // each turn back into the next ray.
    kept = *p;
    begin_temp_drawing(p);
    draw_crosshair(p->width / 2, p->height / 2, 1);
    draw_frame_corners(1);
  } else {
    float o[3], q[3];
    screen_to_world_ray(view, x, y, o, q);
    grip = camera_grip(p, o, q);
  }
  uint32_t enabled = 0;
  Inq_enabled_events(&enabled);
  // The earlier event mask is kept so that motion events are disabled afterwards just when they
  // were off before.
  Enable_events(MOTION_EVENT);
  bool corners_shown = in_primary, moved = false;
  int last_x = x, last_y = y, cross_x = p->width / 2, cross_y = p->height / 2;
  for (;;) {
    uint32_t pending = 0;
    Wait_for_events(kNavigationEnds | MOTION_EVENT, &pending);
    if (pending & BUTTON_EVENT) {
      Flush_button_events();
      break;
    }
    if (pending & (REFRESH_EVENT | DELETE_EVENT)) break;
    if (!(pending & MOTION_EVENT)) continue;
    Flush_motion_events();
    int px = 0, py = 0, inside = 0;
    Inq_mouse_in_win(view->win, &px, &py, &inside);
    if (px == last_x && py == last_y) continue;
    last_x = px, last_y = py;
    float P[3];
    if (in_primary) {
      if (corners_shown) draw_frame_corners(0), corners_shown = false;
      float o[3], q[3];
      screen_to_world_ray(&kept, px, py, o, q);
      if (vec3::is_zero(q)) continue;
      float d[3];
      vec3::sub(d, kept.target, kept.eye);
      const float L = vec3::length(d);
      // The distance comes from the starting camera, so repeated moves do not build up a change in
      // it.
      for (int k = 0; k < 3; ++k) P[k] = p->eye[k] + L * q[k];
      draw_crosshair(cross_x, cross_y, 0);
      cross_x = px, cross_y = py;
      draw_crosshair(cross_x, cross_y, 1);
    } else {
      float o[3], q[3], G[3];
      screen_to_world_ray(view, px, py, o, q);
      if (grip == GRIP_EYE)
        vec3::copy(G, p->eye);
      else if (grip == GRIP_TARGET)
        vec3::copy(G, p->target);
      else
        for (int k = 0; k < 3; ++k) G[k] = 0.5f * (p->eye[k] + p->target[k]);
      const float nq = vec3::dot(n, q);
      if (nq == 0.0f) continue;
      float go[3];
      vec3::sub(go, G, o);
      // Meets the pointer ray with the plane through the grip point, across this view's line of
      // sight, so the grip keeps its depth in the view.
      const float t = vec3::dot(n, go) / nq;
      for (int k = 0; k < 3; ++k) P[k] = o[k] + t * q[k];
    }
    // Runs before the camera moves, while the cone on screen still matches p.
    for (int i = 1; i < VIEWER_VIEWS && i < s.view_count; ++i)
      if (viewer_view* v = s.views[i]) {
        if (v->temp_depth == 0)
          begin_temp_drawing(v);
        else
          draw_viewcone(v, p, kConeOff);
      }
    move_camera_grip(p, in_primary ? GRIP_TARGET : grip, P);
    for (int i = 1; i < VIEWER_VIEWS && i < s.view_count; ++i)
      if (viewer_view* v = s.views[i]) draw_viewcone(v, p, kConeOn);
    moved = true;
  }
  Disable_events(MOTION_EVENT & ~enabled);
  if (in_primary) {
    if (corners_shown) draw_frame_corners(0);
    draw_crosshair(cross_x, cross_y, 0);
    end_temp_drawing(p);
  }
  // Without a move no cones were drawn here and the camera is unchanged, so there is nothing to
  // redraw.
  if (!moved) return;
  for (int i = 1; i < VIEWER_VIEWS && i < s.view_count; ++i)
    if (viewer_view* v = s.views[i]) {
      // Uses the last camera position, which is the one this cone was drawn with.
      draw_viewcone(v, p, kConeOff);
      while (v->temp_depth) end_temp_drawing(v);
    }
  // If the new camera looks straight up or down there is no frame to rebuild from, and the sun
  // keeps its direction.
  if (sun_frame && camera_frame(p->eye, p->target, r, u, a)) {
    for (int k = 0; k < 3; ++k) p->sun[k] = sun_parts[0] * r[k] + sun_parts[1] * u[k] + sun_parts[2] * a[k];
    vec3::normalize(p->sun);
  }
  update_view(p);
}
