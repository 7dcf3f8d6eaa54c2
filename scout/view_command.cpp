// Setting a view command's parameter by pointing: for a located element on a level that
// view commands transform, each command acting on that level shows its name and value,
// draws its axis in every view and takes the value a data point gives, applied to the
// design at once; a reset moves on to the next command.

#include "scout/view_command.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "forms/layer.h"
#include "rdpwrf/rdpwrf.h"
#include "scout/commands.h"
#include "scout/display_tree.h"
#include "scout/pick_ray.h"
#include "scout/temp_draw.h"
#include "scout/update.h"
#include "scout/view_record.h"
#include "scout/viewer_state.h"
#include "util/vec3.h"

namespace {

// Leads the user through the commands that act on the element's level, one at a time. For each,
// adjust_view_command shows the value, marks the axis, waits for a point, removes the marks and
// has view_command_value turn the pointing ray into a new value, which is clamped, stored in the
// design and made visible by redrawing the views. The geometry is kept apart from the dialogue and
// touches no viewer state.
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr int kCommandField = 2;
constexpr int kCommandFieldStyle = 3;  // left-aligned
constexpr int kCommandMark = 1, kCommandUnmark = 0;
constexpr int kLevelWordBits = 32;
constexpr int kTopLevel = 63;
constexpr size_t kCommandText = 256;
constexpr const char* kCommandFieldBlank = " ";

// The level index view commands name: the level byte less 1, 63 for a level byte of 0.
int command_level(const display_object* o) {
  const int byte = object_level(o);
  return byte == 0 ? kTopLevel : byte - 1;
}

// Levels 0 to 31 are bits of lo and 32 to 63 bits of hi; level 63 is the top bit of hi. The level
// must not exceed 63.
bool acts_on(int level, uint32_t lo, uint32_t hi) {
  return level < kLevelWordBits ? (lo >> level) & 1u : (hi >> (level - kLevelWordBits)) & 1u;
}

void show_command(const char* name, double value, char type, PWRF_FILE* design) {
  char text[kCommandText];
  if (type == 't') {
    char units[kCommandText] = "";
    pwrf_int_to_ascii(design, int32_t(std::trunc(value)), units);
    std::snprintf(text, sizeof(text), "%s=%s (%c)", name, units, type);
  } else {
    std::snprintf(text, sizeof(text), "%s=%f (%c)", name, value, type);
  }
  Set_msg_field(kCommandField, kCommandFieldStyle, text);
}

// Unmarking undoes the marking in reverse order and needs the same P and A. Each call with on must
// be matched by one without, or temporary drawing stays open in the views.
void mark_axis(const float P[3], const float A[3], bool on) {
  for (viewer_view* v : viewer().views) {
    if (!v || !v->zb) continue;
    if (on) {
      begin_temp_drawing(v);
      draw_cross(v, P[0], P[1], P[2], kCommandMark);
      draw_pick_ray(v, 1, P[0], P[1], P[2], A[0], A[1], A[2]);
    } else {
      draw_pick_ray(v, 0, P[0], P[1], P[2], A[0], A[1], A[2]);
      draw_cross(v, P[0], P[1], P[2], kCommandUnmark);
      end_temp_drawing(v);
    }
  }
}

}  // namespace

// Returns false and leaves *value alone when the ray settles nothing or the type is unknown. For
// 'r' the axis A must have unit length, since it is used directly to project onto.
bool view_command_value(char type, double base, const float P[3], const float A[3],
                        const float H[3], const float o[3], const float d[3], double* value) {
  if (type == 'r') {
    float D[3];
    vec3::sub(D, H, P);
    if (vec3::is_zero(D)) return false;
    const float along = vec3::dot(D, A);
    float F[3];
    // F is the point of the axis nearest to H. The angle is measured in the plane through F across
    // the axis.
    for (int k = 0; k < 3; ++k) F[k] = P[k] + along * A[k];
    const float kk = vec3::dot(A, d);
    // A ray parallel to that plane does not meet it in a single point.
    if (kk == 0.0f) return false;
    float fo[3];
    vec3::sub(fo, F, o);
    const float s = vec3::dot(A, fo) / kk;
    float Q[3], E[3], N[3], R[3];
    for (int k = 0; k < 3; ++k) Q[k] = o[k] + s * d[k];
    vec3::sub(E, H, F);
    // A hit on the axis itself gives no direction to count the angle from.
    if (vec3::is_zero(E)) return false;
    vec3::normalize(E);
    // E and N span the plane. With A = (0, 0, 1), P at the origin and H = (1, 0, 0), a ray meeting
    // the plane at (0, 2, 0) gives atan2(2, 0), so 90 degrees are added to base.
    vec3::cross(A, E, N);
    vec3::sub(R, Q, F);
    *value = std::atan2(double(vec3::dot(R, N)), double(vec3::dot(R, E))) * kDegreesPerRadian + base;
    return true;
  }
  // The shift is how far along A, starting at H, the line comes closest to the ray.
  if (type == 't') {
    float t1 = 0, t2 = 0;
    if (!line_closest_params(H, A, o, d, &t1, &t2)) return false;
    *value = base + t1;
    return true;
  }
  // The scale compares the pointed distance from P with that of H: H at 2 and the pointed place at
  // 3 turn a base of 1 into 1.5.
  if (type == 's') {
    float D[3];
    vec3::sub(D, H, P);
    if (vec3::is_zero(D)) return false;
    const float L = vec3::length(D);
    float u[3];
    vec3::scale(u, D, 1.0f / L);
    float t1 = 0, t2 = 0;
    if (!line_closest_params(P, u, o, d, &t1, &t2)) return false;
    *value = double(t1 / L) * base;
    return true;
  }
  return false;
}

void adjust_view_command(display_object* object, viewer_view*, int, int, const float hit[3]) {
  if (!object || !hit) return;
  PWRF_FILE* design = design_file_of_index(object_file_index(object));
  if (!design) return;
  const int level = command_level(object);
  PWRF_QZXCMD* node = nullptr;
  pwrf_get_qzxcmd_list(design, &node);
  while (node) {
    const char* name = nullptr;
    real current = 0;
    uint32_t lo = 0, hi = 0;
    PWRF_QZXCMD* next = nullptr;
    pwrf_qzxcmd_get_next(node, &name, &current, &lo, &hi, &next);
    if (!acts_on(level, lo, hi)) {
      node = next;
      continue;
    }
    // Read once, before the points are taken, so each point is measured from the original base and
    // values do not add up: with base 10, turning to 30 degrees gives 40, and turning to 45 next
    // gives 55.
    real base = 0, minimum = 0, maximum = 0, P[3] = {0, 0, 0}, A[3] = {0, 0, 0}, unused[3];
    char type = 0;
    pwrf_qzxcmd_get_current(node, &base, &minimum, &maximum, &type, P, A, unused);
    const std::string command_name = name ? name : "";
    double v = base;
    for (;;) {
      show_command(command_name.c_str(), v, type, design);
      mark_axis(P, A, true);
      viewer_view* view = nullptr;
      int x = 0, y = 0, dbl = 0, reset = 0, deleted = 0;
      get_data_point(&view, &x, &y, &dbl, &reset, &deleted, nullptr, nullptr);
      Set_msg_field(kCommandField, kCommandFieldStyle, kCommandFieldBlank);
      // The marks go before any way out of the loop and before the views are redrawn, so marking
      // and unmarking stay paired.
      mark_axis(P, A, false);
      if (reset || deleted || !view) break;
      float o[3], d[3];
      screen_to_world_ray(view, x, y, o, d);
      // A point that gives no value ends the whole dialogue, while a reset only ends this command.
      if (!view_command_value(type, base, P, A, hit, o, d, &v)) return;
      if (v < minimum) v = minimum;
      if (v > maximum) v = maximum;
      pwrf_set_parameter(design, command_name.c_str(), v);
      // The transforms must be rebuilt from the new parameter before the views are redrawn, or
      // they would show the old position.
      pwrf_build_lvlxforms(design);
      for (viewer_view* w : viewer().views)
        if (w) update_view(w);
    }
    node = next;
  }
}
