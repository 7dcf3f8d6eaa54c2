// Camera motion of the primary view: the base frame and base mode, rotation about the base
// point or the target, movement along the base axes, placement of eye, target and base
// point by 3D input, alignment with the base frame and the standard directions. The sun
// turns with the camera unless it is tied to a time and place.

#include "scout/camera.h"

#include <cmath>

#include "forms/layer.h"
#include "scout/commands.h"
#include "scout/messages.h"
#include "scout/pick_ray.h"
#include "scout/update.h"
#include "scout/view_record.h"
#include "scout/viewer_state.h"
#include "util/vec3.h"

namespace {

// Moves and turns the primary view's camera by changing eye, target, up and the base frame in its
// view record. Menu commands fetch the view, do nothing to it when there is none, and pass a value
// or a picked point to the shared routines. Rotation and movement read their axes from base_x and
// base_y, so these must be right before rotate_camera or move_camera runs. Afterwards
// follow_base_mode derives the frame again from the camera, except in BASE_UNLOCKED, where it
// stays as it was. That is why routines that borrow the frame save it and put it back.
constexpr int kCameraField = 3;
constexpr int kCameraLeft = 3;
constexpr int32_t kSunFromTimeAndPlace = 2;  // flag of the first time-and-location value
constexpr float kAlignDefaultDistance = 1000.0f;
constexpr double kIsoTurn = 0.5235987901687622;  // 30 degrees
constexpr double kIsoTilt = 0.3490658402442932;  // 20 degrees

void camera_message(const char* key) { Set_msg_field(kCameraField, kCameraLeft, lookup_message(key)); }

// Normalises v in place; a zero vector stays zero.
void unit_in_place(float v[3]) { vec3::normalize(v); }


// x turned by the rotation whose rows are spanned by c, a and b (R = c cT + a' aT + b' bT).
void turn(const float c[3], const float a[3], const float b[3], const float a2[3], const float b2[3],
          const float x[3], float out[3]) {
  // x is split along c, a and b and rebuilt with a2 and b2, so its part along the axis c is
  // unchanged. This holds only when c, a and b are perpendicular unit vectors.
  const float kc = vec3::dot(c, x), ka = vec3::dot(a, x), kb = vec3::dot(b, x);
  for (int k = 0; k < 3; ++k) out[k] = c[k] * kc + a2[k] * ka + b2[k] * kb;
}

float entry_value(menu_entry* entry) {
  // The value starts at 0, so an entry that yields nothing means no turn or step.
  float value = 0.0f;
  get_menu_value(entry, &value);
  return value;
}

// Whether p may become the eye (or target) opposite `other`: not on it, not along up.
bool placeable(const viewer_view* v, const float p[3], const float other[3]) {
  // Both refusals protect update_camera_axes: a zero viewing direction, or one parallel to up,
  // gives no base_x and would drop it to its fixed defaults.
  if (vec3::same(p, other)) return false;
  float d[3], c[3];
  vec3::sub(d, p, other);
  vec3::cross(d, v->up, c);
  return !vec3::is_zero(c);
}

void rotate_about_target(menu_entry* entry, int axis) {
  viewer_view* v = viewer().primary_view;
  if (!v) return;
  // This must be read before the base point is borrowed as the pivot, since a base point sitting
  // on the eye has to travel with it.
  const bool base_at_eye = vec3::same(v->base_point, v->eye);
  float bp[3], bx[3], by[3];
  vec3::copy(bp, v->base_point);
  vec3::copy(bx, v->base_x);
  vec3::copy(by, v->base_y);
  // With the pivot on the target, the eye circles the target, and the turned viewing direction
  // leads back to the same target. The frame is levelled whatever the base mode, so a turn about Y
  // is about the world's vertical.
  vec3::copy(v->base_point, v->target);
  update_camera_axes(v);
  level_camera(v);
  rotate_camera(v, axis, entry_value(entry));
  // The borrowed pivot and axes are given back before follow_base_mode, which would otherwise
  // leave the levelled frame in place in BASE_UNLOCKED.
  vec3::copy(v->base_point, bp);
  vec3::copy(v->base_x, bx);
  vec3::copy(v->base_y, by);
  if (base_at_eye) vec3::copy(v->base_point, v->eye);
  follow_base_mode(v);
}

void rotate_about_base(menu_entry* entry, int axis) {
  viewer_view* v = viewer().primary_view;
  if (!v) return;
  float bx[3], by[3];
  vec3::copy(bx, v->base_x);
  vec3::copy(by, v->base_y);
  // The turn uses the camera's own axes, not levelled and not those of an unlocked frame. When the
  // base point lies on the eye, the eye stays put and only the target and up turn.
  update_camera_axes(v);
  rotate_camera(v, axis, entry_value(entry));
  vec3::copy(v->base_x, bx);
  vec3::copy(v->base_y, by);
  follow_base_mode(v);
}

void set_base_mode(int mode, const char* keyin) {
  viewer_state& s = viewer();
  s.base_mode = mode;
  camera_message(keyin);
  if (viewer_view* v = s.primary_view) {
    // The frame is taken from the camera even for BASE_UNLOCKED, so an unlocked frame starts at
    // the present orientation and then stays behind as the camera moves.
    update_camera_axes(v);
    if (mode == BASE_LEVEL) level_camera(v);
  }
  s.view_changes = 1;
}

// The steps of "align cam base": the camera looks along the base frame's normal.
void align_with_base(viewer_view* v) {
  float n[3];
  // n points from the target back to the eye, hence plus for placing the eye and minus for placing
  // the target below.
  vec3::cross(v->base_x, v->base_y, n);
  if (!(vec3::normalize(n) > 0.0f)) vec3::set(n, 0.0f, 0.0f, -1.0f);
  float d[3];
  vec3::sub(d, v->eye, v->target);
  float dist = vec3::length(d);
  // Eye and target in one place give no distance to keep, so a default separates them.
  if (dist == 0.0f) dist = kAlignDefaultDistance;
  // A locked target makes the eye swing round to the normal; otherwise the eye stays and the
  // target swings. The distance is kept in both cases, and only the first can carry a base point
  // along.
  if (v->flags & VIEW_FIXED_TARGET) {
    const bool base_at_eye = vec3::same(v->base_point, v->eye);
    for (int k = 0; k < 3; ++k) v->eye[k] = v->target[k] + dist * n[k];
    if (base_at_eye) vec3::copy(v->base_point, v->eye);
  } else {
    for (int k = 0; k < 3; ++k) v->target[k] = v->eye[k] - dist * n[k];
  }
  vec3::copy(v->up, v->base_y);
  update_view(v);
}

}  // namespace

void update_camera_axes(viewer_view* v) {
  // b points backwards, from target to eye; base_x is then the camera's right and base_y its up
  // made square to b. Eye (0,0,10), target at the origin and up (0,1,0) give base_x (1,0,0) and
  // base_y (0,1,0).
  float b[3];
  vec3::sub(b, v->eye, v->target);
  // Written as !(length > 0) so that a NaN length takes the default too.
  if (!(vec3::normalize(b) > 0.0f)) vec3::set(b, 0.0f, 0.0f, 1.0f);
  vec3::cross(v->up, b, v->base_x);
  if (!(vec3::normalize(v->base_x) > 0.0f)) vec3::set(v->base_x, 1.0f, 0.0f, 0.0f);
  vec3::cross(b, v->base_x, v->base_y);
  if (!(vec3::normalize(v->base_y) > 0.0f)) vec3::set(v->base_y, 0.0f, 1.0f, 0.0f);
}

void level_camera(viewer_view* v) {
  // Only the frame is levelled; eye, target and up are untouched. A vertical base_x has nothing
  // left once z is dropped and becomes (1,0,0).
  v->base_x[2] = 0.0f;
  if (!(vec3::normalize(v->base_x) > 0.0f)) vec3::set(v->base_x, 1.0f, 0.0f, 0.0f);
  vec3::set(v->base_y, 0.0f, 0.0f, 1.0f);
}

void follow_base_mode(viewer_view* v) {
  const int mode = viewer().base_mode;
  // Levelling comes second because it flattens the base_x just derived. This relies on
  // BASE_UNLOCKED being numbered above the modes that follow the camera.
  if (mode < BASE_UNLOCKED) update_camera_axes(v);
  if (mode == BASE_LEVEL) level_camera(v);
}

bool sun_tied_to_place() {
  PWRF_FILE* f = viewer().design;
  // Without a design file there is no time and place, so the sun turns with the camera.
  if (!f) return false;
  int32_t values[6] = {};
  pwrf_get_time_loc(f, values);
  return (values[0] & kSunFromTimeAndPlace) != 0;
}

void rotate_camera(viewer_view* v, int axis, float angle) {
  float u[3], w[3], n[3], w2[3];
  vec3::copy(u, v->base_x);
  vec3::copy(w, v->base_y);
  unit_in_place(u);
  unit_in_place(w);
  // base_x keeps its direction, and w2 replaces base_y with the perpendicular in the same plane,
  // because turn needs a square frame even if the two base axes are not.
  vec3::cross(u, w, n);
  unit_in_place(n);
  vec3::cross(n, u, w2);
  unit_in_place(w2);
  const float minus_n[3] = {-n[0], -n[1], -n[2]};
  const float *c, *a, *b;
  // Each choice keeps c x a = b, so a positive angle is a right-handed turn about c. About Z by
  // pi/2, a2 becomes w2 and b2 becomes -u: base_x turns towards base_y.
  if (axis == CAMERA_AXIS_X) {
    c = u, a = minus_n, b = w2;
  } else if (axis == CAMERA_AXIS_Y) {
    c = w2, a = u, b = minus_n;
  } else {
    c = n, a = u, b = w2;
  }
  const float co = std::cos(angle), si = std::sin(angle);
  float a2[3], b2[3];
  for (int k = 0; k < 3; ++k) {
    a2[k] = a[k] * co + b[k] * si;
    b2[k] = b[k] * co - a[k] * si;
  }
  float rel[3], eye2[3], dir[3], dir2[3], up2[3];
  // The eye is a position and circles the base point; the viewing direction, up and the sun are
  // directions and turn without an offset.
  vec3::sub(rel, v->eye, v->base_point);
  turn(c, a, b, a2, b2, rel, eye2);
  vec3::add(eye2, eye2, v->base_point);
  vec3::sub(dir, v->target, v->eye);
  turn(c, a, b, a2, b2, dir, dir2);
  turn(c, a, b, a2, b2, v->up, up2);
  viewer_state& s = viewer();
  if (!sun_tied_to_place()) {
    float sun[3];
    turn(c, a, b, a2, b2, v->sun, sun);
    vec3::copy(v->sun, sun);
    // The design keeps its own light, so the turned sun has to be handed to it as well as stored
    // in the view.
    if (s.design) pwrf_set_light(s.design, sun[0], sun[1], sun[2]);
  }
  if (v->flags & VIEW_FIXED_TARGET) {
    // An eye landing on the locked target would leave no viewing direction, so it is set one unit
    // back from the target along the turned direction.
    if (vec3::same(eye2, v->target)) {
      float d[3];
      vec3::copy(d, dir2);
      if (!(vec3::normalize(d) > 0.0f)) vec3::set(d, 0.0f, 1.0f, 0.0f);
      vec3::sub(v->eye, v->target, d);
    } else {
      vec3::copy(v->eye, eye2);
    }
  } else {
    vec3::copy(v->eye, eye2);
    // A free target is carried at its old distance, along the turned direction.
    vec3::add(v->target, eye2, dir2);
  }
  vec3::copy(v->up, up2);
  update_view(v);
}

int move_camera(viewer_view* v, int axis, float s) {
  // This happens before the axis is checked, so perspective stays on even when 0 is returned.
  if (!(v->flags & VIEW_PERSPECTIVE)) {
    v->flags |= VIEW_PERSPECTIVE;
    camera_message("perspective on");
  }
  // Taken before the eye moves, since afterwards the two points would differ.
  const bool base_at_eye = vec3::same(v->base_point, v->eye);
  float d[3];
  if (axis == CAMERA_AXIS_X)
    vec3::copy(d, v->base_x);
  else if (axis == CAMERA_AXIS_Y)
    vec3::copy(d, v->base_y);
  else
    vec3::cross(v->base_x, v->base_y, d);
  // base_x x base_y points from target to eye in a frame derived from the camera, so a positive Z
  // step backs away. Eye (0,0,10), target at the origin and s = 2 put the eye at (0,0,12); a free
  // target goes to (0,0,2), a locked one stays.
  if (!(vec3::normalize(d) > 0.0f)) return 0;
  float step[3];
  vec3::scale(step, d, s);
  float offset[3];
  vec3::sub(offset, v->target, v->eye);
  // If eye and target coincide, the step itself becomes the offset, so the target ends up ahead in
  // the direction of travel.
  if (vec3::is_zero(offset)) vec3::copy(offset, step);
  vec3::add(v->eye, v->eye, step);
  if (base_at_eye) vec3::add(v->base_point, v->base_point, step);
  if (!(v->flags & VIEW_FIXED_TARGET)) vec3::add(v->target, v->eye, offset);
  follow_base_mode(v);
  update_view(v);
  return 1;
}

void set_target(viewer_view* v, const float p[3]) {
  // A refused point changes nothing and is not reported to the caller. The caller also has to run
  // update_view, which is not called here.
  if (!placeable(v, p, v->eye)) return;
  vec3::copy(v->target, p);
  follow_base_mode(v);
}

void set_eye(viewer_view* v, const float p[3]) {
  if (!placeable(v, p, v->target)) return;
  vec3::copy(v->eye, p);
  follow_base_mode(v);
}

void set_eye_and_base(viewer_view* v, const float p[3]) {
  if (!placeable(v, p, v->target)) return;
  vec3::copy(v->eye, p);
  vec3::copy(v->base_point, p);
  follow_base_mode(v);
}

void standard_camera(viewer_view* v, standard_direction direction) {
  // The base frame is only borrowed to describe the wanted direction to align_with_base, and is
  // restored afterwards.
  float bx[3], by[3];
  vec3::copy(bx, v->base_x);
  vec3::copy(by, v->base_y);
  const uint32_t fixed = v->flags & VIEW_FIXED_TARGET;
  switch (direction) {
    case CAMERA_FRONT:
      // The normal base_x x base_y is where the eye goes as seen from the target: here (0,-1,0),
      // so the view is towards +y. The top frame gives (0,0,1), looking down, and the side frame
      // (1,0,0), looking towards -x.
      vec3::set(v->base_x, 1.0f, 0.0f, 0.0f);
      vec3::set(v->base_y, 0.0f, 0.0f, 1.0f);
      break;
    case CAMERA_TOP:
      vec3::set(v->base_x, 1.0f, 0.0f, 0.0f);
      vec3::set(v->base_y, 0.0f, 1.0f, 0.0f);
      break;
    case CAMERA_SIDE:
      vec3::set(v->base_x, 0.0f, 1.0f, 0.0f);
      vec3::set(v->base_y, 0.0f, 0.0f, 1.0f);
      break;
    case CAMERA_ISO:
      vec3::set(v->base_x, float(std::cos(kIsoTurn)), float(std::sin(kIsoTilt) * std::sin(kIsoTurn)),
                float(-std::sin(kIsoTurn) * std::cos(kIsoTilt)));
      vec3::set(v->base_y, 0.0f, float(std::sin(kIsoTilt)), float(std::cos(kIsoTilt)));
      break;
  }
  // Locking the target makes align_with_base move the eye around it, so the same spot stays in
  // view.
  v->flags |= VIEW_FIXED_TARGET;
  align_with_base(v);
  vec3::copy(v->base_x, bx);
  vec3::copy(v->base_y, by);
  // Only the lock bit goes back to its saved state; other flags keep what update_view may have
  // set.
  v->flags = (v->flags & ~VIEW_FIXED_TARGET) | fixed;
  follow_base_mode(v);
}

void cmd_d_rotview_x(menu_entry* e) { rotate_about_target(e, CAMERA_AXIS_X); }
void cmd_d_rotview_y(menu_entry* e) { rotate_about_target(e, CAMERA_AXIS_Y); }
void cmd_d_rotcam_x(menu_entry* e) { rotate_about_base(e, CAMERA_AXIS_X); }
void cmd_d_rotcam_z(menu_entry* e) { rotate_about_base(e, CAMERA_AXIS_Z); }

void cmd_d_rotcam_y(menu_entry* e) {
  viewer_view* v = viewer().primary_view;
  if (!v) return;
  // Unlike the X and Z turns, this uses the frame as it stands. With a levelled frame base_y is
  // (0,0,1), so the camera pans about the vertical.
  rotate_camera(v, CAMERA_AXIS_Y, entry_value(e));
  follow_base_mode(v);
}

void cmd_s_movcam_x(menu_entry* e) {
  if (viewer_view* v = viewer().primary_view) move_camera(v, CAMERA_AXIS_X, entry_value(e));
}
void cmd_s_movcam_y(menu_entry* e) {
  if (viewer_view* v = viewer().primary_view) move_camera(v, CAMERA_AXIS_Y, entry_value(e));
}
void cmd_s_movcam_z(menu_entry* e) {
  if (viewer_view* v = viewer().primary_view) move_camera(v, CAMERA_AXIS_Z, entry_value(e));
}

void cmd_pl_target(menu_entry*) {
  viewer_view* v = viewer().primary_view;
  if (!v) return;
  // The lock goes before the pick, so abandoning the pick still leaves the target unlocked, though
  // in its old place.
  v->flags &= ~VIEW_FIXED_TARGET;
  float p[3];
  int reset = 0, abort = 0;
  get_3d_point(p, &reset, &abort);
  if (!reset && !abort) {
    set_target(v, p);
    update_view(v);
    v->flags &= ~VIEW_FIXED_TARGET;
  }
  camera_message("target unlocked");
}

void cmd_pl_ftarget(menu_entry* e) {
  cmd_pl_target(e);
  // The lock must be set after cmd_pl_target, which clears it. An abandoned pick therefore locks
  // the existing target.
  if (viewer_view* v = viewer().primary_view) v->flags |= VIEW_FIXED_TARGET;
  camera_message("target locked");
}

void cmd_pl_camera(menu_entry*) {
  viewer_view* v = viewer().primary_view;
  if (!v) return;
  float p[3];
  int reset = 0, abort = 0;
  get_3d_point(p, &reset, &abort);
  if (reset || abort) return;
  set_eye(v, p);
  update_view(v);
}

void cmd_pl_bascam(menu_entry*) {
  viewer_view* v = viewer().primary_view;
  if (!v) return;
  float p[3];
  int reset = 0, abort = 0;
  get_3d_point(p, &reset, &abort);
  if (reset || abort) {
    // Abandoning the pick puts the base point on the eye. From then on the base_at_eye tests find
    // them equal and move both together.
    vec3::copy(v->base_point, v->eye);
    viewer().view_changes = 1;
    return;
  }
  set_eye_and_base(v, p);
  update_view(v);
}

void cmd_pl_base(menu_entry*) {
  viewer_view* v = viewer().primary_view;
  if (!v) return;
  float p[3];
  int reset = 0, abort = 0;
  get_3d_point(p, &reset, &abort);
  if (reset || abort) return;
  // Any point may be a pivot, so placeable is not asked. The camera itself does not move.
  vec3::copy(v->base_point, p);
  viewer().view_changes = 1;
}

void cmd_base_locked(menu_entry*) { set_base_mode(BASE_LOCKED, "base locked"); }
void cmd_base_level(menu_entry*) { set_base_mode(BASE_LEVEL, "base level"); }
void cmd_base_unlocked(menu_entry*) { set_base_mode(BASE_UNLOCKED, "base unlocked"); }

void cmd_align_base_cam(menu_entry* e) {
  // Steps through the base modes in number order and wraps after the third, which relies on them
  // being 0, 1 and 2.
  const int next = (viewer().base_mode + 1) % 3;
  if (next == BASE_LOCKED)
    cmd_base_locked(e);
  else if (next == BASE_LEVEL)
    cmd_base_level(e);
  else
    cmd_base_unlocked(e);
}

void cmd_align_cam_base(menu_entry*) {
  viewer_view* v = viewer().primary_view;
  if (!v) return;
  // The frame is used as it stands, so an unlocked one can bring the camera back to an earlier
  // orientation. A levelled frame has a horizontal normal and vertical base_y, which leaves the
  // camera upright and looking horizontally.
  align_with_base(v);
  follow_base_mode(v);
}

void cmd_cam_front(menu_entry*) {
  if (viewer_view* v = viewer().primary_view) standard_camera(v, CAMERA_FRONT);
}
void cmd_cam_top(menu_entry*) {
  if (viewer_view* v = viewer().primary_view) standard_camera(v, CAMERA_TOP);
}
void cmd_cam_side(menu_entry*) {
  if (viewer_view* v = viewer().primary_view) standard_camera(v, CAMERA_SIDE);
}
void cmd_cam_iso(menu_entry*) {
  if (viewer_view* v = viewer().primary_view) standard_camera(v, CAMERA_ISO);
}
