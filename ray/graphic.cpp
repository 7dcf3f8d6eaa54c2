// The drawable base class: registration for every drawable id, the reports of methods a
// class lacks, the default cell test by the padded box, the default surface parameters
// and add_me. The shading entry and the shadow filter are in graphic_pending.cpp until
// the shading model exists.
#include "ray/graphic.h"

#include "qzprintf/qzprintf.h"

namespace {
// The default cell test widens the object's box by this much on every side.
constexpr double BIN_PAD = 0.5;
}  // namespace

int graphic_create(mos_object**, int class_id, const double*, const double*, int) {
  qz_printf(2, "univ_create not supported in class %d\n", class_id);
  return 0;
}

void graphic_intersect(mos_object* self, double*, double*, const double*, const double*,
                       mos_object**, mos_hit*) {
  qz_printf(2, "graphic_intersect not supported in class %d\n", self->class_id);
}

void graphic_calc_range(mos_object* self, double*, double*) {
  qz_printf(2, "graphic_calc_range not supported in class %d\n", self->class_id);
}

void graphic_texture_map(mos_object* self, mos_hit*, const double*, double*, double*, double*,
                         double*, double*) {
  qz_printf(2, "graphic_texture_map not supported in class %d\n", self->class_id);
}

void graphic_bin(mos_object* self, const double lo[3], const double hi[3], int* overlaps) {
  double box_lo[3] = {1e38, 1e38, 1e38};
  double box_hi[3] = {-1e38, -1e38, -1e38};
  mos_calc_range(self, box_lo, box_hi);
  int inside = 1;
  for (int k = 0; k < 3; ++k) {
    box_lo[k] -= BIN_PAD;
    box_hi[k] += BIN_PAD;
    if (!(box_lo[k] <= hi[k] && lo[k] <= box_hi[k])) inside = 0;
  }
  *overlaps = inside;
}

void graphic_get_uv(mos_object*, mos_hit, const double*, double* u, double* v, int* flag) {
  *u = 0;
  *v = 0;
  *flag = 0;
}

void graphic_add_me(mos_object* self) { mos_add(scene_root, self); }

void graphic_register(int count) {
  mos_register(MOS_CREATE, MOS_CLASS_GRAPHIC, count, &graphic_create);
  mos_register(MOS_INTERSECT, MOS_CLASS_GRAPHIC, count, &graphic_intersect);
  mos_register(MOS_CALC_RANGE, MOS_CLASS_GRAPHIC, count, &graphic_calc_range);
  mos_register(MOS_TEXTURE_MAP, MOS_CLASS_GRAPHIC, count, &graphic_texture_map);
  mos_register(MOS_ILLUMINATE, MOS_CLASS_GRAPHIC, count, &graphic_illuminate);
  mos_register(MOS_SHADOW, MOS_CLASS_GRAPHIC, count, &graphic_shadow);
  mos_register(MOS_BIN, MOS_CLASS_GRAPHIC, count, &graphic_bin);
  mos_register(MOS_GET_UV, MOS_CLASS_GRAPHIC, count, &graphic_get_uv);
  mos_register(MOS_TEXTURE_COLOR, MOS_CLASS_GRAPHIC, count, &graphic_texture_color);
  mos_register(MOS_ADD, MOS_CLASS_GRAPHIC, count, &graphic_add_me);
}
