// The drawable base class: registration for every drawable id, the reports of methods a
// class lacks, the default cell test by the padded box, the default surface parameters,
// add_me, the shading entry that turns a hit into a colour, and the shadow filter.
#include "ray/graphic.h"

#include <cmath>

#include "pen/bumpmap.h"
#include "pen/pen.h"
#include "qzprintf/qzprintf.h"
#include "ray/camera.h"
#include "ray/image.h"
#include "ray/options.h"
#include "ray/shading.h"
#include "tiler/tiler.h"
#include "util/vec3.h"

namespace {
// The default cell test widens the object's box by this much on every side.
constexpr double BIN_PAD = 0.5;
// A shadow ray looks for the object's next surface this far beyond the last one.
constexpr double SHADOW_STEP = 0.5;
// Secondary rays start this fraction of the view tolerance away from the hit.
constexpr double EPS_OF_TOLERANCE = 0.001;

}  // namespace

const PEN_ATOM* graphic_default_material() {
  static const PEN_ATOM atom = [] {
    PEN_ATOM a{};
    SYMBOLOGY& s = a.symbology;
    for (int k = 0; k < 3; ++k) s.color[k] = s.specular_color[k] = 1.0;
    s.finish = 0.9;
    s.refract = 1.0;
    s.ambient = 0.1;
    s.diffuse = 0.6;
    s.specular = 0.4;
    s.tex_matrix[0] = s.tex_matrix[4] = s.tex_matrix[8] = 1.0;
    s.tex_weight = 1.0;
    s.bump_id = -1;
    s.bump_amplitude = 1.0;
    s.pen = -1;
    return a;
  }();
  return &atom;
}

namespace {

const PEN_ATOM* material_of(const mos_object* self) {
  return self->material ? self->material : graphic_default_material();
}

void point_along(const double origin[3], const double direction[3], double t, double p[3]) {
  for (int k = 0; k < 3; ++k) p[k] = origin[k] + t * direction[k];
}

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

void texture_transform(const double pu[3], const double pv[3], const double m[6], double u,
                       double v, double* s, double* t, double ps[3], double pt[3]) {
  *s = m[0] * u + m[1] * v + m[2];
  *t = m[3] * u + m[4] * v + m[5];
  // A zero coefficient leaves its term out: an infinite tangent times 0 would be a NaN.
  for (int k = 0; k < 3; ++k) {
    ps[k] = 0.0;
    pt[k] = 0.0;
    if (m[4] != 0.0) ps[k] += m[4] * pu[k];
    if (m[1] != 0.0) ps[k] -= m[1] * pv[k];
    if (m[0] != 0.0) pt[k] += m[0] * pv[k];
    if (m[3] != 0.0) pt[k] -= m[3] * pu[k];
  }
}

void graphic_illuminate(mos_object* self, double colour[3], const double origin[3],
                        const double direction[3], mos_hit* hit) {
  const PEN_ATOM* atom = material_of(self);
  const SYMBOLOGY& material = atom->symbology;
  double p[3];
  point_along(origin, direction, hit->t, p);

  double u = 0.0, v = 0.0, s = 0.0, t = 0.0;
  double pu[3] = {0, 0, 0}, pv[3] = {0, 0, 0}, ps[3] = {0, 0, 0}, pt[3] = {0, 0, 0};
  double n[3] = {0, 0, 0}, ng[3] = {0, 0, 0};
  if (pen_texture_needed(atom)) {
    mos_texture_map(self, hit, p, &u, &v, pu, pv, ng);
    texture_transform(pu, pv, material.tex_matrix, u, v, &s, &t, ps, pt);
  }
  // A bump map the look-up refuses leaves the object's own normal.
  if (material.bump_id == -1 ||
      Bump_map_reference(material.bump_id, s, t, material.bump_amplitude, ps, pt, n) != 0) {
    mos_normal(self, n, ng, origin, direction, hit);
  }
  const double c = std::fabs(vec3::dot(direction, n));

  const double fog = ray_fog_factor(hit->t, ray_camera.fog);
  const bool pen_coded = ray_opt.opt_pen_image != 0;
  if (pen_coded) patter_push(float(fog));

  SYMBOLOGY effective;
  pen_atom_refer_2(atom, 0, 0, 0, u, v, s, t, c, &effective);
  const double eps = EPS_OF_TOLERANCE * tile_view_tolerance(p[0], p[1], p[2]);
  shade_hit(uint32_t(atom->id), self, colour, direction, p, n, ng, &effective, *hit, eps);

  double background[3];
  ray_background(background);
  for (int k = 0; k < 3; ++k) colour[k] = colour[k] * fog + background[k] * (1.0 - fog);
  if (pen_coded) patter_pop();
}

void graphic_shadow(mos_object* self, double t_min, double t_max, const double origin[3],
                    const double direction[3], double filter[3]) {
  const PEN_ATOM* atom = material_of(self);
  // Materials cast shadows as their `shadows` setting says.
  if (!(atom->symbology.flags & SYMB_SHADOWS)) return;
  if (!(t_max > t_min)) return;
  double lo = t_min;
  double hi = t_max;
  do {
    mos_object* hit_object = nullptr;
    mos_hit hit{};
    mos_intersect(self, &lo, &hi, origin, direction, &hit_object, &hit);
    if (!hit_object) return;
    double n[3] = {0, 0, 0}, ng[3] = {0, 0, 0};
    mos_normal(self, n, ng, origin, direction, &hit);
    const double c = std::fabs(vec3::dot(n, direction));
    double p[3];
    point_along(origin, direction, hit.t, p);
    double u = 0.0, v = 0.0;
    int flag = 0;
    mos_get_uv(self, hit, p, &u, &v, &flag);
    SYMBOLOGY s;
    pen_atom_refer_1(atom, 0, 0, 0, u, v, c, &s);
    for (int k = 0; k < 3; ++k) filter[k] *= s.transmit * s.color[k];
    // Far enough out the step is lost in the rounding of t, and the search would find the
    // same hit for ever: the shadow ends there instead (also should a hit come back short
    // of where the search began).
    const double next = hit.t + SHADOW_STEP;
    if (!(next > hit.t && next > lo)) return;
    lo = next;
    hi = t_max;
  } while (lo < t_max);
}

bool graphic_shadow_factors(const PEN_ATOM* material, double factor[3]) {
  const SYMBOLOGY& s = (material ? material : graphic_default_material())->symbology;
  if (!(s.flags & SYMB_SHADOWS) || (s.flags & SYMB_FRESNEL)) return false;
  // What pen_atom_refer_1 leaves of the material: its own colour unless an image colours it.
  if (s.raster && !(s.flags & (SYMB_PENTONE_PATTERN | SYMB_PENTONE_COLOR))) return false;
  for (int k = 0; k < 3; ++k) factor[k] = s.transmit * s.color[k];
  return true;
}

bool graphic_casts_no_shadow(const mos_object* object) {
  return mos_method_entry(MOS_SHADOW, object->class_id) ==
             reinterpret_cast<mos_generic_method>(&graphic_shadow) &&
         !(material_of(object)->symbology.flags & SYMB_SHADOWS);
}

bool graphic_shadow_keeps_zero(const mos_object* object) {
  const int id = object->class_id;
  auto is = [id](mos_method method, auto fn) {
    return mos_method_entry(method, id) == reinterpret_cast<mos_generic_method>(fn);
  };
  if (!is(MOS_SHADOW, &graphic_shadow)) return false;
  const SYMBOLOGY& s = material_of(object)->symbology;
  if (!(s.flags & SYMB_SHADOWS)) return true;
  // A texel's colour is a byte over 255 and a cut-out one white: finite either way.
  return !is(MOS_INTERSECT, &graphic_intersect) && !is(MOS_INTERSECT, &mos_uninitialized_method) &&
         !is(MOS_NORMAL, &mos_uninitialized_method) &&
         !is(MOS_GET_UV, &mos_uninitialized_method) && !(s.flags & SYMB_FRESNEL) &&
         std::isfinite(s.transmit) && std::isfinite(s.color[0]) && std::isfinite(s.color[1]) &&
         std::isfinite(s.color[2]);
}

void graphic_texture_color(mos_object* self, uint32_t* colour, const double origin[3],
                           const double direction[3], mos_hit* hit) {
  double p[3];
  point_along(origin, direction, hit->t, p);
  double u = 0.0, v = 0.0;
  int flag = 0;
  mos_get_uv(self, *hit, p, &u, &v, &flag);
  SYMBOLOGY s;
  pen_atom_refer_1(material_of(self), 0, 0, 0, u, v, 1.0, &s);
  uint32_t packed = 0;
  for (int k = 0; k < 3; ++k) packed = packed << 8 | (uint32_t(int(255.0 * s.color[k])) & 0xFFu);
  *colour = packed;
}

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
