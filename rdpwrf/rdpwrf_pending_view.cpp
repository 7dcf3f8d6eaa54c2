// Small versions of the view operations the passes call, until the full view code is in:
// the view "$scout" from the design header, its camera, and no parameter lists or
// animation.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qzprintf/qzprintf.h"
#include "rdpwrf/rdpwrf_int.h"

namespace {

// Scales v to length one in place. A zero vector has no direction and is left as it is, which
// avoids a division by zero.
void unit(double v[3]) {
  double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (len > 0)
    for (int k = 0; k < 3; k++) v[k] /= len;
}

// Exact comparison on purpose of choosing a fallback axis: a vector that is merely very short
// still counts as a direction and gets normalized.
bool zero(const double v[3]) { return v[0] == 0 && v[1] == 0 && v[2] == 0; }

void cross(const double a[3], const double b[3], double out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

}  // namespace

// The view "$scout" from the camera of the design header's first displayed view.
void pwrf_view_type9_load(PWRF_FILE* f, PWRF_ELEMENT* el) {
  if (!f || !el) return;
  PWRF_VIEW* v = nullptr;
  // v stays null when the search finds no such view. An existing view is refilled in place, so
  // loading twice does not add a second entry to the list.
  pwrf_view_search(f->views, "$scout", &v);
  bool fresh = !v;
  if (fresh) {
    v = (PWRF_VIEW*)std::calloc(1, sizeof(PWRF_VIEW));
    if (!v) return;
    std::strcpy(v->name, "$scout");
  }
  int32_t width = 0, height = 0;
  real distance = 0;
  pwrf_type9_loadv(el, v->eye_point, v->target_point, v->up_vector, &width, &height,
                   &distance);
  v->x_pixels = (int16_t)width;
  v->y_pixels = (int16_t)height;
  v->ep_to_screen_dis = distance;
  v->aspect = 0;
  // Bit 0 is what pwrf_view_get_descr reports as perspective. It is set only when pwrf_view_pref
  // is negative.
  v->flags = pwrf_view_pref >= 0 ? 0 : 1;
  for (int k = 0; k < 3; k++) {
    v->tilt_vector[k] = 0;
    // The sun vector runs from the target towards the eye, so it starts out along the line of
    // sight.
    v->sun_vector[k] = v->eye_point[k] - v->target_point[k];
  }
  v->ambient = 1;
  v->brightness = 1;
  v->fog = 0;
  v->frame = 0;
  v->plist = nullptr;
  double n[3], up[3], r[3], s[3];
  for (int k = 0; k < 3; k++) {
    n[k] = (double)v->eye_point[k] - v->target_point[k];
    up[k] = v->up_vector[k];
  }
  // Eye and target coincide, so there is no line of sight; the z axis stands in to keep the frame
  // defined.
  if (zero(n)) n[2] = 1;
  unit(n);
  // Right-handed screen frame with n pointing back at the eye. With up = (0,1,0) and n = (0,0,1),
  // r becomes (1,0,0) and s becomes (0,1,0).
  cross(up, n, r);
  // r vanishes when up is zero or parallel to n. If n itself lies along x, this fallback makes s
  // vanish too, which the test on s below catches.
  if (zero(r)) r[0] = 1;
  unit(r);
  cross(n, r, s);
  if (zero(s)) s[1] = 1;
  unit(s);
  for (int k = 0; k < 3; k++) {
    v->base_x_vector[k] = (real)r[k];
    v->base_y_vector[k] = (real)s[k];
    v->base_point[k] = v->eye_point[k];
  }
  // Only a new view is linked, at the head of the list and after its fields are filled; a reused
  // one keeps its place.
  if (fresh) {
    v->next = f->views;
    f->views = v;
  }
}

// Viewports come only from drawing readers, which this build does not have.
void pwrf_view_dxfvport_load(PWRF_FILE*, PWRF_ELEMENT*) {}

// Every output pointer may be null. The simple values are written first, so when the camera has no
// usable direction the function returns with rotation and eye_pixels untouched.
void pwrf_view_extract(PWRF_VIEW* view, real rotation[9], real eye[3], real eye_pixels[3],
                       int32_t* width, int32_t* height, real sun[3], real* ambient,
                       real* fog) {
  if (!view) return;
  for (int k = 0; k < 3; k++) {
    if (eye) eye[k] = view->eye_point[k];
    if (sun) sun[k] = view->sun_vector[k];
  }
  if (width) *width = view->x_pixels;
  if (height) *height = view->y_pixels;
  if (ambient) *ambient = view->ambient;
  if (fog) *fog = view->fog;
  double d[3], up[3], x[3], y[3];
  for (int k = 0; k < 3; k++) {
    d[k] = (double)view->target_point[k] - view->eye_point[k];
    up[k] = view->up_vector[k];
  }
  if (zero(d)) return;
  unit(d);
  // x points right and y points down, opposite to up. Looking along d = (0,0,-1) with up = (0,1,0)
  // gives x = (1,0,0) and y = (0,-1,0).
  cross(d, up, x);
  if (zero(x)) return;
  unit(x);
  cross(d, x, y);
  unit(y);
  double c[9] = {x[0], x[1], x[2], y[0], y[1], y[2], d[0], d[1], d[2]};
  // tilt: rotation by -theta about (tx, ty, 0) in camera coordinates
  double k9[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double tx = view->tilt_vector[0], ty = view->tilt_vector[1];
  // The length of the tilt vector is the angle in radians and its direction is the axis. With no
  // tilt k9 stays the identity.
  double theta = std::sqrt(tx * tx + ty * ty);
  if (theta > 0) {
    double ax = tx / theta, ay = ty / theta, cs = std::cos(theta), sn = -std::sin(theta);
    double a[3] = {ax, ay, 0};
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++) {
        double v = (1 - cs) * a[i] * a[j] + (i == j ? cs : 0);
        // the cross-product part of the rotation
        if (i == 0 && j == 1) v -= sn * a[2];
        if (i == 0 && j == 2) v += sn * a[1];
        if (i == 1 && j == 0) v += sn * a[2];
        if (i == 1 && j == 2) v -= sn * a[0];
        if (i == 2 && j == 0) v -= sn * a[1];
        if (i == 2 && j == 1) v += sn * a[0];
        k9[3 * i + j] = v;
      }
  }
  if (rotation)
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++) {
        double v = 0;
        // The camera frame is applied first and the tilt second, so the order of the product
        // matters.
        for (int m = 0; m < 3; m++) v += k9[3 * i + m] * c[3 * m + j];
        rotation[3 * i + j] = (real)v;
      }
  if (eye_pixels) {
    // The eye sits at minus the screen distance along the tilted axis. Untilted, a 640 by 480 view
    // gives (320, 240, -distance).
    double e = -(double)view->ep_to_screen_dis;
    eye_pixels[0] = (real)(view->x_pixels / 2 + k9[2] * e);
    eye_pixels[1] = (real)(view->y_pixels / 2 + k9[5] * e);
    eye_pixels[2] = (real)(k9[8] * e);
  }
}

void pwrf_view_fix_plist(PWRF_VIEW*) {}

// Each output is optional, and a null view leaves them all as the caller set them.
void pwrf_view_get_descr(PWRF_VIEW* view, real eye[3], real target[3], real up[3],
                         real tilt[3], int* width, int* height, real* distance,
                         int* perspective) {
  if (!view) return;
  for (int k = 0; k < 3; k++) {
    if (eye) eye[k] = view->eye_point[k];
    if (target) target[k] = view->target_point[k];
    if (up) up[k] = view->up_vector[k];
    if (tilt) tilt[k] = view->tilt_vector[k];
  }
  if (width) *width = view->x_pixels;
  if (height) *height = view->y_pixels;
  if (distance) *distance = view->ep_to_screen_dis;
  if (perspective) *perspective = view->flags & 1;
}

// The vector is stored as given, without normalizing. Loading the design header into the same view
// again overwrites it.
void pwrf_view_set_sun(PWRF_VIEW* view, real x, real y, real z) {
  if (!view) return;
  view->sun_vector[0] = x;
  view->sun_vector[1] = y;
  view->sun_vector[2] = z;
}

void pwrf_view_tween_init(PWRF_VIEW*, int, int) {}
