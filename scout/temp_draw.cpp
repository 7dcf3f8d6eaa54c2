// Temporary graphics: nesting of the highlight mode, segments clipped to the view's planes
// and projected to pixels, the 15-pixel cross, the view cone of another camera, the chord
// count of arcs, pictures resampled into a view (dithered on 16-colour screens) and the
// tilt of the projection plane by points in the primary view.

#include "scout/temp_draw.h"

#include <cmath>
#include <vector>

#include "forms/layer.h"
#include "forms/rgb.h"
#include "rqx/rqx.h"
#include "scout/commands.h"
#include "scout/messages.h"
#include "scout/update.h"
#include "scout/vga16.h"
#include "scout/view_record.h"
#include "scout/viewer_state.h"
#include "scout/zb/zb.h"
#include "util/vec3.h"

namespace {

constexpr uint32_t kAllPlanes = 0xFFFFFF;
constexpr int kOverlayGroup = 2;
constexpr float kFaceVisible = 0.01f;
constexpr int kConeClipPlanes = 4;
constexpr float kTwoOverPi = 0.63661977f;
constexpr float kTiltRange = 0.7853982f;  // a quarter of pi
constexpr int kMenuPlanes16 = 4, kMenuPlanes8 = 8;
constexpr int kMidGrey = 128, kMidGreyIndex = 5;
constexpr int kIndexPlaneMask = 255;
constexpr int kTempTextLeft = 3;

// Gives E relative to the eye along the three rows of rot; the third value is the depth that the
// perspective code divides by.
void view_coordinates(const viewer_view* v, const float E[3], float out[3]) {
  float d[3];
  vec3::sub(d, E, v->eye);
  for (int r = 0; r < 3; ++r) out[r] = vec3::dot(v->rot + 3 * r, d);
}

// Clamps to 0 through size - 1; the negated test also sends a NaN to 0. With size 400, 399.7 gives
// 399, and a size of 0 gives 0.
int to_pixel(float value, int size) {
  if (!(value > 0.0f)) return 0;
  const float top = float(size - 1);
  return value >= top ? (size > 0 ? size - 1 : 0) : int(value);
}

// In perspective centre[2] holds the negated scale factor: with -500, a point 1 to the side at
// depth 10 lands 50 pixels from the centre. Depth 0 cannot be divided by and goes to the centre
// itself.
void project(const viewer_view* v, const float E[3], int* x, int* y) {
  float e[3];
  view_coordinates(v, E, e);
  float px, py;
  if (v->flags & VIEW_PERSPECTIVE) {
    if (e[2] != 0.0f) {
      px = -v->centre[2] * e[0] / e[2];
      py = -v->centre[2] * e[1] / e[2];
    } else {
      px = py = 0.0f;
    }
  } else {
    px = v->scale * e[0];
    py = v->scale * e[1];
  }
  px += v->centre[0];
  py += v->centre[1];
  *x = to_pixel(px, v->width);
  *y = to_pixel(py, v->height);
}

// The world length of 15 pixels at P; 0 when none (P behind a perspective eye).
float cross_length(const viewer_view* v, const float P[3]) {
  if (v->flags & VIEW_PERSPECTIVE) {
    float e[3];
    view_coordinates(v, P, e);
    if (e[2] <= 0.0f || v->centre[2] == 0.0f) return 0.0f;
    // Projection solved backwards for a length: with centre[2] at -500 and depth 10, 15 pixels are
    // 0.3 world units.
    return float(CROSS_HALF_PIXELS) * e[2] / -v->centre[2];
  }
  return v->scale != 0.0f ? float(CROSS_HALF_PIXELS) / v->scale : 0.0f;
}

void segment(viewer_view* v, int colour, const float a[3], const float b[3]) {
  const float p[6] = {a[0], a[1], a[2], b[0], b[1], b[2]};
  ZBpolyline(v->zb, colour, 2, p);
}

bool unit(float v[3]) { return vec3::normalize(v) > 0.0f; }

}  // namespace

// Calls may nest, and just the outermost one switches the mode, so each needs its own
// end_temp_drawing. Lines go to the overlay plane if there is one; otherwise they are drawn by XOR
// and erased by drawing them again.
void begin_temp_drawing(viewer_view* v) {
  viewer_state& s = viewer();
  if (++v->temp_depth != 1) return;
  if (s.overlay_planes) {
    if (v->zb) ZBhighlight(v->zb, ZB_LINES_OVERLAY);
    Set_win_plane_mask(v->win, 0, 0);
    Set_win_plane_mask(v->win, kOverlayGroup, 1);
    Set_fg_color(v->win, kOverlayGroup, 1);
  } else {
    if (v->zb) ZBhighlight(v->zb, ZB_LINES_XOR);
    // XOR with all planes set flips each pixel bit; 256 colours give the mask 255.
    const uint32_t all = s.true_color ? kAllPlanes : uint32_t(v->colours - 1);
    Set_win_plane_mask(v->win, 0, all);
    Set_fg_color(v->win, 0, all);
  }
}

// An end without a begin is ignored. Plane masks are put back just for the overlay case, because
// the XOR case left the ordinary planes switched on.
void end_temp_drawing(viewer_view* v) {
  if (v->temp_depth == 0) return;
  if (--v->temp_depth != 0) return;
  if (v->zb) ZBhighlight(v->zb, ZB_LINES_NORMAL);
  viewer_state& s = viewer();
  if (s.overlay_planes) {
    Set_win_plane_mask(v->win, kOverlayGroup, 0);
    Set_win_plane_mask(v->win, 0, s.true_color ? kAllPlanes : uint32_t(v->colours - 1));
  }
}

// Narrows the range t_in to t_out along A-B plane by plane, then projects what is left. Returns 0
// with zeroed pixels when nothing remains.
int clip_project_segment(viewer_view* v, float ax, float ay, float az, float bx, float by, float bz,
                         int* x0, int* y0, int* x1, int* y1) {
  *x0 = *y0 = *x1 = *y1 = 0;
  const float A[3] = {ax, ay, az}, B[3] = {bx, by, bz};
  float t_in = 0.0f, t_out = 1.0f;
  for (int i = 0; i < v->clip_count; ++i) {
    float da[3], db[3];
    vec3::sub(da, A, v->clip_point[i]);
    vec3::sub(db, B, v->clip_point[i]);
    const float nA = vec3::dot(v->clip_normal[i], da), nB = vec3::dot(v->clip_normal[i], db);
    if (nA < 0.0f && nB < 0.0f) return 0;
    // The crossing lies where the signed distance is zero: nA = -1 and nB = 3 give t = 0.25, so
    // the first quarter is cut. The divisor cannot be 0, since one distance is negative and the
    // other is not.
    if (nA < 0.0f) t_in = std::fmax(t_in, nA / (nA - nB));
    if (nB < 0.0f) t_out = std::fmin(t_out, nA / (nA - nB));
    if (t_in >= t_out) return 0;
  }
  float A2[3], B2[3];
  for (int k = 0; k < 3; ++k) {
    // An end that was not cut is copied as it stands, which spares it rounding.
    A2[k] = t_in > 0.0f ? A[k] + (B[k] - A[k]) * t_in : A[k];
    B2[k] = t_out < 1.0f ? A[k] + (B[k] - A[k]) * t_out : B[k];
  }
  project(v, A2, x0, y0);
  project(v, B2, x1, y1);
  return 1;
}

// Both arms lie across the line from target to eye, so the cross faces the viewer. Nothing is
// drawn if up is parallel to that line or the point has no usable pixel length.
void draw_cross(viewer_view* v, float px, float py, float pz, int colour) {
  if (!v->zb) return;
  float D[3], R[3], U[3];
  vec3::sub(D, v->eye, v->target);
  if (!unit(D)) return;
  vec3::cross(D, v->up, R);
  if (!unit(R)) return;
  vec3::cross(D, R, U);
  if (!unit(U)) return;
  const float P[3] = {px, py, pz};
  const float s = cross_length(v, P);
  if (!(s > 0.0f)) return;
  float a[3], b[3];
  for (int k = 0; k < 3; ++k) {
    a[k] = P[k] - s * R[k];
    b[k] = P[k] + s * R[k];
  }
  segment(v, colour, a, b);
  for (int k = 0; k < 3; ++k) {
    a[k] = P[k] - s * U[k];
    b[k] = P[k] + s * U[k];
  }
  segment(v, colour, a, b);
}

// Draws camera C as a pyramid from its eye to a rectangle at its target, leaving out hidden edges.
// Returns 0 unless C is in perspective and temporary drawing is already open on v.
int draw_viewcone(viewer_view* v, const viewer_view* C, int colour) {
  if (!(C->flags & VIEW_PERSPECTIVE) || v->temp_depth == 0 || !v->zb) return 0;
  float D[3], R[3], U[3];
  vec3::sub(D, C->eye, C->target);
  const float dist = vec3::length(D);
  if (!(dist > 0.0f)) return 0;
  for (float& c : D) c /= dist;
  vec3::cross(D, C->up, R);
  if (!unit(R)) return 0;
  vec3::cross(D, R, U);
  if (!unit(U)) return 0;
  if (C->focal == 0.0f) return 0;
  // Half the width seen at the target: distance 10, width 400 and focal 800 give 2.5.
  const float hw = dist * (float(C->width) / C->focal) * 0.5f;
  const float hh = dist * (float(C->height) / C->focal) * 0.5f;
  float K[5][3];
  const float sr[4] = {1, 1, -1, -1}, su[4] = {-1, 1, 1, -1};
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k) K[i][k] = C->target[k] + sr[i] * hw * R[k] + su[i] * hh * U[k];
  // Repeating the first corner lets side i run from K[i] to K[i + 1] without a wrap.
  vec3::copy(K[4], K[0]);
  float W[3];
  if (v->flags & VIEW_PERSPECTIVE)
    vec3::sub(W, v->eye, C->eye);
  else
    vec3::sub(W, v->eye, v->target);
  unit(W);
  bool side[4];
  for (int i = 0; i < 4; ++i) {
    float a[3], b[3], n[3];
    vec3::sub(a, K[i], C->eye);
    vec3::sub(b, K[i + 1], C->eye);
    vec3::cross(a, b, n);
    unit(n);
    // D points from the target to the apex, and outward side normals lean that way, so this makes
    // them all face outwards.
    if (vec3::dot(n, D) < 0.0f) vec3::scale(n, n, -1.0f);
    side[i] = vec3::dot(W, n) > kFaceVisible;
  }
  float Wr[3];
  if (v->flags & VIEW_PERSPECTIVE)
    vec3::sub(Wr, v->eye, C->target);
  else
    vec3::copy(Wr, W);
  // True when the viewer is beyond the target rectangle, which then faces them, so its four edges
  // are drawn.
  const bool far_side = vec3::dot(Wr, D) < 0.0f;
  const int clips = v->clip_count < kConeClipPlanes ? v->clip_count : kConeClipPlanes;
  ZBclip(v->zb, clips, v->clip_point, v->clip_normal);
  Begin_draw(v->win);
  for (int i = 0; i < 4; ++i) {
    if (far_side || side[i]) segment(v, colour, K[i], K[i + 1]);
    // Slanted edge i joins side i to the side before it, and shows if either does; for i = 0 the
    // one before is side 3.
    if (side[i] || side[(i + 3) % 4]) segment(v, colour, C->eye, K[i]);
  }
  const float s = cross_length(v, C->base_point);
  if (s > 0.0f) {
    float n[3], bx[3];
    vec3::cross(C->base_x, C->base_y, n);
    vec3::copy(bx, C->base_x);
    if (unit(n) && unit(bx)) {
      const float* B = C->base_point;
      float p[5][3];
      for (int k = 0; k < 3; ++k) {
        p[0][k] = B[k] + s * n[k];
        p[1][k] = B[k] - s * n[k];
        p[2][k] = B[k] - s * bx[k];
        p[3][k] = B[k] + s * bx[k];
        p[4][k] = B[k] - s * n[k];
      }
      // One stroke: a stem along n through the base point, then a triangle whose top edge passes
      // through that point.
      ZBpolyline(v->zb, colour, 5, &p[0][0]);
    }
  }
  End_draw(v->win);
  // Restores the full set of clip planes, which was cut to at most four for the cone.
  ZBclip(v->zb, v->clip_count, v->clip_point, v->clip_normal);
  return 1;
}

int arc_segment_count(viewer_view* v, float cx, float cy, float cz, float radius1, float radius2,
                      float sweep) {
  const float r = std::fmax(std::fabs(radius1), std::fabs(radius2));
  sweep = std::fabs(sweep);
  float k;
  if (v->flags & VIEW_PERSPECTIVE) {
    const float C[3] = {cx, cy, cz};
    float e[3];
    view_coordinates(v, C, e);
    // A centre at or behind the eye gives no usable scale, so the finest division is taken.
    if (e[2] <= 0.0f) return ARC_MAX_CHORDS;
    k = -v->centre[2] / e[2];
  } else {
    k = v->scale;
  }
  const float rp = k * r;
  double n = 0.0;
  // Picks the chord angle that strays at most half a pixel from the arc: radius 100 and a full
  // circle give 6.283 / 0.2001, rounded up to 32. The radius test keeps the argument of acos in
  // range.
  if (rp > 0.5f) n = std::trunc(std::ceil(double(sweep / (2.0f * std::acos(1.0f - 0.5f / rp)))));
  if (viewer().draft_level > 1) n = std::trunc(n / 2.0);
  // Small arcs fall back to one chord per quarter turn, rounded up: a sweep of 2 radians gives 2.
  if (n < 4.0) n = std::ceil(double(sweep * kTwoOverPi));
  // Written as a negation so that a NaN also ends at the maximum before the cast to int.
  if (!(n <= double(ARC_MAX_CHORDS))) n = ARC_MAX_CHORDS;
  return n < 1.0 ? 1 : int(n);
}

// Returns 0 if the file will not open or the row buffers cannot be allocated. A read that stops
// early keeps the rows already drawn and still returns 1.
int show_image_in_view(viewer_view* v, const char* file_name) {
  GFILE* f = rqx_open_r(file_name);
  if (!f) return 0;
  // Fits the picture to the view, so each line read fills one row of the window.
  rqx_squetch_rgb_line(f, v->width, v->height);
  const size_t w = v->width > 0 ? size_t(v->width) : 0;
  std::vector<uint8_t> r, g, b, pixels;
  try {
    r.resize(w);
    g.resize(w);
    b.resize(w);
  } catch (const std::bad_alloc&) {
    rqx_close(f);
    return 0;
  }
  viewer_state& s = viewer();
  background_picture& shown = view_update().background_image;
  shown.width = v->width;
  shown.height = v->height;
  Begin_draw(v->win);
  const bool menu = v == s.menu_view;
  if (menu && s.planes == kMenuPlanes16) init_vga16_display();
  for (int y = 0; y < v->height; ++y) {
    if (rqx_get_rgb_line(f, r.data(), g.data(), b.data()) != 0) break;
    if (menu && s.planes == kMenuPlanes16) {
      put_row_vga16(v->win, 0, v->width - 1, y, r.data(), g.data(), b.data());
    } else if (menu && s.planes == kMenuPlanes8 && !s.true_color) {
      pixels.resize(w);
      for (size_t x = 0; x < w; ++x) {
        // Mid grey has a fixed index here; other colours go to the nearest palette entry.
        if (r[x] == kMidGrey && g[x] == kMidGrey && b[x] == kMidGrey)
          pixels[x] = kMidGreyIndex;
        else
          pixels[x] = uint8_t(RGB_nearest(r[x], g[x], b[x]));
      }
      Put_index_block(v->win, kIndexPlaneMask, 0, y, v->width - 1, y, pixels.data());
    } else {
      RGB_put_row(v->win, 0, v->width - 1, y, r.data(), g.data(), b.data());
    }
  }
  rqx_close(f);
  End_draw(v->win);
  Flush_draw(v->win);
  return 1;
}

// Applies each point at once and asks again until reset. A point outside v sets the tilt back to
// 0.
void tilt_projection_plane(viewer_view* v) {
  Set_msg_field(2, kTempTextLeft, lookup_message("tilt projection plane"));
  Set_msg_field(3, kTempTextLeft, lookup_message("enter point in primary view"));
  Set_msg_field(4, kTempTextLeft, lookup_message("press right button to exit"));
  for (;;) {
    viewer_view* got = nullptr;
    int x = 0, y = 0, dbl = 0, reset = 0, deleted = 0;
    get_data_point(&got, &x, &y, &dbl, &reset, &deleted, nullptr, nullptr);
    if (reset || deleted || !got) break;
    if (got == v && x >= 0 && x <= v->width && y >= 0 && y <= v->height && v->width > 0 &&
        v->height > 0) {
      // The top edge gives +pi/4, the middle 0 and the bottom -pi/4; across the view the left edge
      // gives -pi/4 and the right +pi/4.
      v->tilt[0] = -(2.0f * float(y) / float(v->height) - 1.0f) * kTiltRange;
      v->tilt[1] = (2.0f * float(x) / float(v->width) - 1.0f) * kTiltRange;
    } else {
      v->tilt[0] = v->tilt[1] = 0.0f;
    }
    v->tilt[2] = 0.0f;
    update_view(v);
  }
  for (int field = 2; field <= 4; ++field) Set_msg_field(field, kTempTextLeft, " ");
}

void cmd_bellows(menu_entry*) {
  if (viewer_view* p = viewer().primary_view) tilt_projection_plane(p);
}
