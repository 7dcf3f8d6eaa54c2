// The drawable base class `graphic` (class id 3): what every primitive inherits unless it
// registers its own method.
#pragma once

#include "ray/mos.h"

// Routines that report a method the class lacks, at level 2, and change nothing.
int graphic_create(mos_object** out, int class_id, const double lo[3], const double hi[3], int flag);
void graphic_intersect(mos_object* self, double* t_min, double* t_best, const double origin[3],
                       const double direction[3], mos_object** hit_object, mos_hit* hit);
void graphic_calc_range(mos_object* self, double lo[3], double hi[3]);
void graphic_texture_map(mos_object* self, mos_hit* hit, const double point[3], double* u,
                         double* v, double pu[3], double pv[3], double ng[3]);

// Overlap of the object's box, widened by 0.5 on every side, with the cell (touching counts).
void graphic_bin(mos_object* self, const double lo[3], const double hi[3], int* overlaps);
// u = v = 0, flag 0.
void graphic_get_uv(mos_object* self, mos_hit hit, const double point[3], double* u, double* v,
                    int* flag);
// Asks the scene root's class to add the object to the grid.
void graphic_add_me(mos_object* self);

// The shading entry: the hit's point, texture coordinates, shading normal (bumped when the
// material has a bump map) and material at the point, shaded by the shading model and
// blended with the background by the fog.
void graphic_illuminate(mos_object* self, double colour[3], const double origin[3],
                        const double direction[3], mos_hit* hit);
// Multiplies filter by the object's transmission and colour at every hit in
// [t_min, t_max], hits less than 0.5 apart counting once; nothing for a material that
// casts no shadows.
void graphic_shadow(mos_object* self, double t_min, double t_max, const double origin[3],
                    const double direction[3], double filter[3]);
// The factors graphic_shadow multiplies the filter by at a hit of an object of the
// material (null: the default one), when they are the same at every hit: a material
// casting shadows without a fresnel term and without a pattern image that colours the
// hit. False otherwise.
bool graphic_shadow_factors(const PEN_ATOM* material, double factor[3]);
// True when the object's shadow leaves a filter of zero as it is and does nothing else, so
// that a shadow walk whose filter is zero may end before it: the class shadows through
// graphic_shadow with an intersect, normal and surface parameters of its own, and the
// material casts no shadow or multiplies by finite factors only (a finite transmission
// and colour, no fresnel term: 0 times an infinity would be a NaN).
bool graphic_shadow_keeps_zero(const mos_object* object);
// True when the object's shadow returns at once, changing nothing: the class shadows
// through graphic_shadow and the material casts no shadow.
bool graphic_casts_no_shadow(const mos_object* object);
// True when every component of the shadow filter is zero.
inline bool shadow_filter_zero(const double filter[3]) {
  return filter[0] == 0 && filter[1] == 0 && filter[2] == 0;
}
// The packed colour 0xRRGGBB of the material at the hit.
void graphic_texture_color(mos_object* self, uint32_t* colour, const double origin[3],
                           const double direction[3], mos_hit* hit);

// Pattern coordinates s, t of surface parameters u, v through the pattern matrix m0..m5,
// and the tangents ps, pt along s and t from the tangents pu, pv along u and v (times the
// matrix's determinant).
void texture_transform(const double pu[3], const double pv[3], const double m[6], double u,
                       double v, double* s, double* t, double ps[3], double pt[3]);

// The material an object without one is shaded with: white with the pen tables' default
// coefficients (ambient 0.1, diffuse 0.6, specular 0.4, finish 0.9), casting no shadow.
const PEN_ATOM* graphic_default_material();
