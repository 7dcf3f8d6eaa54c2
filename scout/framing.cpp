// View framing and display settings: zoom, recentre, fit to the model or a box,
// perspective and the view cone, the primary view's drawing mode, a vertical up vector,
// the draft level, and the views written back into the design file and its view file.
// Where a command moves the eye, a base point that sat on the eye moves with it.

#include "scout/framing.h"

#include <algorithm>
#include <cmath>

#include "forms/layer.h"
#include "scout/camera.h"
#include "scout/commands.h"
#include "scout/display_tree.h"
#include "scout/display_type.h"
#include "scout/history.h"
#include "scout/levels.h"
#include "scout/material.h"
#include "scout/messages.h"
#include "scout/pick_ray.h"
#include "scout/update.h"
#include "scout/view_record.h"
#include "scout/viewer_state.h"
#include "scout/zb/zb.h"
#include "util/vec3.h"

namespace {

// Alters the camera or the drawing flags in a view record, then redraws that view. Camera moves
// share one pattern: compute the new eye and target from the old values, note whether the base
// point equals the old eye, then store the target and call place_eye. Fitting gets points from the
// display tree for the view's clip directions and solves for a perspective or a parallel camera.
// Drawing-mode commands set their flags first, because switch_display_type redraws at once.
// Helpers that return false leave the camera as it was, so callers skip the redraw.
constexpr int kFrameLeft = 3;
constexpr int kPromptField = 2;
constexpr int kStatusField = 3;
constexpr const char* kFrameBlank = " ";
// Factors on the eye-to-target distance: 0.5 halves it, 2.0 doubles it.
constexpr float kZoomIn = 0.5f, kZoomOut = 2.0f;
constexpr float kLeastHalfCone = 0.017453292f;  // 1 degree
constexpr float kMostHalfCone = 1.3962634f;     // 80 degrees
constexpr float kFrameAspect = 1.5f;            // the cone spans a 3:2 frame's diagonal
constexpr float kSwitchValue = 0.5f;
// Four side planes frame the model; a parallel view adds a fifth direction, along the line of
// sight, to find the depth.
constexpr int kFitSides = 4, kFitDirections = 5;


// A data button in a view after the prompt; null on a reset or a deleted window.
viewer_view* choose_view(const char* prompt, int* x = nullptr, int* y = nullptr) {
  Set_msg_field(kPromptField, kFrameLeft, lookup_message(prompt));
  viewer_view* view = nullptr;
  int px = 0, py = 0, dbl = 0, reset = 0, deleted = 0;
  for (;;) {
    get_data_point(&view, &px, &py, &dbl, &reset, &deleted, nullptr, nullptr);
    // A call may return with none of the three set, so the wait goes on until there is a view or a
    // reason to stop.
    if (reset || deleted || view) break;
  }
  Set_msg_field(kPromptField, kFrameLeft, kFrameBlank);
  // Reset and deletion win even if a view was also returned, and x and y are then left unwritten.
  if (reset || deleted) return nullptr;
  if (x) *x = px;
  if (y) *y = py;
  return view;
}

// Moves the eye to `eye` (the target already placed), the base point with it when it sat
// on the old eye.
void place_eye(viewer_view* v, const float eye[3], bool base_at_eye) {
  // The old eye is lost here, so the caller must have compared it with the base point beforehand.
  vec3::copy(v->eye, eye);
  if (base_at_eye) vec3::copy(v->base_point, v->eye);
}

// unit(eye - target), or (0, -1, 0) when they coincide.
void view_direction(const viewer_view* v, float d[3]) {
  vec3::sub(d, v->eye, v->target);
  // The negated test also catches a NaN length, so callers do not go on with an undefined
  // direction.
  if (!(vec3::normalize(d) > 0.0f)) vec3::set(d, 0.0f, -1.0f, 0.0f);
}

// Keeps the viewing direction and finds an eye from which the four side planes just enclose the
// model. Planes 0 and 2 meet in one line, planes 1 and 3 in another; the eye is placed on one of
// these lines, where it comes closest to the other.
bool fit_perspective(viewer_view* v, const float (*P)[3], const float (*N)[3]) {
  float lines[2][2][3];  // point, direction
  const int pairs[2][2] = {{0, 2}, {1, 3}};
  for (int i = 0; i < 2; ++i) {
    const float* Pa = P[pairs[i][0]];
    const float* Pb = P[pairs[i][1]];
    const float* Na = N[pairs[i][0]];
    const float* Nb = N[pairs[i][1]];
    float L[3], Q[3];
    vec3::cross(Na, Nb, L);
    // L runs along the intersection of both planes; Q lies in plane b at right angles to L, so
    // following Q from Pb leads to plane a.
    vec3::cross(L, Nb, Q);
    const float nq = vec3::dot(Na, Q);
    // Parallel planes have no common line, and nq is the divisor below.
    if (vec3::is_zero(L) || vec3::is_zero(Q) || nq == 0.0f) return false;
    float A[3];
    if (vec3::same(Pa, Pb)) {
      vec3::copy(A, Pa);
    } else {
      float ab[3];
      vec3::sub(ab, Pa, Pb);
      // Solves Na . (Pb + t*Q - Pa) = 0, which puts A on both planes.
      const float t = vec3::dot(Na, ab) / nq;
      for (int k = 0; k < 3; ++k) A[k] = Pb[k] + t * Q[k];
    }
    vec3::copy(lines[i][0], A);
    vec3::copy(lines[i][1], L);
  }
  float s = 0.0f, t = 0.0f;
  if (!line_closest_params(lines[0][0], lines[0][1], lines[1][0], lines[1][1], &s, &t)) return false;
  float c1[3], c2[3], V[3];
  for (int k = 0; k < 3; ++k) {
    c1[k] = lines[0][0][k] + s * lines[0][1][k];
    c2[k] = lines[1][0][k] + t * lines[1][1][k];
  }
  vec3::sub(V, v->target, v->eye);
  if (vec3::is_zero(V)) vec3::set(V, 0.0f, 1.0f, 0.0f);
  float d1[3], d2[3];
  vec3::sub(d1, c1, v->eye);
  vec3::sub(d2, c2, v->eye);
  // The two closest points generally differ. The one with the smaller component along V lies
  // further back, so the model also fits between the other pair of planes.
  const float* eye = vec3::dot(d1, V) < vec3::dot(d2, V) ? c1 : c2;
  const bool base_at_eye = vec3::same(v->base_point, v->eye);
  // The target keeps its old offset from the eye, so direction and distance survive the fit.
  vec3::add(v->target, eye, V);
  place_eye(v, eye, base_at_eye);
  return true;
}

// Centres the target between opposite side points and sets the eye distance from the larger of the
// two scale needs. Viewing direction is unchanged. Directions 0 and 1 measure the two extents and
// are taken to be perpendicular when the centre is combined.
bool fit_parallel(viewer_view* v, const float (*P)[3], const float (*Nin)[3]) {
  float N1[3], N2[3];
  vec3::copy(N1, Nin[0]);
  vec3::copy(N2, Nin[1]);
  if (!(vec3::normalize(N1) > 0.0f) || !(vec3::normalize(N2) > 0.0f)) return false;
  float d31[3], d42[3];
  vec3::sub(d31, P[2], P[0]);
  vec3::sub(d42, P[3], P[1]);
  const float w = vec3::dot(d31, N1), h = vec3::dot(d42, N2);
  float M[3], R[3], C[3], mr[3], d[3];
  for (int k = 0; k < 3; ++k) {
    // M is halfway between the points of sides 0 and 2 along N1, and R is halfway between those of
    // 1 and 3 along N2. The signed extents make this hold whichever way the normals point.
    M[k] = P[0][k] + 0.5f * w * N1[k];
    R[k] = P[1][k] + 0.5f * h * N2[k];
  }
  vec3::sub(mr, M, R);
  const float along = vec3::dot(mr, N1);
  // Takes the N1 component from M and the rest from R, giving a point centred both ways.
  for (int k = 0; k < 3; ++k) C[k] = R[k] + N1[k] * along;
  view_direction(v, d);
  float tc[3];
  vec3::sub(tc, v->target, C);
  const float onto = vec3::dot(tc, d);
  // Slides the centre along the line of sight to the old target's depth; this does not shift it
  // sideways in the view.
  for (int k = 0; k < 3; ++k) C[k] += d[k] * onto;
  if (v->width <= 0 || v->height <= 0) return false;
  // With focal 1000, an extent of 50 over 500 pixels needs 100, and 20 over 400 pixels needs 50,
  // so 100 is used.
  float distance = v->focal * std::max(h / float(v->height), w / float(v->width));
  float pc[3];
  vec3::sub(pc, P[4], C);
  // Moves the eye back at least as far as the depth between the centre and the point found for the
  // fifth direction.
  distance = std::max(distance, std::fabs(vec3::dot(pc, d)));
  const bool base_at_eye = vec3::same(v->base_point, v->eye);
  vec3::copy(v->target, C);
  float eye[3];
  for (int k = 0; k < 3; ++k) eye[k] = C[k] + distance * d[k];
  place_eye(v, eye, base_at_eye);
  return true;
}

// The display of the primary view switched to a context of that type.
void set_display(int zbtype) { switch_display_type(zbtype); }

// Both bits are cleared first, so neither bit set means wireframe and both mean shading with
// outlines.
void set_flags(viewer_view* p, bool outline, bool shade) {
  p->flags &= ~(VIEW_OUTLINE | VIEW_SHADED);
  if (outline) p->flags |= VIEW_OUTLINE;
  if (shade) p->flags |= VIEW_SHADED;
}

// A positive value turns perspective on, zero turns it off and a negative one toggles it.
void perspective(int how) {
  viewer_view* v = choose_view("Select view");
  if (!v) return;
  const bool on = (v->flags & VIEW_PERSPECTIVE) != 0;
  if (how > 0 && on) return;
  if (how == 0 && !on) return;
  // The returns above leave just the cases where a flip gives the requested state.
  v->flags ^= VIEW_PERSPECTIVE;
  if (how < 0)
    Set_msg_field(kStatusField, kFrameLeft,
                  lookup_message((v->flags & VIEW_PERSPECTIVE) ? "perspective on" : "perspective off"));
  update_view(v);
}

}  // namespace

// Makes the clicked point in the target plane the new target and scales the eye's offset by f.
// With eye (0,-10,0), target at the origin, a hit at (2,0,1) and f = 0.5, the eye becomes
// (2,-5,1).
bool zoom_at_pixel(viewer_view* v, int x, int y, float f) {
  float O[3], D[3], N[3], to[3];
  screen_to_world_ray(v, x, y, O, D);
  vec3::sub(N, v->eye, v->target);
  const float dn = vec3::dot(D, N);
  // Also zero when eye and target coincide, since N is then a zero vector.
  if (dn == 0.0f) return false;
  vec3::sub(to, v->target, O);
  const float t = vec3::dot(to, N) / dn;
  const bool base_at_eye = vec3::same(v->base_point, v->eye);
  float offset[3], eye[3];
  vec3::sub(offset, v->eye, v->target);
  for (int k = 0; k < 3; ++k) v->target[k] = O[k] + t * D[k];
  for (int k = 0; k < 3; ++k) eye[k] = v->target[k] + f * offset[k];
  place_eye(v, eye, base_at_eye);
  return true;
}

// Repeats until the user resets or the window is deleted; a click that gives no zoom simply
// prompts again.
void zoom_view(float f) {
  viewer_state& s = viewer();
  for (;;) {
    int x = 0, y = 0;
    viewer_view* v = choose_view("Select view", &x, &y);
    if (!v) return;
    if (!zoom_at_pixel(v, x, y, f)) continue;
    update_view(v);
    // push_view_history copies the primary view, so zooming a view with another number adds no
    // entry.
    if (s.views_ready && v->view_number == 0) push_view_history();
  }
}

void cmd_zoom_in(menu_entry*) { zoom_view(kZoomIn); }
void cmd_zoom_out(menu_entry*) { zoom_view(kZoomOut); }

void cmd_view_center(menu_entry*) {
  Set_msg_field(kPromptField, kFrameLeft, lookup_message("Select new center point"));
  float p[3];
  int reset = 0, abort = 0;
  get_3d_point(p, &reset, &abort);
  Set_msg_field(kPromptField, kFrameLeft, kFrameBlank);
  if (reset || abort) return;
  viewer_view* v = choose_view("Select view to center");
  if (!v) return;
  const bool base_at_eye = vec3::same(v->base_point, v->eye);
  float eye[3];
  // Computed before the target is overwritten, since the old offset between eye and target is
  // carried over to p.
  for (int k = 0; k < 3; ++k) eye[k] = p[k] + v->eye[k] - v->target[k];
  vec3::copy(v->target, p);
  place_eye(v, eye, base_at_eye);
  update_view(v);
}

void cmd_viewarea(menu_entry*) {
  float a[3], b[3];
  int reset = 0, abort = 0;
  Set_msg_field(kPromptField, kFrameLeft, lookup_message("Select first point"));
  get_3d_point(a, &reset, &abort);
  // This early return would otherwise leave the prompt on display.
  if (reset || abort) return Set_msg_field(kPromptField, kFrameLeft, kFrameBlank), void();
  Set_msg_field(kPromptField, kFrameLeft, lookup_message("Select second point"));
  get_3d_point(b, &reset, &abort);
  Set_msg_field(kPromptField, kFrameLeft, kFrameBlank);
  if (reset || abort) return;
  viewer_view* v = choose_view("Select view to modify");
  if (!v || v->width <= 0) return;
  float d[3], ab[3], eye[3];
  view_direction(v, d);
  vec3::sub(ab, b, a);
  // At this distance the segment between the points spans the window width: length 30, focal 500
  // and width 1000 give 15. Window height plays no part.
  const float reach = vec3::length(ab) * (v->focal / float(v->width));
  const bool base_at_eye = vec3::same(v->base_point, v->eye);
  for (int k = 0; k < 3; ++k) v->target[k] = 0.5f * (a[k] + b[k]);
  for (int k = 0; k < 3; ++k) eye[k] = v->target[k] + reach * d[k];
  place_eye(v, eye, base_at_eye);
  update_view(v);
}

// Needs at least four clip planes and a displayed tree. A count of 0 after the walk means there
// are no points to fit, so the view is kept.
bool fit_view(viewer_view* v) {
  if (v->clip_count < kFitSides) return false;
  display_tree_state& T = display_tree();
  if (!T.display_root) return false;
  float normals[kFitDirections][3], points[kFitDirections][3] = {};
  for (int i = 0; i < kFitSides; ++i) vec3::copy(normals[i], v->clip_normal[i]);
  const bool parallel = !(v->flags & VIEW_PERSPECTIVE);
  const int n = parallel ? kFitDirections : kFitSides;
  // Points from the eye towards the target, the opposite of the direction that view_direction
  // returns.
  if (parallel) vec3::sub(normals[4], v->target, v->eye);
  int count = 0;
  display_methods().fit[RTREE](T.display_root, v, n, points, normals, &count);
  if (count == 0) return false;
  return parallel ? fit_parallel(v, points, normals) : fit_perspective(v, points, normals);
}

void cmd_viewfit(menu_entry*) {
  viewer_view* v = choose_view("Select view to fit");
  if (v && fit_view(v)) update_view(v);
}

void cmd_perspect_on(menu_entry*) { perspective(1); }
void cmd_perspect_off(menu_entry*) { perspective(0); }
void cmd_perspect_toggle(menu_entry*) { perspective(-1); }

// Takes half the angle without its sign and limits it to 1 to 80 degrees, which keeps the tangent
// positive and finite. The frame diagonal comes from the height alone: at height 800 half of it is
// about 721, so a full angle of 90 degrees gives a focal distance of about 721.
void set_view_cone(viewer_view* v, float value) {
  const float a = std::min(std::max(std::fabs(value * 0.5f), kLeastHalfCone), kMostHalfCone);
  const float H = float(v->height);
  v->focal = 0.5f * std::sqrt(H * H + (kFrameAspect * H) * (kFrameAspect * H)) / std::tan(a);
}

void cmd_viewcone(menu_entry* entry) {
  if (!entry) return;
  float value = 0.0f;
  get_menu_value(entry, &value);
  viewer_view* v = choose_view("Select view");
  if (!v) return;
  Set_msg_field(kStatusField, kFrameLeft, kFrameBlank);
  set_view_cone(v, value);
  update_view(v);
}

void cmd_set_wire(menu_entry*) {
  viewer_view* p = viewer().primary_view;
  if (!p) return;
  set_flags(p, false, false);
  update_view(p);
}

// Edge mode takes precedence when both modes are set. The pattern is turned off before the redraw,
// and set_display redraws by itself, so update_view is needed just when the context stays.
void cmd_set_shade(menu_entry* e) {
  viewer_state& s = viewer();
  viewer_view* p = s.primary_view;
  if (!p) return;
  set_flags(p, false, true);
  cmd_pattern_off(e);
  if (s.edge_mode)
    set_display(ZB_EDGE);
  else if (s.gpipe_mode)
    set_display(ZB_GPIPE);
  else
    update_view(p);
}

void cmd_set_pattern(menu_entry* e) {
  viewer_state& s = viewer();
  viewer_view* p = s.primary_view;
  if (!p) return;
  set_flags(p, false, true);
  cmd_pattern_on(e);
  // Patterned shading is drawn in a software context when either special mode is set; otherwise
  // the present context is kept.
  if (s.edge_mode || s.gpipe_mode)
    set_display(ZB_SOFTWARE);
  else
    update_view(p);
}

void cmd_s_set_shade(menu_entry* e) {
  float v = 0.0f;
  get_menu_value(e, &v);
  // v starts at 0, so plain shading is the result if no value is written.
  if (v >= kSwitchValue)
    cmd_set_pattern(e);
  else
    cmd_set_shade(e);
}

void cmd_set_outline(menu_entry*) {
  viewer_state& s = viewer();
  viewer_view* p = s.primary_view;
  if (!p) return;
  set_flags(p, true, false);
  Set_msg_field(kStatusField, kFrameLeft, lookup_message("set outline"));
  // Gpipe is tested first here, unlike in cmd_set_shade, so with both modes set the outline goes
  // to the software context.
  if (s.gpipe_mode)
    set_display(ZB_SOFTWARE);
  else if (s.edge_mode)
    set_display(ZB_EDGE);
  else
    update_view(p);
}

void cmd_set_shdline(menu_entry*) {
  viewer_state& s = viewer();
  viewer_view* p = s.primary_view;
  if (!p) return;
  set_flags(p, true, true);
  Set_msg_field(kStatusField, kFrameLeft, lookup_message("set shdline"));
  // Edge mode alone does not change the context for this style.
  if (s.gpipe_mode)
    set_display(ZB_SOFTWARE);
  else
    update_view(p);
}

void cmd_s_set_outline(menu_entry* e) {
  float v = 0.0f;
  get_menu_value(e, &v);
  if (v >= kSwitchValue)
    cmd_set_shdline(e);
  else
    cmd_set_outline(e);
}

// Projects the vertical axis onto the plane across the line of sight. For d = (0,-0.6,0.8) this
// gives up = (0,0.48,0.36), perpendicular to d but of length 0.6: the result is not normalized.
bool level_view(viewer_view* v) {
  float d[3];
  view_direction(v, d);
  if (d[0] == 0.0f && d[1] == 0.0f) return false;
  const float up[3] = {-d[2] * d[0], -d[2] * d[1], d[0] * d[0] + d[1] * d[1]};
  if (vec3::is_zero(up)) return false;
  vec3::copy(v->up, up);
  follow_base_mode(v);
  return true;
}

void cmd_level(menu_entry*) {
  viewer_view* p = viewer().primary_view;
  if (p && level_view(p)) update_view(p);
}

void cmd_ugly(menu_entry*) {
  viewer_state& s = viewer();
  // Stops at the highest level without wrapping or redrawing; cmd_ugly_off goes straight back to
  // 0.
  if (s.draft_level >= DRAFT_LEVEL_MAX) return;
  ++s.draft_level;
  if (s.primary_view) update_view(s.primary_view);
}

void cmd_ugly_off(menu_entry*) {
  viewer_state& s = viewer();
  if (s.draft_level == 0) return;
  s.draft_level = 0;
  if (s.primary_view) update_view(s.primary_view);
}

void cmd_afile_write(menu_entry*) {
  viewer_state& s = viewer();
  if (!s.design) return;
  // Views and level masks go into the design before pwrf_afile_write, so the written design
  // includes them. Empty view slots are skipped.
  for (int i = 0; i < VIEWER_VIEWS && i < s.view_count; ++i)
    if (s.views[i]) save_view_to_design(s.views[i], VIEWER_VIEW_NAMES[i]);
  apply_level_masks();
  real lo[3], hi[3];
  pwrf_get_range(s.design, lo, hi);
  pwrf_afile_write(s.design);
}

void cmd_view_file_save(menu_entry*) {
  // The command loop goes on with the view windows afterwards: the views are saved into
  // the design file and their windows stay open.
  viewer_state& s = viewer();
  if (!s.design) return;
  for (int i = 0; i < VIEWER_VIEWS && i < s.view_count; ++i)
    if (s.views[i]) save_view_to_design(s.views[i], VIEWER_VIEW_NAMES[i]);
  apply_level_masks();
}
