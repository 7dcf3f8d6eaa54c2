// The common steps of the display classes: allocating an object with its head and
// material, drawing through a level's transform, range boxes and the shaded colour.

#include "scout/placement.h"

#include <cstdlib>
#include <cstring>

#include "scout/material.h"
#include "scout/update.h"
#include "scout/view_record.h"

namespace {

// A size below the common head is raised to it, so the fields set here fit. The zeroed block
// leaves everything past them at 0 for the caller to fill. The colour keeps its low 24 bits:
// 0xFF102030 is stored as 0x102030.
display_object* allocate_display_object(int16_t class_id, size_t bytes, int level,
                                        int colour_index, int file_index, uint32_t rgb) {
  if (bytes < sizeof(display_object)) bytes = sizeof(display_object);
  display_object* o = static_cast<display_object*>(std::calloc(1, bytes));
  if (!o) return nullptr;
  o->class_id = class_id;
  o->next = nullptr;
  o->color = rgb & 0xFFFFFF;
  set_object_symbology(o, level, colour_index, file_index);
  return o;
}

}  // namespace

display_object* new_display_object(int16_t class_id, size_t bytes, int level, int colour_index,
                                   int file_index, uint32_t rgb, uint32_t trs) {
  display_object* o = allocate_display_object(class_id, bytes, level, colour_index, file_index, rgb);
  if (o) o->material = lookup_material(level, colour_index, file_index, rgb, trs, nullptr);
  return o;
}

// The header's ref serves as the file index. A null header gives null, as a failed allocation
// does, so callers have one result to test.
display_object* new_element_object(int16_t class_id, size_t bytes, const PWRF_CPLXHEAD* head) {
  if (!head) return nullptr;
  display_object* o = allocate_display_object(class_id, bytes, head->level, head->color,
                                              head->ref, uint32_t(head->rgb));
  if (o) o->material = element_material(head);
  return o;
}

// Fields not passed in stay zero. The link pointer is stored, not its data, so the data must
// outlive the header's use.
PWRF_CPLXHEAD element_header(int level, int color, int32_t rgb, int32_t rgb2, int closure,
                             const uint16_t* link, int ref, int symb) {
  PWRF_CPLXHEAD h{};
  h.level = level;
  h.color = color;
  h.rgb = rgb;
  h.rgb2 = rgb2;
  h.closure = closure;
  h.link = link;
  h.ref = ref;
  h.symb = symb;
  return h;
}

// The object's own points stay unchanged because the transform works on the copy. `local` needs
// room for 3 * count floats and must live as long as `out` is used, since `out` may point into it.
// On failure `out` still names the untransformed points.
bool level_xform_points(const display_object* o, int count, const float* points,
                        const char* codes, float* local, const float** out) {
  *out = points;
  if (!object_has_level_xform(o)) return true;
  std::memcpy(local, points, sizeof(float) * 3 * size_t(count));
  if (!pwrf_qzxcmd_lvlxform(object_file_index(o), object_level(o), count,
                            reinterpret_cast<pwrf_point*>(local), codes))
    return false;
  // Set after a successful transform, so it records that transformed points were handed out for
  // drawing.
  display_tree().level_xform_drawn = 1;
  *out = local;
  return true;
}

void points_range(int count, const float* p, float lo[3], float hi[3]) {
  // The box starts at the first point, not at zero, which would stretch it to the origin. An empty
  // list gives a box of zeros.
  for (int k = 0; k < 3; ++k) lo[k] = hi[k] = count > 0 ? p[k] : 0.0f;
  for (int i = 1; i < count; ++i)
    for (int k = 0; k < 3; ++k) {
      const float v = p[3 * i + k];
      if (v < lo[k]) lo[k] = v;
      if (v > hi[k]) hi[k] = v;
    }
}

int32_t shaded_colour(viewer_view* view, const display_object* o, const float point[3],
                      const float normal[3]) {
  // The point and normal matter in outline views alone; elsewhere the stored colour is returned
  // unshaded.
  if (view->flags & VIEW_OUTLINE)
    return normal_shade_key(view, point[0], point[1], point[2], normal[0], normal[1], normal[2]);
  return int32_t(o->color);
}
