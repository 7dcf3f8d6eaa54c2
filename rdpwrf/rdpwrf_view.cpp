// Named views of a design file: the list operations, the views built from a design
// header, the camera a renderer takes from a view, the getters and setters, and the
// per-view parameter lists that carry values of the view-command parameters.
// Animation between key views lives in rdpwrf_tween.cpp; reading and writing the view
// file in rdpwrf_afile.cpp.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "rdpwrf/rdpwrf_int.h"
#include "util/vec3.h"

namespace {

// Names are stored and compared on at most 31 characters.
constexpr size_t VIEW_NAME_KEPT = 31;
constexpr size_t PARAM_NAME_BYTES = 18;

// ---- Vector helpers (double precision whatever the real type) ----

void copy3(real* dst, const real* src) {
  if (dst && src)
    for (int k = 0; k < 3; k++) dst[k] = src[k];
}

void copy_view_name(char dst[32], const char* name) {
  std::memset(dst, 0, 32);
  if (name) std::strncpy(dst, name, VIEW_NAME_KEPT);
}

// ---- Reader-wide parameter-list state ----

struct PlistState {
  int32_t count = 0;                  // view-command parameters, counted on first use
  char (*names)[PARAM_NAME_BYTES] = nullptr;  // names array new lists point to
  std::vector<PWRF_VIEW*> stack;      // views "stack" holding pushed values, newest last
};
PlistState plist_state;

// Walks the view commands of the master and its references in order, at most `limit`
// of them; visit(i, node, name, value) for each. Returns the commands visited.
template <typename Visit>
int walk_commands(int limit, Visit visit) {
  if (!pwrf_master) return 0;
  PWRF_QZXCMD* node = nullptr;
  int i = 0;
  while (i < limit) {
    const char* name = nullptr;
    real value = 0;
    PWRF_QZXCMD* next = nullptr;
    pwrf_next_qzxcmd(pwrf_master, &node, &name, &value, &next);
    if (!node) break;
    visit(i, node, name, value);
    i++;
    // A walk handed none as its node starts again at the first list: stop at the end.
    if (!next) break;
    node = next;
  }
  return i;
}

int32_t parameter_count() {
  if (plist_state.count == 0)
    plist_state.count = walk_commands(INT32_MAX, [](int, PWRF_QZXCMD*, const char*, real) {});
  return plist_state.count;
}

// A list of `count` values in one block, so that freeing the list frees its values.
PWRF_PLIST* view_new_plist(int32_t count) {
  auto* pl = (PWRF_PLIST*)std::calloc(1, sizeof(PWRF_PLIST) + sizeof(real) * (size_t)count);
  if (!pl) return nullptr;
  pl->values = (real*)(pl + 1);
  pl->count = count;
  return pl;
}

void view_free(PWRF_VIEW* view) {
  PHOTO_MATCH* pm = &view->photo_match;
  delete_photo_match(&pm);
  std::free(view->plist);
  std::free(view);
}

// ---- Views from a design header or a viewport ----

// The basic values a loader takes from its source.
struct ViewSource {
  real eye[3], target[3], up[3];
  int32_t width, height;
  real distance;
};

bool finite3(const real v[3]) {
  return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// A source whose camera is not finite in the real type (a design header's tiny conversion
// factor or huge matrix overflows a float) makes no view: a view looking from infinity
// would draw nothing at all, and with no view the renderers say they found none.
void build_view(const ViewSource& src, PWRF_VIEW** list, const char* name) {
  if (!finite3(src.eye) || !finite3(src.target) || !finite3(src.up) ||
      !std::isfinite(src.distance))
    return;
  PWRF_VIEW* v = nullptr;
  pwrf_view_search(*list, name, &v);
  bool fresh = !v;
  if (fresh) {
    v = (PWRF_VIEW*)std::calloc(1, sizeof(PWRF_VIEW));
    if (!v) return;
    copy_view_name(v->name, name);
  }
  copy3(v->eye_point, src.eye);
  copy3(v->target_point, src.target);
  copy3(v->up_vector, src.up);
  v->x_pixels = (int16_t)src.width;
  v->y_pixels = (int16_t)src.height;
  v->ep_to_screen_dis = src.distance;
  v->aspect = 0;
  v->flags = pwrf_view_pref >= 0 ? 0 : 1;
  for (int k = 0; k < 3; k++) {
    v->tilt_vector[k] = 0;
    v->sun_vector[k] = v->eye_point[k] - v->target_point[k];
  }
  v->ambient = 1;
  v->brightness = 1;
  v->fog = 0;
  v->frame = 0;
  std::free(v->plist);  // a view rebuilt in place must not keep a list it no longer owns
  v->plist = nullptr;
  double n[3], up[3], r[3], s[3];
  for (int k = 0; k < 3; k++) {
    n[k] = (double)v->eye_point[k] - v->target_point[k];
    up[k] = v->up_vector[k];
  }
  pwrf_view_base_axes(n, up, r, s);
  for (int k = 0; k < 3; k++) {
    v->base_x_vector[k] = (real)r[k];
    v->base_y_vector[k] = (real)s[k];
    v->base_point[k] = v->eye_point[k];
  }
  if (fresh) {
    v->next = *list;
    *list = v;
  }
}

}  // namespace

int32_t pwrf_view_param_count() { return parameter_count(); }

void pwrf_view_base_axes(double toward_eye[3], const double up[3], double x[3], double y[3]) {
  double* n = toward_eye;
  if (vec3::is_zero(n)) n[2] = 1;
  vec3::normalize(n);
  vec3::cross(up, n, x);
  if (vec3::is_zero(x)) x[0] = 1;
  vec3::normalize(x);
  vec3::cross(n, x, y);
  if (vec3::is_zero(y)) y[1] = 1;
  vec3::normalize(y);
}

// ---- List operations ----

void pwrf_view_search(PWRF_VIEW* list, const char* name, PWRF_VIEW** out) {
  if (!out) return;
  *out = nullptr;
  if (!name) return;
  for (PWRF_VIEW* v = list; v; v = v->next)
    if (std::strncmp(v->name, name, VIEW_NAME_KEPT) == 0) {
      *out = v;
      return;
    }
}

void pwrf_view_create(PWRF_VIEW** list, const char* name, PWRF_VIEW** out) {
  if (!out) return;
  *out = nullptr;
  if (!list || !name) return;
  pwrf_view_search(*list, name, out);
  if (*out) return;
  auto* v = (PWRF_VIEW*)std::calloc(1, sizeof(PWRF_VIEW));
  if (!v) return;
  copy_view_name(v->name, name);
  v->ambient = 1;
  v->brightness = 1;
  PWRF_VIEW** tail = list;
  while (*tail) tail = &(*tail)->next;
  *tail = v;
  *out = v;
}

void pwrf_view_delete(PWRF_VIEW** list, PWRF_VIEW* view) {
  if (!list || !view) return;
  for (PWRF_VIEW** p = list; *p; p = &(*p)->next)
    if (*p == view) {
      *p = view->next;
      pwrf_view_tween_forget(view);
      view_free(view);
      return;
    }
}

void pwrf_view_rename(PWRF_VIEW* view, const char* name) {
  if (view && name) copy_view_name(view->name, name);
}

void pwrf_view_get_name(PWRF_VIEW* view, char** name) {
  if (view && name) *name = view->name;
}

void pwrf_view_get_next(PWRF_VIEW* view, PWRF_VIEW** next) {
  if (next) *next = view ? view->next : nullptr;
}

// ---- Loaders ----

void pwrf_view_type9_load(PWRF_ELEMENT* el, PWRF_FILE* f, PWRF_VIEW** list,
                          const char* name) {
  if (!el || !f || !list || !name) return;
  ViewSource src{};
  pwrf_type9_loadv(el, src.eye, src.target, src.up, &src.width, &src.height, &src.distance);
  build_view(src, list, name);
}

void pwrf_view_dxfvport_load(PWRF_ELEMENT* el, PWRF_FILE* f, PWRF_VIEW** list,
                             const char* name) {
  if (!el || !f || !list || !name) return;
  ViewSource src{};
  int16_t width = 0, height = 0;
  dxf_vport_loadv(el, src.eye, src.target, src.up, &width, &height, &src.distance);
  src.width = width;
  src.height = height;
  build_view(src, list, name);
}

// ---- Camera ----

int pwrf_view_extract(PWRF_VIEW* view, real rotation[9], real eye[3], real eye_pixels[3],
                      int32_t* width, int32_t* height, real sun[3], real* ambient,
                      real* fog) {
  if (!view) return 0;
  copy3(eye, view->eye_point);
  copy3(sun, view->sun_vector);
  if (width) *width = view->x_pixels;
  if (height) *height = view->y_pixels;
  if (ambient) *ambient = view->ambient;
  if (fog) *fog = view->fog;
  double d[3], up[3], x[3], y[3];
  for (int k = 0; k < 3; k++) {
    d[k] = (double)view->target_point[k] - view->eye_point[k];
    up[k] = view->up_vector[k];
  }
  if (vec3::is_zero(d)) return 0;
  vec3::normalize(d);
  vec3::cross(d, up, x);
  if (vec3::is_zero(x)) return 0;
  vec3::normalize(x);
  vec3::cross(d, x, y);
  vec3::normalize(y);
  const double c[9] = {x[0], x[1], x[2], y[0], y[1], y[2], d[0], d[1], d[2]};
  // Tilt turns the picture plane: K is the rotation by -theta about the unit axis
  // (tx, ty, 0)/theta of camera coordinates (Rodrigues' formula with the angle negated).
  double k9[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double tx = view->tilt_vector[0], ty = view->tilt_vector[1];
  double theta = std::sqrt(tx * tx + ty * ty);
  if (theta > 0) {
    const double a[3] = {tx / theta, ty / theta, 0};
    double cs = std::cos(theta), sn = std::sin(-theta);
    // skew matrix of the axis: [a]x
    const double w[9] = {0, -a[2], a[1], a[2], 0, -a[0], -a[1], a[0], 0};
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++)
        k9[3 * i + j] = (1 - cs) * a[i] * a[j] + (i == j ? cs : 0) + sn * w[3 * i + j];
  }
  if (rotation)
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++) {
        double v = 0;
        for (int m = 0; m < 3; m++) v += k9[3 * i + m] * c[3 * m + j];
        rotation[3 * i + j] = (real)v;
      }
  if (eye_pixels) {
    // The halves are integer divisions: an odd width of 641 puts the eye at 320.
    double e = -(double)view->ep_to_screen_dis;
    eye_pixels[0] = (real)(view->x_pixels / 2 + k9[2] * e);
    eye_pixels[1] = (real)(view->y_pixels / 2 + k9[5] * e);
    eye_pixels[2] = (real)(k9[8] * e);
  }
  return 1;
}

// ---- Getters and setters ----

void pwrf_view_get_descr(PWRF_VIEW* view, real eye[3], real target[3], real up[3],
                         real tilt[3], int* width, int* height, real* aspect,
                         real* distance, int* perspective, int* fixed_target,
                         real base_point[3], real base_x[3], real base_y[3], real sun[3],
                         int* frame, real* ambient, real* brightness, real* fog) {
  if (!view) return;
  copy3(eye, view->eye_point);
  copy3(target, view->target_point);
  copy3(up, view->up_vector);
  copy3(tilt, view->tilt_vector);
  if (width) *width = view->x_pixels;
  if (height) *height = view->y_pixels;
  if (aspect) *aspect = view->aspect;
  if (distance) *distance = view->ep_to_screen_dis;
  if (perspective) *perspective = (view->flags & 1) ? 1 : 0;
  if (fixed_target) *fixed_target = (view->flags & 2) ? 1 : 0;
  copy3(base_point, view->base_point);
  copy3(base_x, view->base_x_vector);
  copy3(base_y, view->base_y_vector);
  copy3(sun, view->sun_vector);
  if (frame) *frame = view->frame;
  if (ambient) *ambient = view->ambient;
  if (brightness) *brightness = view->brightness;
  if (fog) *fog = view->fog;
  pwrf_view_activate_plist(view);
}

void pwrf_view_set_descr(PWRF_VIEW* view, const real eye[3], const real target[3],
                         const real up[3], const real tilt[3], int width, int height,
                         real aspect, real distance, int perspective, int fixed_target,
                         const real base_point[3], const real base_x[3],
                         const real base_y[3], const real sun[3], int frame, real ambient,
                         real brightness, real fog) {
  if (!view) return;
  copy3(view->eye_point, eye);
  copy3(view->target_point, target);
  copy3(view->up_vector, up);
  copy3(view->tilt_vector, tilt);
  view->x_pixels = (int16_t)width;
  view->y_pixels = (int16_t)height;
  view->aspect = aspect;
  view->ep_to_screen_dis = distance;
  view->flags = (uint16_t)((perspective ? 1 : 0) | (fixed_target ? 2 : 0));
  copy3(view->base_point, base_point);
  copy3(view->base_x_vector, base_x);
  copy3(view->base_y_vector, base_y);
  copy3(view->sun_vector, sun);
  view->frame = frame;
  view->ambient = ambient;
  view->brightness = brightness;
  view->fog = fog;
  pwrf_view_load_plist(view);
}

void pwrf_view_set_sun(PWRF_VIEW* view, real x, real y, real z) {
  if (!view) return;
  view->sun_vector[0] = x;
  view->sun_vector[1] = y;
  view->sun_vector[2] = z;
}

void pwrf_view_set_frame(PWRF_VIEW* view, int frame) {
  if (view) view->frame = frame;
}

void pwrf_view_get_frame(PWRF_VIEW* view, int* frame) {
  if (view && frame) *frame = view->frame;
}

void pwrf_view_set_vazerivudu(PWRF_VIEW* view, const PHOTO_MATCH* data) {
  if (!view || !data) return;
  // Copy before freeing: the data given may be the view's own.
  PHOTO_MATCH copy{};
  copy_photo_match(&copy, data);
  PHOTO_MATCH* old = &view->photo_match;
  delete_photo_match(&old);
  view->photo_match = copy;
}

void pwrf_view_get_vazerivudu(PWRF_VIEW* view, PHOTO_MATCH* out) {
  if (!view || !out) return;
  copy_photo_match(out, &view->photo_match);
}

// ---- Parameter lists ----

void pwrf_view_load_plist(PWRF_VIEW* view) {
  if (!view || !pwrf_have_qzxcmds) return;
  int32_t count = parameter_count();
  // Without view commands there is nothing to load; a list read from the view file is
  // kept as it is so that writing the file back loses nothing.
  if (count <= 0) return;
  if (!plist_state.names) {
    plist_state.names = (char(*)[PARAM_NAME_BYTES])std::calloc((size_t)count, PARAM_NAME_BYTES);
    if (!plist_state.names) return;
  }
  if (view->plist && view->plist->count < count) {
    std::free(view->plist);
    view->plist = nullptr;
  }
  if (view->plist) {
    view->plist->count = count;
  } else {
    view->plist = view_new_plist(count);
    if (!view->plist) return;
  }
  PWRF_PLIST* pl = view->plist;
  pl->names = plist_state.names;
  walk_commands(count, [pl](int i, PWRF_QZXCMD*, const char* name, real value) {
    pl->values[i] = value;
    std::memset(pl->names[i], 0, PARAM_NAME_BYTES);
    if (name) std::strncpy(pl->names[i], name, PARAM_NAME_BYTES - 1);
  });
}

void pwrf_view_activate_plist(PWRF_VIEW* view) {
  if (!view || !pwrf_have_qzxcmds || !view->plist) return;
  const PWRF_PLIST* pl = view->plist;
  int32_t limit = parameter_count();
  if (pl->count < limit) limit = pl->count;
  if (limit <= 0) return;
  walk_commands(limit, [pl](int i, PWRF_QZXCMD* node, const char*, real) {
    pwrf_qzxcmd_modify(node, (double)pl->values[i]);
  });
  pwrf_build_lvlxforms(pwrf_master);
}

void pwrf_view_push_plist() {
  auto* v = (PWRF_VIEW*)std::calloc(1, sizeof(PWRF_VIEW));
  if (!v) return;
  copy_view_name(v->name, "stack");
  try {
    plist_state.stack.push_back(v);
  } catch (...) {
    std::free(v);
    return;
  }
  pwrf_view_load_plist(v);
}

void pwrf_view_pop_plist() {
  if (plist_state.stack.empty()) return;
  PWRF_VIEW* v = plist_state.stack.back();
  plist_state.stack.pop_back();
  pwrf_view_activate_plist(v);
  std::free(v->plist);
  std::free(v);
}

void pwrf_view_fix_plist(PWRF_VIEW* list) {
  // Without view commands there is no order to follow: the lists stay as read.
  if (!pwrf_have_qzxcmds || parameter_count() <= 0) return;
  // The lists move to a new names array in the command order; the old reader-wide one
  // goes (a names table read from a view file stays with that file's views).
  char (*old_names)[PARAM_NAME_BYTES] = plist_state.names;
  plist_state.names = nullptr;
  pwrf_view_push_plist();
  for (PWRF_VIEW* v = list; v; v = v->next) {
    PWRF_PLIST* pl = v->plist;
    if (!pl || !pl->names) continue;
    for (int32_t i = 0; i < pl->count; i++) {
      char name[PARAM_NAME_BYTES] = {};
      std::memcpy(name, pl->names[i], PARAM_NAME_BYTES - 1);
      pwrf_set_parameter(pwrf_master, name, (double)pl->values[i]);
    }
    pwrf_view_load_plist(v);
  }
  // No list may keep pointing at an old array (one whose reload failed drops its names,
  // keeping its values).
  for (PWRF_VIEW* v = list; v; v = v->next)
    if (v->plist && v->plist->names != plist_state.names) v->plist->names = nullptr;
  if (old_names != plist_state.names) std::free(old_names);
  pwrf_view_pop_plist();
}

void pwrf_view_reset() {
  while (!plist_state.stack.empty()) {
    PWRF_VIEW* v = plist_state.stack.back();
    plist_state.stack.pop_back();
    std::free(v->plist);
    std::free(v);
  }
  std::free(plist_state.names);
  plist_state.names = nullptr;
  plist_state.count = 0;
  pwrf_view_tween_reset();
}
