// The display class of text: the element's origin, axes, character size and string, drawn
// in every view mode as the stroke font's polylines in the plane of the text, and located
// where a pick ray passes through the text's rectangle.

#include <cmath>
#include <cstring>

#include "scout/classes.h"
#include "scout/material.h"
#include "scout/placement.h"
#include "scout/stroke_font.h"
#include "scout/view_record.h"
#include "scout/viewer_state.h"
#include "scout/zb/zb.h"
#include "util/vec3.h"

namespace {

// The most points of one polyline of a character.
constexpr int kTextPolylinePoints = 48;
// The entries are the origin, the two axes and the width-height pair, in that order.
// kTextXformCodes has one letter for each, so the count, the letters and the filling of e in
// draw_stroke_text change together.
constexpr int kTextXformEntries = 4;
constexpr char kTextXformCodes[] = "ouus";

struct text_object {
  display_object head;
  float origin[3];
  float x_axis[3];
  float y_axis[3];
  float width;
  float height;
  char string[1];  // zero-terminated, the block allocated for its length
};

text_object* as_text(display_object* o) { return reinterpret_cast<text_object*>(o); }

// The corners of the text's rectangle: Q0 = origin + w x, Q1 = Q0 + h y, Q2 = origin + h y,
// Q3 = origin.
void text_corners(const text_object* t, float Q[4][3]) {
  // The width is measured from the string, so the string must be in place before the corners are
  // asked for. An empty string gives w = 0 and the rectangle shrinks to a line along the y axis.
  float w = 0.0f;
  stroke_text_width(t->string, t->width, &w);
  for (int k = 0; k < 3; ++k) {
    Q[3][k] = t->origin[k];
    Q[0][k] = t->origin[k] + w * t->x_axis[k];
    Q[1][k] = Q[0][k] + t->height * t->y_axis[k];
    Q[2][k] = t->origin[k] + t->height * t->y_axis[k];
  }
}

void draw_text(display_object* o, viewer_view* view) {
  text_object* t = as_text(o);
  // The colour is read from the head at each draw, which lets highlight_everywhere recolour one
  // element by changing o->color around the call.
  draw_stroke_text(view, int32_t(o->color), t->origin, t->x_axis, t->y_axis, t->width,
                   t->height, t->string, object_level(o), object_file_index(o));
}

void draw_text_shaded(display_object* o, viewer_view* view) {
  set_view_material(view, o->material, o->symbology);
  draw_text(o, view);
}

void locate_text(display_object* o, float ox, float oy, float oz, float dx, float dy, float dz,
                 int max_hits, display_object** hits, float* distances, int* hit_count,
                 viewer_view*) {
  float enter = 0, leave = 0;
  // The box only rejects: enter and leave are not used again, since the distance reported comes
  // from the plane of the text.
  if (!ray_box_intersect(o, ox, oy, oz, dx, dy, dz, &enter, &leave)) return;
  text_object* t = as_text(o);
  float N[3];
  vec3::cross(t->x_axis, t->y_axis, N);
  const float O[3] = {ox, oy, oz}, V[3] = {dx, dy, dz};
  const float den = vec3::dot(N, V);
  // Zero means the ray runs parallel to the plane, or the two axes are parallel and span no plane.
  if (den == 0.0f) return;
  float q[3];
  vec3::sub(q, t->origin, O);
  // s counts lengths of V, so H = O + s V lies in the plane; the same s is the distance handed to
  // the hit list.
  const float s = vec3::dot(N, q) / den;
  float H[3], D[3];
  for (int k = 0; k < 3; ++k) H[k] = O[k] + s * V[k];
  vec3::sub(D, H, t->origin);
  // A hit exactly on the origin corner leaves no direction to normalize, so it counts as inside
  // without the crossing test.
  if (!vec3::is_zero(D)) {
    float Q[4][3];
    text_corners(t, Q);
    float d[3], side[3];
    vec3::copy(d, D);
    vec3::normalize(d);
    vec3::cross(N, d, side);
    if (!(vec3::normalize(side) > 0.0f)) return;
    auto along = [&](int k, const float axis[3]) {
      float w[3];
      vec3::sub(w, Q[k], H);
      return vec3::dot(w, axis);
    };
    int crossings = 0;
    // Even-odd test along d, which points from the origin corner through H and onward. The fourth
    // side, Q3 to Q0, is left out because it meets that line only at the origin, behind H. With a
    // 4 by 2 rectangle and H at (1, 1), only the side Q1 to Q2 is crossed ahead, at (2, 2), so the
    // count is 1 and H is inside.
    for (int k = 0; k < 3; ++k) {
      const float s0 = along(k, side), s1 = along(k + 1, side);
      if ((s0 < 0.0f) == (s1 < 0.0f)) continue;
      const float a = along(k, d), b = along(k + 1, d);
      // Both ends ahead of H make the crossing certain, both behind rule it out; otherwise the
      // crossing point is interpolated from the side offsets and must lie ahead.
      if (a > 0.0f && b > 0.0f)
        ++crossings;
      else if (!(a < 0.0f && b < 0.0f) && a + s0 / (s0 - s1) * (b - a) > 0.0f)
        ++crossings;
    }
    if (!(crossings & 1)) return;
  }
  insert_sorted_hit(o, s, max_hits, hits, distances, hit_count);
}

}  // namespace

void text_placement(int level, int color, int32_t rgb, int32_t rgb2, const real origin[3],
                    const real x_axis[3], const real y_axis[3], real width, real height,
                    int count, const char* chars, int, const uint16_t* link, int ref,
                    int symb) {
  if (!origin || !x_axis || !y_axis) return;
  if (count < 0 || !chars) count = 0;
  // sizeof already holds one character of the string, which leaves room for the terminator after
  // count characters.
  const size_t bytes = sizeof(text_object) + size_t(count);
  const PWRF_CPLXHEAD head = element_header(level, color, rgb, rgb2, 0, link, ref, symb);
  display_object* o = new_element_object(TEXT, bytes, &head);
  if (!o) return;
  text_object* t = as_text(o);
  vec3::copy(t->origin, origin);
  vec3::copy(t->x_axis, x_axis);
  vec3::copy(t->y_axis, y_axis);
  t->width = width;
  t->height = height;
  if (count) std::memcpy(t->string, chars, size_t(count));
  t->string[count] = '\0';
  float Q[4][3];
  // This follows the copying of the string and sizes, because the corners depend on them; the
  // range must then be set before the tree insertion reads it.
  text_corners(t, Q);
  points_range(4, &Q[0][0], o->range_min, o->range_max);
  rtree_insert(display_tree().display_root, o, o->range_min[0], o->range_min[1],
               o->range_min[2], o->range_max[0], o->range_max[1], o->range_max[2]);
}

void stroke_text_width(const char* string, float width, float* result) {
  int units = 0;
  for (const char* c = string; c && *c; ++c) {
    int x = 0, y = 0;
    // The first code of a character's program is its advance, and only the x part adds to the
    // width. Grid units are summed as integers and scaled once at the end.
    stroke_step(stroke_program(static_cast<unsigned char>(*c))[0], &x, &y);
    units += x;
  }
  *result = width * float(units) / float(STROKE_GRID);
}

void draw_stroke_text(viewer_view* view, int32_t colour, const float origin_in[3],
                      const float x_in[3], const float y_in[3], float width, float height,
                      const char* string, int level, int file_index) {
  if (!string || !*string) return;
  pwrf_point e[kTextXformEntries];
  vec3::copy(e[0], origin_in);
  vec3::copy(e[1], x_in);
  vec3::copy(e[2], y_in);
  vec3::set(e[3], width, height, 0.0f);
  if (viewer().level_xforms_active && pwrf_qzxcmd_level(file_index, level)) {
    // When the level's transform fails, nothing is drawn. When it succeeds, the flag set next
    // tells run_dynamic_keyin that views 1 and 2 need a redraw.
    if (!pwrf_qzxcmd_lvlxform(file_index, level, kTextXformEntries, e, kTextXformCodes)) return;
    display_tree().level_xform_drawn = 1;
  }
  const float sx = e[3][0] / float(STROKE_GRID), sy = e[3][1] / float(STROKE_GRID);
  float steps[STROKE_LAST_STEP + 1][3];
  // Each step code is turned into a world offset once per string, after the transform, so the
  // stroke loop below only adds vectors.
  for (int i = STROKE_FIRST_STEP; i <= STROKE_LAST_STEP; ++i) {
    int x = 0, y = 0;
    stroke_step(i, &x, &y);
    for (int k = 0; k < 3; ++k) steps[i][k] = sx * float(x) * e[1][k] + sy * float(y) * e[2][k];
  }
  float char_origin[3];
  vec3::copy(char_origin, e[0]);
  float line[kTextPolylinePoints][3];
  for (const char* c = string; *c; ++c) {
    const int8_t* program = stroke_program(static_cast<unsigned char>(*c));
    float at[3];
    vec3::copy(at, char_origin);
    int n = 0;
    bool pen_down = false;
    auto flush = [&]() {
      if (pen_down && n > 1) ZBpolyline(view->zb, colour, n, &line[0][0]);
      pen_down = false;
      n = 0;
    };
    for (const int8_t* p = program + 1; *p != STROKE_END; ++p) {
      if (*p == STROKE_PEN_UP) {
        flush();
      } else if (*p == STROKE_PEN_DOWN) {
        flush();
        pen_down = true;
        vec3::copy(line[n++], at);
      } else {
        vec3::add(at, at, steps[*p]);
        // Points beyond the array's size are dropped, but the position still moves on, so later
        // strokes of the character stay in place.
        if (pen_down && n < kTextPolylinePoints) vec3::copy(line[n++], at);
      }
    }
    flush();
    // The advance starts from the character's own origin, not from where the pen stopped.
    vec3::add(char_origin, char_origin, steps[program[0]]);
  }
}

text_data text_of(const display_object* o) {
  text_data d{};
  if (!o || o->class_id != TEXT) return d;
  // The pointers returned lead into the object itself and are good only while it exists; a null
  // object or another class gives all zeros.
  const text_object* t = reinterpret_cast<const text_object*>(o);
  d.origin = t->origin;
  d.x_axis = t->x_axis;
  d.y_axis = t->y_axis;
  d.width = t->width;
  d.height = t->height;
  d.string = t->string;
  return d;
}

void register_text_class() {
  display_class_methods& m = display_methods();
  m.draw_wire[TEXT] = draw_text;
  m.draw_shaded[TEXT] = draw_text_shaded;
  m.locate[TEXT] = locate_text;
  rdpwrf_text(text_placement);
}
