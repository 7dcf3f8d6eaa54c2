// View records: a view window with its drawing context and its camera from the design
// file's saved view (or a default over the design range), the projection, clip planes and
// depth range computed from the camera, the flat pixel view, and the way back into the
// design file.

#include "scout/view_record.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "forms/layer.h"
#include "scout/viewer_state.h"
#include "util/vec3.h"

namespace {

// Turns a saved or default camera into what drawing needs: a rotation, a projection centre and
// scale, a depth range and side clip planes. create_view opens the window, gets a drawing context
// and fills the camera, then setup_view_projection derives the rest and passes it to the context.
// After a change to eye, target, up, tilt, focal or window size, setup_view_projection has to run
// again, as the derived fields do not follow by themselves. Saving converts the focal distance to
// the pixel size shared in viewer() before the record is written.
constexpr float kStepFraction = 0.1f;
constexpr float kFocalPerWidth = 3.0f;
constexpr float kDepthMargin = 10.0f;
constexpr float kNearFraction = 1.0f / 1024.0f;
constexpr int kSideClipPlanes = 4;
constexpr uint32_t kAllPlanes = 0xFFFFFF;
constexpr int kLensLimit = 10000;
constexpr float kHalfFilmDiagonal = 21.6333f;  // mm, of a 36 x 24 mm frame
// One degree in radians, and 80 degrees on the next line; they keep the tangent in view_lens_mm
// away from zero and from its pole at 90 degrees.
constexpr float kMinHalfAngle = 0.017453292f;
constexpr float kMaxHalfAngle = 1.3962634f;
constexpr int kNoContextStatus = 1;

enum { kScout = 0, kPlan, kElevation };

bool is(const char* name, const char* what) { return name && std::strcmp(name, what) == 0; }

void unit_or(float v[3], float x, float y, float z) {
  if (!(vec3::normalize(v) > 0.0f)) vec3::set(v, x, y, z);
}

float len3(const float v[3]) { return vec3::length(v); }

// The design range; with no design file a unit box.
void design_range(float lo[3], float hi[3]) {
  real mn[3], mx[3];
  pwrf_get_range(viewer().design, mn, mx);
  for (int i = 0; i < 3; ++i) {
    lo[i] = float(mn[i]);
    hi[i] = float(mx[i]);
  }
}

// Places the eye so that the first axis with any extent fills the window width in parallel
// projection. For 200 units, width 1000 and focal distance 3000, r is 200 / 1000 * 3000 = 600; the
// scale then becomes 3000 / 600 = 5 pixels per unit, and 200 units cover 1000 pixels.
void default_camera(viewer_view* v, const float lo[3], const float hi[3], const float centre[3]) {
  vec3::set(v->tilt, 0.0f, 0.0f, 0.0f);
  vec3::copy(v->target, centre);
  const bool plan = v->flags & VIEW_PLAN;
  if (plan || (v->flags & VIEW_ELEVATION))
    v->flags &= ~VIEW_PERSPECTIVE;
  else
    v->flags |= VIEW_PERSPECTIVE;
  v->ambient = 0.0f;
  v->bright = 1.0f;
  v->fog = 0.0f;
  float d[3], u[3];
  if (plan) {
    vec3::set(d, 0.0f, 0.0f, 1.0f);
    vec3::set(u, 0.0f, 1.0f, 0.0f);
  } else {
    vec3::set(d, 0.0f, -1.0f, 0.0f);
    vec3::set(u, 0.0f, 0.0f, 1.0f);
  }
  float r = 0.0f;
  // A design flat along one axis falls through to the next. With no extent at all r stays 0 and
  // the eye lands on the target, which setup_view_projection answers with a fixed direction.
  for (int axis = 0; axis < 3 && r == 0.0f; ++axis)
    r = (hi[axis] - lo[axis]) / float(v->width) * v->focal;
  for (int i = 0; i < 3; ++i) v->eye[i] = v->target[i] + r * d[i];
  v->flags &= ~VIEW_FIXED_TARGET;
  vec3::copy(v->up, u);
  vec3::copy(v->base_point, v->eye);
  float n[3];
  vec3::sub(n, v->eye, v->target);
  unit_or(n, 0.0f, 0.0f, 1.0f);
  vec3::cross(u, n, v->base_x);
  unit_or(v->base_x, 1.0f, 0.0f, 0.0f);
  vec3::cross(n, v->base_x, v->base_y);
  unit_or(v->base_y, 0.0f, 1.0f, 0.0f);
}

void saved_camera(viewer_view* v, PWRF_VIEW* saved, const char* name) {
  real eye[3], target[3], up[3], tilt[3], bp[3], bx[3], by[3], sun[3];
  real aspect = 0, focal = 0, ambient = 0, bright = 0, fog = 0;
  int w = 0, h = 0, persp = 0, fixed = 0, frame = 0;
  pwrf_view_get_descr(saved, eye, target, up, tilt, &w, &h, &aspect, &focal, &persp, &fixed, bp,
                      bx, by, sun, &frame, &ambient, &bright, &fog);
  vec3::copy(v->eye, eye);
  vec3::copy(v->target, target);
  vec3::copy(v->up, up);
  vec3::copy(v->tilt, tilt);
  vec3::copy(v->base_point, bp);
  vec3::copy(v->base_x, bx);
  vec3::copy(v->base_y, by);
  vec3::copy(v->sun, sun);
  v->frame = frame;
  v->ambient = float(ambient);
  v->bright = float(bright);
  v->fog = float(fog);
  if (persp)
    v->flags |= VIEW_PERSPECTIVE;
  else
    v->flags &= ~VIEW_PERSPECTIVE;
  if (fixed)
    v->flags |= VIEW_FIXED_TARGET;
  else
    v->flags &= ~VIEW_FIXED_TARGET;
  // The view owns this block until close_view deletes it. create_view nulls the pointer without
  // deleting, so a record that still holds a block must be closed before it is created again.
  v->vazerivudu.data = new PHOTO_MATCH{};
  pwrf_view_get_vazerivudu(saved, v->vazerivudu.data);
  // A "$scout" without a pixel size gives no render size: the viewer's own stays (taken,
  // every view saved afterwards would store its focal distance for no width at all).
  if (aspect != 0 && w > 0 && h > 0 && is(name, "$scout")) {
    viewer().saved_width = w;
    viewer().saved_height = h;
    viewer().saved_aspect = float(aspect);
  }
  // A damaged view of no pixel width keeps its focal distance for the window's width.
  load_view_focal(v, focal, w > 0 ? w : v->width, aspect);
}

}  // namespace

viewer_state& viewer() {
  static viewer_state state;
  return state;
}

// The caller sets view_number beforehand, as it decides the kind of context. With no design open
// the work ends once the window is up, leaving zb null and the camera position unset.
void create_view(viewer_view* v, int x, int y, int width, int height, const char* name) {
  viewer_state& s = viewer();
  v->vazerivudu = {};
  v->temp_depth = 0;
  v->marks_valid = 0;
  v->colours = 1 << std::clamp(s.planes, 0, 30);
  int screen = 0;
  if (Inq_active_screen(&screen) != 0) screen = 0;
  v->screen = screen;
  v->zb = nullptr;
  v->win_x = v->org_x = x;
  v->win_y = v->org_y = y;
  v->win_width = v->width = width;
  v->win_height = v->height = height;
  v->focal = kFocalPerWidth * float(width);
  v->loaded = {};

  int win = -1;
  Create_framed_win(screen, x, y, x + width - 1, y + height - 1, &win);
  v->win = win;
  if (s.true_color) Set_win_color_mode(win, s.true_color_mode);
  Set_win_button_modes(win, 0);
  Display_win(win);
  Set_win_plane_mask(win, 0, kAllPlanes);
  Clear_win(win);
  Flush_draw(win);
  Set_win_plane_mask(win, 0, 0);

  // The line modes win over OpenGL, gpipe_mode first, and OpenGL goes to view 0 alone: a plan view
  // draws in software even where OpenGL is usable.
  int type = ZB_SOFTWARE;
  if (s.gpipe_mode)
    type = ZB_GPIPE;
  else if (s.edge_mode)
    type = ZB_EDGE;
  else if (s.gl_available && v->view_number == kScout)
    type = ZB_OPENGL;
  if (!s.design) return;
  ZBcreate(win, type, s.planes, &v->zb);
  if (!v->zb) {
    // A view without a drawing context cannot be shown: a failure, not a success.
    ZBdeleteall();
    Exit_tools();
    Jump_to_exit_with(kNoContextStatus);
  }

  float lo[3], hi[3], half[3], centre[3];
  design_range(lo, hi);
  for (int i = 0; i < 3; ++i) {
    half[i] = (hi[i] - lo[i]) / 2.0f;
    centre[i] = lo[i] + half[i];
  }
  v->step = kStepFraction * len3(half);
  // These flags are settled before the camera is made because default_camera reads them for its
  // direction and projection. A saved view brings its own, whatever its name.
  v->flags &= ~(VIEW_OUTLINE | VIEW_SHADED | VIEW_PLAN | VIEW_ELEVATION);
  if (is(name, "$plan")) v->flags |= VIEW_PLAN;
  if (is(name, "$elevation")) v->flags |= VIEW_ELEVATION;
  PWRF_VIEW* saved = nullptr;
  pwrf_locate_view(s.design, name, &saved);
  if (saved)
    saved_camera(v, saved, name);
  else
    default_camera(v, lo, hi, centre);
  setup_view_projection(v);
}

// Replaces a design-space box by the box enclosing it in view space. Under rotation any corner can
// become an extreme, so eight are turned, the bits of the corner number choosing low or high:
// corner 5 is high x, low y, high z. It reads rot, which must be current.
void view_box_to_view_space(const viewer_view* v, float lo[3], float hi[3]) {
  float out_lo[3] = {0, 0, 0}, out_hi[3] = {0, 0, 0};
  for (int corner = 0; corner < 8; ++corner) {
    float p[3] = {(corner & 1) ? hi[0] : lo[0], (corner & 2) ? hi[1] : lo[1],
                  (corner & 4) ? hi[2] : lo[2]};
    float d[3], e[3];
    vec3::sub(d, p, v->eye);
    for (int r = 0; r < 3; ++r) e[r] = vec3::dot(v->rot + 3 * r, d);
    for (int i = 0; i < 3; ++i) {
      out_lo[i] = corner == 0 ? e[i] : std::min(out_lo[i], e[i]);
      out_hi[i] = corner == 0 ? e[i] : std::max(out_hi[i], e[i]);
    }
  }
  vec3::copy(lo, out_lo);
  vec3::copy(hi, out_hi);
}

// Derives the projection in dependency order: rot, centre, depth range, scale, clip planes, then
// the drawing context. If the view direction is parallel to up, or eye and target coincide in
// parallel projection, it returns early and the context keeps its previous projection.
void setup_view_projection(viewer_view* v) {
  viewer_state& s = viewer();
  v->aspect = 1.0f;
  float T[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // The first two tilt values form a rotation vector: its length is the angle in radians, its
  // direction the axis (ax, ay, 0). The third takes no part.
  const float t = std::sqrt(v->tilt[0] * v->tilt[0] + v->tilt[1] * v->tilt[1]);
  if (t != 0.0f) {
    const float ax = v->tilt[0] / t, ay = v->tilt[1] / t;
    const float c = std::cos(t), sn = std::sin(t);
    const float m[9] = {c + ax * ax * (1 - c), ax * ay * (1 - c), sn * ay,
                        ax * ay * (1 - c), c + ay * ay * (1 - c), -sn * ax,
                        -sn * ay, sn * ax, c};
    std::memcpy(T, m, sizeof(T));
  }
  float f[3], r[3], d[3];
  vec3::sub(f, v->target, v->eye);
  if (f[0] == 0.0f && f[1] == 0.0f && f[2] == 0.0f)
    vec3::set(f, 0.0f, 0.0f, -1.0f);
  else
    vec3::normalize(f);
  // Screen y grows downwards, so the second row points down: f (0, 0, -1) with up (0, 1, 0) gives
  // r (1, 0, 0) and d (0, -1, 0).
  vec3::cross(f, v->up, r);
  if (r[0] == 0.0f && r[1] == 0.0f && r[2] == 0.0f) return;
  vec3::normalize(r);
  vec3::cross(f, r, d);
  if (d[0] == 0.0f && d[1] == 0.0f && d[2] == 0.0f) return;
  vec3::normalize(d);
  const float B[9] = {r[0], r[1], r[2], d[0], d[1], d[2], f[0], f[1], f[2]};
  // rot = transpose(T) x B
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      v->rot[3 * i + j] = T[0 * 3 + i] * B[0 * 3 + j] + T[1 * 3 + i] * B[1 * 3 + j] +
                          T[2 * 3 + i] * B[2 * 3 + j];
  // centre[2] is the negative focal distance times the cosine of the tilt; zb_project and the
  // parallel scale below negate it again. Tilt also moves the image centre off the middle of the
  // window. Halves are whole pixels, so width 501 gives 250.
  for (int i = 0; i < 3; ++i) v->centre[i] = -v->focal * T[6 + i];
  v->centre[0] += float(v->width / 2);
  v->centre[1] += float(v->height / 2);

  float lo[3], hi[3];
  design_range(lo, hi);
  view_box_to_view_space(v, lo, hi);
  v->far = hi[2] + kDepthMargin;
  float par_scale = 0.0f;
  if (v->flags & VIEW_PERSPECTIVE) {
    // The lower bound keeps the near plane in front of an eye that stands inside the design; with
    // far at 2048, near is at least 2.
    v->near = std::max(v->far * kNearFraction, lo[2] - kDepthMargin);
    v->scale = 1.0f;
  } else {
    v->near = 0.0f;
    float te[3];
    vec3::sub(te, v->target, v->eye);
    const float dist = len3(te);
    if (dist == 0.0f) return;
    // Without tilt, things at the target's distance get the size they would have in perspective. A
    // zero par_scale is what tells the drawing context to use perspective.
    v->scale = -v->centre[2] / dist;
    par_scale = v->scale;
  }
  set_view_clip_planes(v);
  if (v->zb) {
    ZBview(v->zb, par_scale, v->rot, v->eye[0], v->eye[1], v->eye[2], v->near, v->far,
           v->centre[0], v->centre[1], v->centre[2], v->width, v->height, v->aspect);
    ZBclip(v->zb, v->clip_count, v->clip_point, v->clip_normal);
  }
  if (s.views_ready && s.primary == v) ++s.view_changes;
}

void set_view_clip_planes(viewer_view* v) {
  const float W = float(v->width), H = float(v->height);
  // The corners lie one pixel outside the window, so geometry on its border pixels is not cut
  // away. Their order, top left, bottom left, bottom right, top right, makes the normals below
  // point into the view.
  const float corners[4][2] = {{-1.0f, -1.0f}, {-1.0f, H + 1.0f}, {W + 1.0f, H + 1.0f}, {W + 1.0f, -1.0f}};
  float p[5][3];
  for (int i = 0; i < 4; ++i) {
    const float q[3] = {corners[i][0] - v->centre[0], corners[i][1] - v->centre[1], 0.0f - v->centre[2]};
    // Multiplying by the transpose of rot, which is its inverse, leads from view space back to
    // design directions.
    for (int k = 0; k < 3; ++k) p[i][k] = v->rot[k] * q[0] + v->rot[3 + k] * q[1] + v->rot[6 + k] * q[2];
  }
  const bool perspective = v->flags & VIEW_PERSPECTIVE;
  if (!perspective) {
    const float s = v->scale == 0.0f ? 1.0f : v->scale;
    for (int i = 0; i < 4; ++i)
      for (int k = 0; k < 3; ++k) p[i][k] = p[i][k] / s + v->eye[k];
  }
  std::memcpy(p[4], p[0], sizeof(p[0]));
  float te[3];
  vec3::sub(te, v->target, v->eye);
  for (int i = 0; i < kSideClipPlanes; ++i) {
    float* n = v->clip_normal[i];
    if (perspective) {
      vec3::cross(p[i + 1], p[i], n);
      vec3::copy(v->clip_point[i], v->eye);
    } else {
      float e[3];
      vec3::sub(e, p[i + 1], p[i]);
      vec3::cross(e, te, n);
      vec3::copy(v->clip_point[i], p[i]);
    }
    vec3::normalize(n);
  }
  v->clip_count = kSideClipPlanes;
}

// Makes one design unit one pixel: focal distance and eye distance both equal the width, so the
// scale is 1, and the up vector makes y grow downwards. In an 800 by 600 window, x = 10 lands on
// (10 - 400) * 1 + 400 = 10. The former camera is overwritten.
void reset_view(viewer_view* v) {
  v->flags &= ~VIEW_PERSPECTIVE;
  vec3::set(v->tilt, 0.0f, 0.0f, 0.0f);
  v->focal = float(v->width);
  vec3::set(v->target, float(v->width / 2), float(v->height / 2), 0.0f);
  vec3::set(v->up, 0.0f, -1.0f, 0.0f);
  vec3::set(v->eye, float(v->width / 2), float(v->height / 2), -float(v->width));
  setup_view_projection(v);
}

void save_view_to_design(viewer_view* v, const char* name) {
  viewer_state& s = viewer();
  PWRF_VIEW* saved = nullptr;
  pwrf_loc_create_view(s.design, name, &saved);
  if (!saved) return;
  store_view_descr(v, saved, focal_to_save(v), 0);
}

// Worked in double: in single precision each load and save moved the focal distance of a
// view whose window width is not the saved width by a few units in the last place.
void load_view_focal(viewer_view* v, real focal, int saved_width, real aspect) {
  const double a = aspect != 0 ? double(aspect) : 1.0;
  // Keeps the horizontal angle: 2000 stored for 1000 pixels at aspect 1 becomes 2000 * 500 / 1000
  // = 1000 in a window 500 wide. A saved width of 0 takes the value as it is.
  v->focal = saved_width != 0 ? float(double(focal) * v->width / (saved_width * a)) : float(focal);
  v->loaded = {float(focal), saved_width, float(aspect), v->width, v->focal};
}

float focal_to_save(const viewer_view* v) {
  const viewer_state& s = viewer();
  const auto& in = v->loaded;
  // Even in double the way back can land one unit in the last place away.
  if (in.view_width == v->width && in.view_focal == v->focal && in.width == s.saved_width &&
      in.aspect == s.saved_aspect)
    return in.focal;
  if (v->width == 0) return v->focal;
  // The inverse conversion, for the size that store_view_descr writes beside it: 1000 * 1000 * 1 /
  // 500 = 2000.
  return float(double(v->focal) * s.saved_width * double(s.saved_aspect) / v->width);
}

void store_view_descr(const viewer_view* v, PWRF_VIEW* saved, float focal, int frame) {
  const viewer_state& s = viewer();
  real eye[3], target[3], up[3], tilt[3], bp[3], bx[3], by[3], sun[3];
  vec3::copy(eye, v->eye);
  vec3::copy(target, v->target);
  vec3::copy(up, v->up);
  vec3::copy(tilt, v->tilt);
  vec3::copy(bp, v->base_point);
  vec3::copy(bx, v->base_x);
  vec3::copy(by, v->base_y);
  vec3::copy(sun, v->sun);
  pwrf_view_set_descr(saved, eye, target, up, tilt, s.saved_width, s.saved_height, s.saved_aspect,
                      focal, (v->flags & VIEW_PERSPECTIVE) ? 1 : 0,
                      (v->flags & VIEW_FIXED_TARGET) ? 1 : 0, bp, bx, by, sun, frame, v->ambient,
                      v->bright, v->fog);
  if (v->vazerivudu.data) pwrf_view_set_vazerivudu(saved, v->vazerivudu.data);
}

// Saving comes first because it still reads the photo-match data that is freed below.
void close_view(viewer_view* v, const char* name) {
  save_view_to_design(v, name);
  Delete_win(v->win);
  if (PHOTO_MATCH* data = v->vazerivudu.data) {
    delete_photo_match(&v->vazerivudu.data);
    delete data;
  }
}

// Counts up to the lens that covers the view's angle on 36 x 24 mm film. At height 600 a 3:2 frame
// has a half diagonal of 540.8 pixels, 25 per mm, so a focal distance of 1250 stops at 50 and 1260
// at 51. Past about 1239 mm the clamped angle keeps e from growing, and the count runs to
// kLensLimit.
void view_lens_mm(const viewer_view* v, float* mm) {
  const viewer_view* primary = static_cast<const viewer_view*>(viewer().primary);
  const float h = float(primary ? primary->height : v->height);
  const float half_diagonal = std::sqrt(h * h + (1.5f * h) * (1.5f * h)) / 2.0f;
  int x = 1;
  for (; x < kLensLimit; ++x) {
    const float a = std::clamp(std::atan(kHalfFilmDiagonal / float(x)), kMinHalfAngle, kMaxHalfAngle);
    const float e = half_diagonal / std::tan(a) - v->focal;
    if (std::fabs(e) < 0.1f || e > 1.0f) break;
  }
  *mm = float(x);
}

int design_uors_per_master() { return pwrf_uors_per_master(viewer().design); }

int design_uors_per_sub() { return pwrf_uors_per_sub(viewer().design); }
