// Animation between key views: the views of a list whose frame numbers mark them as
// keys are interpolated, field by field, by the cubic B-spline through every key at its
// frame with a zero second derivative at both ends (the natural cubic spline), and one
// in-between view is built per frame. The key views themselves are never changed.
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "qzprintf/qzprintf.h"
#include "rdpwrf/rdpwrf_int.h"
#include "util/vec3.h"

namespace {

constexpr int ORDER = 4;  // cubic

// Fields solved per key, in order; the parameter values follow them.
enum Field {
  EYE_X, EYE_Y, EYE_Z,
  TARGET_X, TARGET_Y, TARGET_Z,
  UP_X, UP_Y, UP_Z,
  SUN_X, SUN_Y, SUN_Z,
  TILT_X, TILT_Y, TILT_Z,
  DISTANCE, AMBIENT, FOG, BRIGHTNESS,
  FIELD_COUNT
};

real* field_of(PWRF_VIEW* v, int field) {
  switch (field) {
    case EYE_X: case EYE_Y: case EYE_Z: return &v->eye_point[field - EYE_X];
    case TARGET_X: case TARGET_Y: case TARGET_Z: return &v->target_point[field - TARGET_X];
    case UP_X: case UP_Y: case UP_Z: return &v->up_vector[field - UP_X];
    case SUN_X: case SUN_Y: case SUN_Z: return &v->sun_vector[field - SUN_X];
    case TILT_X: case TILT_Y: case TILT_Z: return &v->tilt_vector[field - TILT_X];
    case DISTANCE: return &v->ep_to_screen_dis;
    case AMBIENT: return &v->ambient;
    case FOG: return &v->fog;
    default: return &v->brightness;
  }
}

struct Animation {
  bool ready = false;
  std::vector<PWRF_VIEW*> keys;       // sorted by frame
  int32_t first = 0, last = 0;
  int64_t current = 0;                // may step one past the last frame
  std::vector<double> knots;          // n + 6
  int params = 0;                     // parameter values interpolated per view
  std::vector<double> control;        // (FIELD_COUNT + params) rows of n + 2 points
  PWRF_VIEW tween{};
};
Animation anim;

void drop_animation() {
  anim.ready = false;
  anim.keys.clear();
  anim.knots.clear();
  anim.control.clear();
  anim.params = 0;
}

// Basis function i (1 .. n + 2) of order 4 at t, on the knots from the fourth one on.
double basis(int i, double t) {
  int n = (int)anim.keys.size();
  return bspline_blend_u(ORDER, i, t, anim.knots.data() + 3, n - 1);
}

double basis_dd(int i, double t) {
  int n = (int)anim.keys.size();
  return bspline_DDblend_u(ORDER, i, t, anim.knots.data() + 3, n - 1);
}

// Key k's value of row r of the interpolation: a view field, or a parameter value (the
// current value of that parameter when the key carries none).
double key_value(int k, int r, const std::vector<double>& current) {
  PWRF_VIEW* v = anim.keys[(size_t)k];
  if (r < FIELD_COUNT) return (double)*field_of(v, r);
  int j = r - FIELD_COUNT;
  if (v->plist && j < v->plist->count) return (double)v->plist->values[j];
  return j < (int)current.size() ? current[(size_t)j] : 0.0;
}

// The current value of every view-command parameter, in list order.
std::vector<double> current_parameters(int count) {
  std::vector<double> values((size_t)count, 0.0);
  if (!pwrf_master || count <= 0) return values;
  PWRF_QZXCMD* node = nullptr;
  for (int i = 0; i < count; i++) {
    const char* name = nullptr;
    real value = 0;
    PWRF_QZXCMD* next = nullptr;
    pwrf_next_qzxcmd(pwrf_master, &node, &name, &value, &next);
    if (!node) break;
    values[(size_t)i] = (double)value;
    if (!next) break;
    node = next;
  }
  return values;
}

bool collect_keys(PWRF_VIEW* list, int32_t first, int32_t last) {
  for (PWRF_VIEW* v = list; v; v = v->next)
    if (v->frame >= first && v->frame <= last) anim.keys.push_back(v);
  size_t n = anim.keys.size();
  if (n < 2) return false;
  for (size_t i = 0; i + 1 < n; i++) {
    size_t low = i;
    for (size_t j = i + 1; j < n; j++)
      if (anim.keys[j]->frame < anim.keys[low]->frame) low = j;
    std::swap(anim.keys[i], anim.keys[low]);
  }
  return true;
}

bool solve(const std::vector<double>& current) {
  int n = (int)anim.keys.size();
  anim.knots.resize((size_t)n + 6);
  for (int k = 0; k < n + 6; k++) {
    int key = k - 3 < 0 ? 0 : (k - 3 > n - 1 ? n - 1 : k - 3);
    anim.knots[(size_t)k] = anim.keys[(size_t)key]->frame;
  }
  const int rows = n + 2;
  std::vector<double> matrix((size_t)rows * 3, 0.0);
  auto row = [&matrix](int r) { return &matrix[(size_t)r * 3]; };
  row(0)[1] = 1;
  double f0 = anim.knots[3], fl = anim.knots[(size_t)n + 2];
  for (int c = 0; c < 3; c++) row(1)[c] = basis_dd(1 + c, f0);
  for (int k = 1; k <= n - 2; k++) {
    double fk = anim.keys[(size_t)k]->frame;
    for (int c = 0; c < 3; c++) row(k + 1)[c] = basis(k + 1 + c, fk);
  }
  for (int c = 0; c < 3; c++) row(n)[c] = basis_dd(n + c, fl);
  row(n + 1)[1] = 1;

  // A key without fog stands for fog far away: 100 times the largest fog of the keys.
  double far_fog = 0;
  for (PWRF_VIEW* v : anim.keys)
    if (v->fog > far_fog) far_fog = v->fog;
  far_fog *= 100;

  const int solved = FIELD_COUNT + anim.params;
  anim.control.assign((size_t)solved * (size_t)rows, 0.0);
  std::vector<double> rhs((size_t)rows, 0.0);
  for (int r = 0; r < solved; r++) {
    auto value = [&](int k) {
      double x = key_value(k, r, current);
      return r == FOG && x == 0 ? far_fog : x;
    };
    rhs[0] = value(0);
    rhs[1] = 0;
    for (int k = 1; k <= n - 2; k++) rhs[(size_t)k + 1] = value(k);
    rhs[(size_t)n] = 0;
    rhs[(size_t)n + 1] = value(n - 1);
    const auto* m = reinterpret_cast<const double(*)[3]>(matrix.data());
    if (!tridiag_solve(rows, m, rhs.data(), &anim.control[(size_t)r * (size_t)rows]))
      return false;
  }
  return true;
}

void clamp_at_zero(real* v) {
  if (*v < 0) *v = 0;
}

}  // namespace

int pwrf_view_tween_init(PWRF_VIEW* list, int32_t first_frame, int32_t last_frame) {
  drop_animation();
  try {
    if (!collect_keys(list, first_frame, last_frame)) {
      drop_animation();
      return 0;
    }
    // Two keys on one frame leave the curve no way through both.
    for (size_t i = 0; i + 1 < anim.keys.size(); i++)
      if (anim.keys[i]->frame == anim.keys[i + 1]->frame) {
        qz_printf(2, "views %s and %s share key frame %d: no animation\n",
                  anim.keys[i]->name, anim.keys[i + 1]->name, (int)anim.keys[i]->frame);
        drop_animation();
        return 0;
      }
    anim.params = pwrf_have_qzxcmds ? (int)pwrf_view_param_count() : 0;
    std::vector<double> current = current_parameters(anim.params);
    if (!solve(current)) {
      qz_printf(2, "key views cannot be interpolated: no animation\n");
      drop_animation();
      return 0;
    }
  } catch (const std::bad_alloc&) {
    qz_printf(1, "out of memory building the animation\n");
    drop_animation();
    return 0;
  }
  PWRF_PLIST* own = anim.tween.plist;
  if (own && own->count < anim.params) {
    std::free(own);  // made for fewer parameters; the next tween makes a new one
    own = nullptr;
  }
  anim.tween = *anim.keys[0];
  anim.tween.next = nullptr;
  anim.tween.plist = own;
  anim.first = anim.keys.front()->frame;
  anim.last = anim.keys.back()->frame;
  anim.current = anim.first;
  anim.ready = true;
  return 1;
}

void pwrf_view_next_tween(PWRF_VIEW** out) {
  if (!out) return;
  *out = nullptr;
  if (!anim.ready || anim.current > anim.last) return;
  PWRF_VIEW& tw = anim.tween;
  if (anim.params > 0 && !tw.plist) {
    tw.plist = (PWRF_PLIST*)std::calloc(1, sizeof(PWRF_PLIST) + sizeof(real) * (size_t)anim.params);
    if (tw.plist) {
      tw.plist->values = (real*)(tw.plist + 1);
      tw.plist->count = anim.params;
      tw.plist->names = nullptr;
    }
  }
  const int32_t t = (int32_t)anim.current;
  tw.frame = t;
  PWRF_VIEW* before = anim.keys.front();
  for (PWRF_VIEW* k : anim.keys)
    if (k->frame <= t) before = k;
  tw.photo_match = before->photo_match;
  anim.current++;
  std::memset(tw.name, 0, sizeof tw.name);
  std::strcpy(tw.name, "tween");

  const int n = (int)anim.keys.size();
  const size_t rows = (size_t)n + 2;
  const int params = tw.plist ? (tw.plist->count < anim.params ? tw.plist->count : anim.params) : 0;
  for (int f = 0; f < FIELD_COUNT; f++) *field_of(&tw, f) = 0;
  for (int j = 0; j < params; j++) tw.plist->values[j] = 0;
  for (int i = 1; i <= n + 2; i++) {
    double b = basis(i, (double)t);
    if (b == 0) continue;
    for (int f = 0; f < FIELD_COUNT; f++) {
      real* v = field_of(&tw, f);
      *v = (real)((double)*v + b * anim.control[(size_t)f * rows + (size_t)(i - 1)]);
    }
    for (int j = 0; j < params; j++)
      tw.plist->values[j] = (real)((double)tw.plist->values[j] +
                                   b * anim.control[(size_t)(FIELD_COUNT + j) * rows + (size_t)(i - 1)]);
  }
  // Light levels and fog distances have no meaning below zero. The whole sum is
  // clamped: a control point may lie below zero while the curve stays above it, and
  // clamping a partial sum would pull the curve off its keys.
  clamp_at_zero(&tw.ambient);
  clamp_at_zero(&tw.fog);
  clamp_at_zero(&tw.brightness);
  double d[3];
  bool still = true;
  for (int k = 0; k < 3; k++) {
    tw.base_point[k] = tw.eye_point[k];
    d[k] = (double)tw.target_point[k] - tw.eye_point[k];
    if (d[k] != 0) still = false;
  }
  if (still) d[0] = 0, d[1] = 1, d[2] = 0;
  const double up[3] = {tw.up_vector[0], tw.up_vector[1], tw.up_vector[2]};
  double x[3];
  vec3::cross(d, up, x);
  vec3::copy(tw.base_x_vector, x);
  for (int k = 0; k < 3; k++) tw.base_y_vector[k] = tw.up_vector[k];
  *out = &tw;
}

void pwrf_view_seek_tween(int32_t frame) {
  if (frame < anim.first) frame = anim.first;
  if (frame > anim.last) frame = anim.last;
  anim.current = frame;
}

int32_t pwrf_view_wrap_tween(int32_t frame) {
  if (frame < anim.first) frame = anim.last;
  else if (frame > anim.last) frame = anim.first;
  anim.current = frame;
  return frame;
}

void pwrf_view_restart_tween() { anim.current = anim.first; }

void pwrf_view_tween_forget(const PWRF_VIEW* view) {
  for (PWRF_VIEW* k : anim.keys)
    if (k == view) {
      drop_animation();
      return;
    }
}

void pwrf_view_tween_reset() {
  drop_animation();
  std::free(anim.tween.plist);
  anim.tween = PWRF_VIEW{};
  anim.first = anim.last = anim.current = 0;
}
