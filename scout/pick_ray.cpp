// The pick ray of a pixel: from the eye through the pixel in perspective views, along the
// viewing direction from the pixel's place on the eye plane in parallel ones; its guide
// drawn in other views, and 3D input by a click, a locate, a depth click or typed text.

#include "scout/pick_ray.h"

#include <algorithm>

#include "forms/layer.h"
#include "rdpwrf/rdpwrf.h"
#include "scout/commands.h"
#include "scout/display_tree.h"
#include "scout/messages.h"
#include "scout/temp_draw.h"
#include "scout/view_record.h"
#include "scout/viewer_state.h"
#include "util/vec3.h"

// In perspective views every ray starts at the eye, and its direction is the pixel's offset from
// the centre along the first two rows of the rotation, plus -centre[2] along the third. In
// parallel views the offset moves the origin instead and the direction is eye to target for each
// pixel: with scale 2, a pixel 10 right of the centre starts 5 units along the first row.
void screen_to_world_ray(const viewer_view* v, int x, int y, float O[3], float D[3]) {
  const float* right = v->rot;
  const float* down = v->rot + 3;
  const float* forward = v->rot + 6;
  if (v->flags & VIEW_PERSPECTIVE) {
    const float a = float(x) - v->centre[0], b = float(y) - v->centre[1], c = -v->centre[2];
    for (int k = 0; k < 3; ++k) D[k] = right[k] * a + down[k] * b + forward[k] * c;
    vec3::copy(O, v->eye);
  } else {
    // A zero scale counts as 1, which keeps the division finite.
    const float k = v->scale != 0.0f ? 1.0f / v->scale : 1.0f;
    const float t = (float(x) - v->centre[0]) * k, u = (float(y) - v->centre[1]) * k;
    for (int i = 0; i < 3; ++i) O[i] = v->eye[i] + right[i] * t + down[i] * u;
    vec3::sub(D, v->target, v->eye);
  }
  // An eye lying on its target gives no direction; -z stands in, so that callers still get a unit
  // vector.
  if (!(vec3::normalize(D) > 0.0f)) vec3::set(D, 0.0f, 0.0f, -1.0f);
}

namespace {

constexpr int kRayLeft = 3;
constexpr int kRaySidePlanes = 4;
constexpr const char* kRayBlank = " ";

void ray_field(int field, const char* text) { Set_msg_field(field, kRayLeft, text); }

}  // namespace

// Narrows a range of t along the ray, plane by plane. A point is inside when (point - P) . N >= 0,
// so w > 0 gives a lower bound and w < 0 an upper one. From the origin along +x, a plane at x = -1
// facing +x gives t = -1 and one at x = 3 facing -x gives t = 3; the segment runs from 0 to 3.
bool pick_ray_segment(const viewer_view* v, const float O[3], const float D[3], float from[3],
                      float to[3]) {
  if (v->clip_count < kRaySidePlanes) return false;
  bool lower = false, upper = false;
  float t_min = 0.0f, t_max = 0.0f;
  for (int i = 0; i < kRaySidePlanes; ++i) {
    const float* P = v->clip_point[i];
    const float* N = v->clip_normal[i];
    const float pv = (P[0] - O[0]) * N[0] + (P[1] - O[1]) * N[1] + (P[2] - O[2]) * N[2];
    const float w = D[0] * N[0] + D[1] * N[1] + D[2] * N[2];
    if (w == 0.0f) {
      // A ray parallel to the plane is either wholly outside it or not limited by it.
      if (pv > 0.0f) return false;
      continue;
    }
    const float t = pv / w;
    if (w <= 0.0f) {
      t_max = upper ? std::min(t_max, t) : t;
      upper = true;
    } else {
      t_min = lower ? std::max(t_min, t) : t;
      lower = true;
    }
  }
  // The segment needs a bound at both ends, a range that is not empty, and a far end in front of
  // the origin.
  if (!lower || !upper || t_max < t_min || !(t_max > 0.0f)) return false;
  if (t_min < 0.0f) t_min = 0.0f;
  for (int k = 0; k < 3; ++k) {
    from[k] = O[k] + t_min * D[k];
    to[k] = O[k] + t_max * D[k];
  }
  return true;
}

void draw_pick_ray(viewer_view* v, int colour, float ox, float oy, float oz, float dx, float dy,
                   float dz) {
  const float O[3] = {ox, oy, oz}, D[3] = {dx, dy, dz};
  float a[3], b[3];
  if (!v || !v->zb || !pick_ray_segment(v, O, D, a, b)) return;
  const float p[6] = {a[0], a[1], a[2], b[0], b[1], b[2]};
  Begin_draw(v->win);
  ZBpolyline(v->zb, colour, 2, p);
  End_draw(v->win);
  Flush_draw(v->win);
}

void typed_3d_point(const char* text, const float last[3], float point[3]) {
  while (*text == ' ' || *text == '\t') ++text;
  const bool relative = *text == '+';
  if (relative) ++text;
  const char* rest = text;
  while (*rest == ' ' || *rest == '\t') ++rest;
  // A lone "+" ends here too, as a zero offset from the last point.
  if (!*rest) {
    vec3::copy(point, last);
    return;
  }
  real p[3] = {0, 0, 0};
  if (PWRF_FILE* design = viewer().design) pwrf_ascii_to_pnt(design, text, p);
  // With last at (10, 5, 0), a parsed (1, 2, 0) gives (11, 7, 0) after "+" and (1, 2, 0) without
  // it.
  for (int k = 0; k < 3; ++k) point[k] = float(p[k]) + (relative ? last[k] : 0.0f);
}

void get_3d_point(float point[3], int* reset, int* abort) {
  viewer_state& s = viewer();
  *reset = *abort = 0;
  vec3::copy(point, s.last_point);
  for (;;) {
    ray_field(3, lookup_message("3D input, enter location point"));
    viewer_view* v = nullptr;
    int x = 0, y = 0, dbl = 0, r = 0, deleted = 0;
    char text[COMMAND_BUFFER] = "";
    get_data_point(&v, &x, &y, &dbl, &r, &deleted, "location>", text);
    if (deleted) {
      *abort = 1;
      break;
    }
    if (r && !dbl) {
      *reset = 1;
      break;
    }
    if (!v) {
      typed_3d_point(text, s.last_point, point);
      break;
    }
    // A double click that finds no element falls through to the depth input below.
    if (dbl && !r) {
      display_object* found = nullptr;
      float hit[3] = {0, 0, 0};
      locate_element(v, x, y, &found, hit);
      if (found) {
        show_element_info(found);
        vec3::copy(point, hit);
        break;
      }
    }
    float O[3], D[3];
    screen_to_world_ray(v, x, y, O, D);
    if (!dbl) {
      float N[3], T[3];
      vec3::sub(N, v->eye, v->target);
      vec3::sub(T, v->target, O);
      const float dn = vec3::dot(D, N);
      if (dn == 0.0f) continue;
      // The ray meets the plane through the target, at right angles to the line of sight, where (O
      // + t * D - target) . N = 0. A ray parallel to that plane has no such t and the prompt is
      // repeated.
      const float t = vec3::dot(T, N) / dn;
      for (int k = 0; k < 3; ++k) point[k] = O[k] + t * D[k];
      break;
    }
    // The depth from a second view, the first ray drawn in the others as a guide.
    for (viewer_view* w : s.views)
      if (w && w != v && w->zb) {
        begin_temp_drawing(w);
        draw_pick_ray(w, 1, O[0], O[1], O[2], D[0], D[1], D[2]);
      }
    ray_field(3, lookup_message("3D input, enter depth point"));
    viewer_view* v2 = nullptr;
    int x2 = 0, y2 = 0, dbl2 = 0, r2 = 0, deleted2 = 0;
    get_data_point(&v2, &x2, &y2, &dbl2, &r2, &deleted2, nullptr, nullptr);
    for (viewer_view* w : s.views)
      if (w && w != v && w->zb) {
        draw_pick_ray(w, 0, O[0], O[1], O[2], D[0], D[1], D[2]);
        end_temp_drawing(w);
      }
    if (deleted2) {
      *abort = 1;
      break;
    }
    // A reset at the depth prompt drops the first ray as well and starts again from the location.
    if (r2 || !v2) continue;
    float O2[3], D2[3], a = 0.0f, b = 0.0f;
    screen_to_world_ray(v2, x2, y2, O2, D2);
    // A second ray from the same view cannot fix a depth: the two share the eye or run parallel.
    // The result lies on the first ray, at its closest approach to the second, since the two
    // clicks seldom meet exactly.
    if (v2 != v && line_closest_params(O, D, O2, D2, &a, &b)) {
      for (int k = 0; k < 3; ++k) point[k] = O[k] + a * D[k];
      break;
    }
    ray_field(4, lookup_message("Use orthogonal views"));
  }
  ray_field(4, kRayBlank);
  if (*reset || *abort) {
    ray_field(3, kRayBlank);
    return;
  }
  // Reached for accepted points alone, so a reset or abort leaves the last point as it was.
  vec3::copy(s.last_point, point);
  char shown[COMMAND_BUFFER * 2] = " ";
  if (PWRF_FILE* design = s.design) pwrf_pnt_to_ascii(design, point[0], point[1], point[2], shown);
  ray_field(3, shown);
}
