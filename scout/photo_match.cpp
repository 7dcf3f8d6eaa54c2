// Space resection for photo match: starting angles from the current camera, the design
// matrix of the linearised collinearity equations, the normal equations inverted by
// Gauss-Jordan elimination with full pivoting, and the camera moved to the solution; the
// "@photo match" pairing in the primary view and the applying of a view's photo-match data.

#include "scout/photo_match.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "forms/layer.h"
#include "scout/camera.h"
#include "scout/commands.h"
#include "scout/image_pane.h"
#include "scout/messages.h"
#include "scout/pick_ray.h"
#include "scout/update.h"
#include "scout/view_record.h"
#include "scout/viewer_state.h"

namespace {

// Finds the camera pose that puts known model points on given view pixels and moves the primary
// view there. The command gathers the pairs by mouse and photo_match_apply takes them from a
// record; both then hand the solver at least three pairs, with the current eye, direction and up
// as first guess. They pass copies of the pose, so a failed match leaves the camera as it was.
constexpr int kPmUnknowns = 6;
constexpr int kPmStoragePoints = 10;
// Size of the solver's pixel arrays; photo_match_solve rejects larger sets, so
// PHOTO_MATCH_MOST_PAIRS must not exceed it.
constexpr int kPmMostIterations = 40;
constexpr double kPmAngleLimit = 10;
constexpr double kPmConverged = 0.00001;
constexpr double kPmStartOmega = 0.5;
constexpr double kPmLensFrame = 21.6333;  // half the diagonal of a 36 x 24 mm frame
constexpr float kPmLeastAngle = 0.017453292f, kPmMostAngle = 1.3962634f;  // 1 and 80 degrees
constexpr int kPmLeft = 3;
constexpr const char* kPmBlank = " ";

double pm_len(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
void pm_cross(const double a[3], const double b[3], double out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// Inverts a 6 x 6 matrix in place by Gauss-Jordan elimination with full pivoting: the
// pivot is the largest element among the rows and columns not yet pivoted, brought onto
// the diagonal by a row swap; the swaps come back as column swaps at the end. False when
// no non-zero pivot is left (a singular system).
bool pm_invert(double a[kPmUnknowns][kPmUnknowns]) {
  int pivot_row[kPmUnknowns], pivot_col[kPmUnknowns];
  // One flag serves for both row and column, because the swap puts each pivot on the diagonal at
  // its column's index.
  bool done[kPmUnknowns] = {};
  for (int step = 0; step < kPmUnknowns; ++step) {
    int pr = -1, pc = -1;
    double best = 0;
    for (int i = 0; i < kPmUnknowns; ++i) {
      if (done[i]) continue;
      for (int j = 0; j < kPmUnknowns; ++j) {
        if (done[j] || a[i][j] == 0) continue;
        if (pr < 0 || a[i][j] > best) {
          best = a[i][j];
          pr = i;
          pc = j;
        }
      }
    }
    if (pr < 0) return false;
    done[pc] = true;
    pivot_row[step] = pr;
    pivot_col[step] = pc;
    if (pr != pc)
      for (int j = 0; j < kPmUnknowns; ++j) std::swap(a[pr][j], a[pc][j]);
    const double p = a[pc][pc];
    // The inverse is built in the matrix's own storage: setting the pivot to 1 before the division
    // leaves 1 / p there, and zeroing the pivot column of the other rows before the subtraction
    // leaves -f / p.
    a[pc][pc] = 1;
    for (int j = 0; j < kPmUnknowns; ++j) a[pc][j] /= p;
    for (int i = 0; i < kPmUnknowns; ++i) {
      if (i == pc) continue;
      const double f = a[i][pc];
      a[i][pc] = 0;
      for (int j = 0; j < kPmUnknowns; ++j) a[i][j] -= a[pc][j] * f;
    }
  }
  // Swapping rows of a matrix swaps columns of its inverse, so the swaps are undone on columns,
  // last one first.
  for (int step = kPmUnknowns - 1; step >= 0; --step)
    if (pivot_row[step] != pivot_col[step])
      for (int i = 0; i < kPmUnknowns; ++i)
        std::swap(a[i][pivot_row[step]], a[i][pivot_col[step]]);
  return true;
}

void pm_clear(int field) { Set_msg_field(field, kPmLeft, kPmBlank); }

}  // namespace

// Solves the rotation rows of photo_match_solve for their angles: row 0 is right, row 1 up, row 2
// minus the direction. Looking along -z with up along +y gives three zeros. The direction must be
// neither zero nor parallel to up, or a divisor is zero.
void photo_match_start_angles(const float direction[3], const float up[3], double* omega,
                              double* phi, double* kappa) {
  const double d[3] = {direction[0], direction[1], direction[2]};
  const double u[3] = {up[0], up[1], up[2]};
  const double dl = pm_len(d);
  *phi = std::asin(-d[0] / dl);
  double r[3];
  pm_cross(d, u, r);
  const double s = std::sin(*phi);
  // Looking straight along the x axis makes cos(phi) zero, and only omega + kappa (kappa - omega
  // at -1) can be told from the matrix. Omega is therefore fixed at 0.5 and kappa takes the rest.
  if (s == 1) {
    *omega = kPmStartOmega;
    *kappa = std::asin(r[1] / pm_len(r)) - kPmStartOmega;
  } else if (s == -1) {
    *omega = kPmStartOmega;
    *kappa = std::asin(r[1] / pm_len(r)) + kPmStartOmega;
  } else {
    double u2[3];
    pm_cross(r, d, u2);
    *omega = std::atan2(d[1] / dl, -d[2] / dl);
    *kappa = std::atan2(-u2[0] / pm_len(u2), r[0] / pm_len(r));
  }
}

// Each pair gives two equations for six unknowns, so three pairs are the least and more are fitted
// by least squares. Returns 0 with the pose untouched when the count is out of range, an angle
// passes 10 radians, a point has q 0, the matrix is singular or 40 rounds do not settle.
int photo_match_solve(float position[3], float direction[3], float up[3], int count,
                      const float (*model)[3], float focal, const int* image_x,
                      const int* image_y, int image_width, int image_height) {
  if (count < 3 || count > kPmStoragePoints) return 0;
  double xs[kPmStoragePoints], ys[kPmStoragePoints];
  for (int i = 0; i < count; ++i) {
    // Pixels become offsets from the centre with y upwards; for 640 x 480, pixel 319, 239 becomes
    // 0, 0.
    xs[i] = image_x[i] + (1 - image_width) / 2;
    ys[i] = (image_height - 1) / 2 - image_y[i];
  }
  double w = 0, p = 0, k = 0;
  photo_match_start_angles(direction, up, &w, &p, &k);
  double xl = position[0], yl = position[1], zl = position[2];
  const double f = focal;
  double m[3][3] = {};
  for (int iteration = 0;; ++iteration) {
    if (iteration >= kPmMostIterations) return 0;
    if (std::fabs(w) > kPmAngleLimit || std::fabs(p) > kPmAngleLimit || std::fabs(k) > kPmAngleLimit)
      return 0;
    const double cw = std::cos(w), sw = std::sin(w), cp = std::cos(p), sp = std::sin(p),
                 ck = std::cos(k), sk = std::sin(k);
    m[0][0] = ck * cp;
    m[0][1] = ck * sp * sw + sk * cw;
    m[0][2] = sw * sk - cw * ck * sp;
    m[1][0] = -cp * sk;
    m[1][1] = ck * cw - sw * sp * sk;
    m[1][2] = cw * sp * sk + ck * sw;
    m[2][0] = sp;
    m[2][1] = -cp * sw;
    m[2][2] = cp * cw;
    double n[kPmUnknowns][kPmUnknowns] = {}, t[kPmUnknowns] = {};
    for (int i = 0; i < count; ++i) {
      const double dx = model[i][0] - xl, dy = model[i][1] - yl, dz = model[i][2] - zl;
      const double r = m[0][0] * dx + m[0][1] * dy + m[0][2] * dz;
      const double s = m[1][0] * dx + m[1][1] * dy + m[1][2] * dz;
      // q runs against the view direction, so points ahead have it negative and a perfect match
      // has x = -f * r / q: with f 500, a point 2 to the right and 10 ahead has r 2, q -10 and x
      // 100.
      const double q = m[2][0] * dx + m[2][1] * dy + m[2][2] * dz;
      if (q == 0) return 0;
      const double x = xs[i], y = ys[i];
      const double xq = x / q, yq = y / q, fq = f / q;
      // Derivatives of x * q + f * r, divided by q, in the order omega, phi, kappa, xl, yl, zl; b2
      // does the same with y and s. The corrections are added in this order.
      const double b1[kPmUnknowns] = {
          xq * (m[2][1] * dz - m[2][2] * dy) + fq * (m[0][1] * dz - m[0][2] * dy),
          xq * (dx * cp + dy * sw * sp - dz * cw * sp) +
              fq * (-dx * sp * ck + dy * sw * cp * ck - dz * cw * cp * ck),
          fq * s,
          -(xq * m[2][0] + fq * m[0][0]),
          -(xq * m[2][1] + fq * m[0][1]),
          -(xq * m[2][2] + fq * m[0][2])};
      const double j = -(x + f * r / q);
      const double b2[kPmUnknowns] = {
          yq * (m[2][1] * dz - m[2][2] * dy) + fq * (m[1][1] * dz - m[1][2] * dy),
          yq * (dx * cp + dy * sw * sp - dz * cw * sp) +
              fq * (dx * sp * sk - dy * sw * cp * sk + dz * cw * cp * sk),
          -fq * r,
          -(yq * m[2][0] + fq * m[1][0]),
          -(yq * m[2][1] + fq * m[1][1]),
          -(yq * m[2][2] + fq * m[1][2])};
      const double kk = -(y + f * s / q);
      for (int a = 0; a < kPmUnknowns; ++a) {
        for (int b = 0; b < kPmUnknowns; ++b) n[a][b] += b1[a] * b1[b] + b2[a] * b2[b];
        t[a] += b1[a] * j + b2[a] * kk;
      }
    }
    if (!pm_invert(n)) return 0;
    double c[kPmUnknowns] = {};
    for (int a = 0; a < kPmUnknowns; ++a)
      for (int b = 0; b < kPmUnknowns; ++b) c[a] += n[a][b] * t[b];
    w += c[0];
    p += c[1];
    k += c[2];
    xl += c[3];
    yl += c[4];
    zl += c[5];
    bool done = true;
    // The negated less-than makes a NaN count as not converged, so the round limit ends the loop.
    for (double v : c)
      if (!(std::fabs(v) < kPmConverged)) done = false;
    if (done) break;
  }
  up[0] = float(m[1][0]);
  up[1] = float(m[1][1]);
  up[2] = float(m[1][2]);
  direction[0] = float(-m[2][0]);
  direction[1] = float(-m[2][1]);
  direction[2] = float(-m[2][2]);
  position[0] = float(xl);
  position[1] = float(yl);
  position[2] = float(zl);
  return 1;
}

int photo_match_view_pixel(int view_size, int image_size, int pixel) {
  // A one-pixel image has no span to stretch: its pixel is the view's first.
  if (image_size <= 1) return 0;
  // For a view of 800 and an image of 401, pixel 200 lands on 800 / 400 * 200 = 400.
  return int(std::trunc(double(view_size) / double(image_size - 1) * pixel));
}

// Half the diagonal of a 3:2 frame of the view's height, over the tangent of the lens's half
// angle: 50 mm at height 480 gives 432.67 / 0.43267, about 1000 pixels. The clamp keeps the
// tangent positive and finite; a 0 mm lens counts as 80 degrees.
float photo_match_lens_focal(int view_height, double lens_mm) {
  float a = float(std::fabs(std::atan2(kPmLensFrame, lens_mm)));
  a = a < kPmLeastAngle ? kPmLeastAngle : a > kPmMostAngle ? kPmMostAngle : a;
  const float h = float(view_height);
  return 0.5f * std::sqrt(h * h + (1.5f * h) * (1.5f * h)) / std::tan(a);
}

void photo_match_move_camera(viewer_view* v, const float position[3], const float direction[3],
                             const float up[3], float distance) {
  for (int i = 0; i < 3; ++i) {
    v->eye[i] = position[i];
    v->up[i] = up[i];
    v->target[i] = position[i] + direction[i] * distance;
  }
}

namespace {
float pm_distance(const viewer_view* v) {
  const float d[3] = {v->target[0] - v->eye[0], v->target[1] - v->eye[1], v->target[2] - v->eye[2]};
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}
// Returns the distance from eye to target; when it is 0 the vector is zero too and the callers
// stop.
float pm_direction(const viewer_view* v, float out[3]) {
  const float d = pm_distance(v);
  for (int i = 0; i < 3; ++i) out[i] = d > 0 ? (v->target[i] - v->eye[i]) / d : 0.0f;
  return d;
}
}  // namespace

void cmd_at_photo_match(menu_entry*) {
  viewer_state& s = viewer();
  viewer_view* p = s.primary_view;
  const background_picture& bg = view_update().background_image;
  if (!p) return;
  if (bg.planes.empty()) {
    Set_msg_field(3, kPmLeft, lookup_message("background image not loaded"));
    return;
  }
  Set_msg_field(1, kPmLeft, lookup_message("photo match"));
  float model[PHOTO_MATCH_MOST_PAIRS][3] = {};
  int px[PHOTO_MATCH_MOST_PAIRS] = {}, py[PHOTO_MATCH_MOST_PAIRS] = {};
  int n = 0;
  char buffer[COMMAND_BUFFER] = "";
  while (n < PHOTO_MATCH_MOST_PAIRS) {
    Set_msg_field(2, kPmLeft, lookup_message("select point in background image"));
    Set_msg_field(3, kPmLeft, lookup_message("reset to continue"));
    viewer_view* view = nullptr;
    int x = 0, y = 0, dbl = 0, reset = 0, deleted = 0;
    buffer[0] = 0;
    get_data_point(&view, &x, &y, &dbl, &reset, &deleted, nullptr, buffer);
    if (reset || deleted) break;
    // A point in another view is ignored. A pair is stored only when both halves are given: a
    // reset at the model point drops the image point, and an abort ends picking but still solves
    // with the pairs so far.
    if (view != p) continue;
    Set_msg_field(2, kPmLeft, lookup_message("select corresponding point on model"));
    float point[3] = {};
    int reset3 = 0, abort3 = 0;
    get_3d_point(point, &reset3, &abort3);
    if (abort3) break;
    if (reset3) continue;
    px[n] = x;
    py[n] = y;
    std::memcpy(model[n], point, sizeof point);
    ++n;
  }
  pm_clear(2);
  pm_clear(3);
  if (n < 3) return;
  float dir[3];
  const float d = pm_direction(p, dir);
  if (d == 0) return;
  float pos[3] = {p->eye[0], p->eye[1], p->eye[2]}, up[3] = {p->up[0], p->up[1], p->up[2]};
  if (photo_match_solve(pos, dir, up, n, model, p->focal, px, py, p->width, p->height)) {
    photo_match_move_camera(p, pos, dir, up, d);
    update_view(p);
  } else {
    Set_msg_field(3, kPmLeft, lookup_message("photo match failed"));
  }
}

// Without a file it just redraws, and without monuments it just shows the picture. Otherwise the
// picture is loaded before the matching, so a failed match does not undo it.
void photo_match_apply(PHOTO_MATCH* data) {
  viewer_state& s = viewer();
  viewer_view* p = s.primary_view;
  if (!p) return;
  if (!data || !data->image_file || !data->image_file[0]) {
    update_view(p);
    return;
  }
  char text[300];
  if (!data->monuments) {
    std::snprintf(text, sizeof text, lookup_format("Background Image %s"), data->image_file);
    Set_msg_field(3, kPmLeft, text);
    load_background_image(data->image_file);
    update_view(p);
    return;
  }
  std::snprintf(text, sizeof text, lookup_format("Photo Match to %s"), data->image_file);
  Set_msg_field(3, kPmLeft, text);
  load_background_image(data->image_file);
  update_view(p);
  int image_w = 0, image_h = 0;
  image_file_size(data->image_file, &image_w, &image_h);
  float model[PHOTO_MATCH_MOST_PAIRS][3] = {};
  int px[PHOTO_MATCH_MOST_PAIRS] = {}, py[PHOTO_MATCH_MOST_PAIRS] = {};
  int n = 0;
  for (PWRF_MONUMENT* m = data->monuments; m && n < PHOTO_MATCH_MOST_PAIRS; m = m->next, ++n) {
    // The record's pixels belong to the image file, while the solver works with the view's focal
    // and size, so both coordinates are stretched here.
    px[n] = photo_match_view_pixel(p->width, image_w, int(m->pixel[0]));
    py[n] = photo_match_view_pixel(p->height, image_h, int(m->pixel[1]));
    for (int i = 0; i < 3; ++i) model[n][i] = float(m->location[i]);
  }
  pm_clear(2);
  pm_clear(3);
  if (n < 3) {
    Set_msg_field(3, kPmLeft, lookup_message("Photo Match Failed - Need at least 3 points"));
    return;
  }
  float dir[3];
  const float d = pm_direction(p, dir);
  if (d == 0) {
    Set_msg_field(3, kPmLeft, lookup_message("photo match failed @ 1"));
    return;
  }
  float pos[3] = {p->eye[0], p->eye[1], p->eye[2]}, up[3] = {p->up[0], p->up[1], p->up[2]};
  if (!photo_match_solve(pos, dir, up, n, model, p->focal, px, py, p->width, p->height)) {
    Set_msg_field(3, kPmLeft, lookup_message("photo match failed @ 2"));
    return;
  }
  photo_match_move_camera(p, pos, dir, up, d);
  // Has to follow the move, or the base point would take the old eye.
  std::memcpy(p->base_point, p->eye, sizeof p->base_point);
  update_camera_axes(p);
  level_camera(p);
  update_view(p);
}
