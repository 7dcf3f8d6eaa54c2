// The shading model of the ray tracer and the shading state each tracing thread keeps for
// the ray it follows: whether it runs inside a refracting object, and how many secondary
// rays are open on its path.
#pragma once

#include <cstdint>

#include "pen/pen.h"
#include "ray/mos.h"

// The colour (0 to 255 units, not clamped) of a hit at p seen along d, with shading normal
// n, geometric normal ng and the material's symbology at the point: transmitted and
// reflected rays within the rendering parameters' thresholds and bounce limits, and the
// direct light of the light list. eps is the start offset of the secondary rays.
void shade_hit(uint32_t atom_id, mos_object* object, double colour[3], const double d[3],
               const double p[3], const double n[3], const double ng[3], const SYMBOLOGY* s,
               mos_hit hit, double eps);
// Mirror direction r and transmitted direction t of d at a surface with normal n between
// indices n_from and n_to, and the transmitted weight kt. 0 on total internal reflection
// (t = d, kt = 0), else 1.
int refract_ray(const double d[3], const double n[3], double n_from, double n_to, double r[3],
                double t[3], double* kt);
// The rendering parameters' defaults, which an assignment set's parameters replace: reflect
// threshold 0.01, transmit threshold 0.1, reflect bounces 1, transmit bounces 4.
void set_rendering_parameter_defaults();
// The share of a hit's colour left at this distance by fog of that distance; 1 without fog.
double ray_fog_factor(double distance, double fog);

int get_inside_flag();
void set_inside_flag(int value);
int get_trace_depth();
void add_trace_depth(int delta);
