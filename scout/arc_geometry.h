// Elliptic arcs as the surface classes keep them: the 13-value arc record, its stroke into
// points with the silhouette points a curved surface shows, and the boxes of arcs and of
// geometry buffers (points and five-entry arc records).
#pragma once

#include "rdpwrf/rdpwrf.h"

struct viewer_view;

// The point at angle t is centre + radius_u cos t u + radius_v sin t v, for t from start
// to start + sweep (a negative sweep runs backwards).
struct arc_record {
  float centre[3];
  float u[3];
  float v[3];
  float radius_u, radius_v;
  float start, sweep;
};
static_assert(sizeof(arc_record) == 13 * sizeof(float));

// A sweep above this counts as a full turn (a turn within 0.003 radians).
constexpr float ARC_FULL_TURN = 6.280043714525997f;
// The most points of a stroke (chords are capped one below).
constexpr int ARC_STROKE_POINTS = 100;

// The entries of an arc record in a geometry buffer: the 'o' entry and four more.
constexpr int GEOMBUF_ARC_ENTRIES = 5;

// An arc record from five geometry-buffer entries (centre, u, v, radii, angles).
arc_record arc_from_entries(const pwrf_point* entries);
// An arc record from the reader's 13 unpacked values.
arc_record arc_from_values(const real values[13]);
// Offset of the arc's point at angle t from its centre.
void arc_offset(const arc_record& a, float t, float out[3]);

// Strokes the arc for a view: *count points (at most ARC_STROKE_POINTS) into points, the
// entering and leaving silhouette points, *found set when both were met. An arc of zero
// radii is its centre alone (found set).
void stroke_arc(viewer_view* view, const arc_record& arc, int* count,
                float (*points)[3], float enter[3], float leave[3], int* found);

// x - 2 pi trunc(x / 2 pi), in [0, 2 pi).
double angle_mod_2pi(double x);
// Range of c + a cos(t - phase) for t over the arc from start by sweep.
void cos_range(double c, double a, double phase, double start, double sweep, float* lo,
               float* hi);
// The axis-aligned box of an elliptic arc.
void arc_box(const float centre[3], const float u[3], const float v[3], float radius_u,
             float radius_v, float start, float sweep, float lo[3], float hi[3]);
// The box of a buffer's points and arc records; an arc record that would run past the end
// of the buffer ends the scan. False when nothing contributed.
bool geombuf_box(const PWRF_GEOMBUF* buffer, float lo[3], float hi[3]);
